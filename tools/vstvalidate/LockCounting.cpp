/*
 * Replaces the process's pthread mutex, read-write and spin lock functions with versions that pass
 * each call on to the next definition found by dlsym(RTLD_NEXT) and, while a Watch is alive, note
 * who took which lock. Thread and InCall set thread-local role and call tags that every note
 * reads. Notes go into a fixed open-addressed table keyed by lock address: which roles and calls
 * of other threads took each lock, and, for the audio thread's blocking takes, the mode, the
 * calling module, counts per call, how often a first try found the lock busy, and the first call
 * site with its callers. A Watch clears the table and finds the module ranges before it publishes
 * the watching flag; findings() reads the table once the watched threads have ended and decides
 * which locks are faults.
 */
#include "tools/vstvalidate/LockCounting.h"

#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <link.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace vstvalidate
{
namespace locks
{
namespace
{
// Per thread: its role and the call it is in. Plain thread-local data of the executable: reading
// it takes no lock and allocates nothing.
thread_local Role threadRole = Role::other;
// Its value is used directly as an index from 0 to kCalls - 1 into the per-call arrays and bit
// positions.
thread_local Call threadCall = Call::none;

// Set once a watch has its modules and table ready: a thread that sees it set (an acquire) sees
// them ready too, also one that was running before the watch began (a plug-in's own thread).
std::atomic<bool> watching{false};

// Where a lock function was called from.
enum class Source
{
    watched,   // the watched module's code
    validator, // the validator's own code: not counted
    elsewhere, // a library the watched module calls
};

// Half-open span; the default {0, 0} contains no address, so a module that was not found
// classifies every caller as elsewhere.
struct Range
{
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    bool contains(std::uintptr_t address) const { return address >= begin && address < end; }
};
// Plain globals, written only by Watch's constructor before it sets watching; readers first check
// watching with an acquire load, so they see the finished values.
Range watchedModule;
Range validatorModule;

// The span of every loaded segment of the module that holds `address`.
Range moduleHolding(const void* address)
{
    struct Search
    {
        std::uintptr_t address;
        Range found;
    } search{reinterpret_cast<std::uintptr_t>(address), Range{}};
    // dl_iterate_phdr calls the lambda once per loaded object until the lambda returns nonzero.
    // The span runs from the lowest PT_LOAD start to the highest end, gaps included: segments at
    // base+0x0 (size 0x1000) and base+0x3000 (size 0x500) give [base, base+0x3500).
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            Search& search = *static_cast<Search*>(data);
            // Starting at {UINTPTR_MAX, 0} lets the first segment set both ends; an object with no
            // PT_LOAD segment keeps begin above end and contains nothing.
            Range range{UINTPTR_MAX, 0};
            for (int i = 0; i < info->dlpi_phnum; ++i)
            {
                const ElfW(Phdr)& header = info->dlpi_phdr[i];
                if (header.p_type != PT_LOAD)
                    continue;
                const std::uintptr_t begin = info->dlpi_addr + header.p_vaddr;
                range.begin = std::min(range.begin, begin);
                range.end = std::max(range.end, static_cast<std::uintptr_t>(begin + header.p_memsz));
            }
            if (!range.contains(search.address))
                return 0;
            search.found = range;
            return 1;
        },
        &search);
    return search.found;
}

// Watched is checked first, so if both ranges held the address the code would count as the watched
// module's.
Source sourceOf(std::uintptr_t caller)
{
    if (watchedModule.contains(caller))
        return Source::watched;
    if (validatorModule.contains(caller))
        return Source::validator;
    return Source::elsewhere;
}

enum class Mode
{
    exclusive, // a mutex, a spin lock, a write lock
    shared,    // a read lock
};

// What is known of one lock during a watch. Every field is a relaxed atomic: the table must not
// order the threads' memory for a thread sanitizer that watches the plug-in (only the locks do).
struct Entry
{
    // Zero marks a free slot; entryOf claims a slot by swapping in the lock's address, and only a
    // new Watch frees it again.
    std::atomic<std::uintptr_t> lock{0};
    // Bit kCalls * role + call per role and call in which other threads took it.
    std::atomic<std::uint32_t> othersExclusive{0};
    // Kept apart from othersExclusive because findings() lets an audio read take conflict only
    // with exclusive takes.
    std::atomic<std::uint32_t> othersShared{0};
    // The audio thread's blocking takes: modes and sources seen, by call, and the first call site.
    std::atomic<unsigned> audioKinds{0};
    // Both arrays are indexed by callIndex(); foundTaken counts the takes whose first try returned
    // EBUSY.
    std::atomic<std::uint32_t> takes[kCalls] = {};
    std::atomic<std::uint32_t> foundTaken[kCalls] = {};
    // The first audio-thread caller wins a compare-exchange from 0; later callers leave it
    // unchanged.
    std::atomic<std::uintptr_t> caller{0};
    // The callers of the first call site, nearest first (0 past the last known).
    std::atomic<std::uintptr_t> callers[6] = {};
};
// Flags ORed into Entry::audioKinds: one for the mode and one for the source of each blocking take
// by the audio thread.
constexpr unsigned kExclusiveTake = 1, kSharedTake = 2, kFromWatched = 4, kFromElsewhere = 8;

// Open addressing over lock addresses (a spin lock is a volatile int); a full table stops
// recording new locks.
constexpr std::size_t kEntries = 8192;
// A lookup that neither matches nor finds a free slot within this many slots gives up and marks
// the table full.
constexpr std::size_t kLongestProbe = 256;
Entry table[kEntries];
std::atomic<bool> tableFull{false};
std::atomic<std::size_t> audioTryCount{0};
std::atomic<std::size_t> foundTakenCount{0};

Entry* entryOf(const volatile void* lock)
{
    const std::uintptr_t key = reinterpret_cast<std::uintptr_t>(lock);
    // Drops the three low bits, which aligned locks share, scrambles the rest by multiplication,
    // and keeps the top 13 bits (64 - 51), an index from 0 to 8191 that matches kEntries.
    const std::size_t start = static_cast<std::size_t>((key >> 3) * 0x9e3779b97f4a7c15ull >> 51);
    for (std::size_t probe = 0; probe < kLongestProbe; ++probe)
    {
        // The probe wraps around the end of the table.
        Entry& entry = table[(start + probe) % kEntries];
        std::uintptr_t seen = entry.lock.load(std::memory_order_relaxed);
        // If another thread claimed the slot between the load and the exchange, the failed
        // exchange writes its key into seen, so the check below still finds the slot when it was
        // claimed for this same lock.
        if (seen == 0 && entry.lock.compare_exchange_strong(seen, key, std::memory_order_relaxed))
            return &entry;
        if (seen == key)
            return &entry;
    }
    // Stays set until the next Watch clears it; the take itself goes ahead, only its note is lost.
    tableFull.store(true, std::memory_order_relaxed);
    return nullptr;
}

unsigned callIndex()
{
    return static_cast<unsigned>(threadCall);
}

// Each role has a block of kCalls bits: audio (1) in process (1) gives bit 8 * 1 + 1 = 9; the
// highest, chunks (3) in texts (7), gives bit 31, so four roles fit a 32-bit mask.
std::uint32_t roleAndCallBit()
{
    return 1u << (kCalls * static_cast<unsigned>(threadRole) + callIndex());
}

// EOWNERDEAD comes from a robust mutex whose owner died; the caller holds the lock all the same.
bool acquired(int result)
{
    return result == 0 || result == EOWNERDEAD;
}

void noteOtherTake(const volatile void* lock, Mode mode)
{
    // When the table is full, entryOf returns null and the take goes unrecorded.
    if (Entry* entry = entryOf(lock))
        (mode == Mode::exclusive ? entry->othersExclusive : entry->othersShared)
            .fetch_or(roleAndCallBit(), std::memory_order_relaxed);
}

// Where the call site was called from, once per lock: the frames above it on the stack.
void noteCallers(Entry& entry, std::uintptr_t caller)
{
    constexpr int kDeepest = 16;
    void* frames[kDeepest];
    // The backtrace holds this code's own frames first; the loop skips to the frame equal to the
    // lock call's return address, and each slot then takes the next frame up. If that frame is
    // missing, at reaches depth and nothing is stored.
    const int depth = backtrace(frames, kDeepest);
    int at = 0;
    while (at < depth && reinterpret_cast<std::uintptr_t>(frames[at]) != caller)
        ++at;
    for (std::atomic<std::uintptr_t>& above : entry.callers)
        if (++at < depth)
            above.store(reinterpret_cast<std::uintptr_t>(frames[at]), std::memory_order_relaxed);
}

// A blocking take. On the audio thread a try comes first: it tells whether another thread held
// the lock (then the blocking take waits for it).
template <typename TryTake, typename Take>
int blockingTake(const volatile void* lock, Mode mode, std::uintptr_t caller, TryTake tryTake, Take take)
{
    // The acquire pairs with the constructor's store of watching, so a thread that sees a watch
    // also sees its cleared table and module ranges.
    if (!watching.load(std::memory_order_acquire))
        return take();
    const Source source = sourceOf(caller);
    if (source == Source::validator)
        return take();
    // Other threads are recorded only after they really hold the lock, so a timed take that gives
    // up counts for nothing.
    if (threadRole != Role::audio)
    {
        const int result = take();
        if (acquired(result))
            noteOtherTake(lock, mode);
        return result;
    }
    // The audio thread is recorded before it takes the lock, so its blocking takes count even when
    // a later timed wait gives up.
    Entry* entry = entryOf(lock);
    if (entry != nullptr)
    {
        entry->audioKinds.fetch_or((mode == Mode::exclusive ? kExclusiveTake : kSharedTake) |
                                       (source == Source::watched ? kFromWatched : kFromElsewhere),
                                   std::memory_order_relaxed);
        entry->takes[callIndex()].fetch_add(1, std::memory_order_relaxed);
        std::uintptr_t none = 0;
        // Only the thread that wins the exchange walks the stack, so the callers are written once,
        // for the first call site.
        if (entry->caller.compare_exchange_strong(none, caller, std::memory_order_relaxed))
            noteCallers(*entry, caller);
    }
    // A result other than EBUSY (success or another error) is final, and the blocking or timed
    // function is then never called.
    const int tried = tryTake();
    if (tried != EBUSY)
        return tried;
    if (entry != nullptr)
        entry->foundTaken[callIndex()].fetch_add(1, std::memory_order_relaxed);
    // A process-wide total that is counted even when the lock has no entry; Watch's constructor
    // does not clear it, so it keeps adding up across watches.
    foundTakenCount.fetch_add(1, std::memory_order_relaxed);
    return take();
}

// A try: it never waits; another thread's successful try takes the lock as any take does.
template <typename TryTake>
int tryingTake(const volatile void* lock, Mode mode, std::uintptr_t caller, TryTake tryTake)
{
    // The try runs before anything else, and failed tries are never noted.
    const int result = tryTake();
    if (!watching.load(std::memory_order_acquire) || !acquired(result))
        return result;
    const Source source = sourceOf(caller);
    if (source == Source::validator)
        return result;
    // Another thread's successful try holds the lock like any take; the audio thread's tries are
    // only counted, not per lock, and only when they come from the watched module.
    if (threadRole != Role::audio)
        noteOtherTake(lock, mode);
    else if (source == Source::watched)
        audioTryCount.fetch_add(1, std::memory_order_relaxed);
    return result;
}

// The definition that comes after the validator's: the C library's, or a sanitizer's.
template <typename Function>
class Next
{
public:
    // A constexpr constructor makes each global below constant-initialized, so it is usable even
    // from lock calls made during other objects' dynamic initialization.
    explicit constexpr Next(const char* name) : name(name) {}
    Function operator()()
    {
        // Resolved lazily; threads that race here each call dlsym for the same name and store the
        // same address.
        void* found = address.load(std::memory_order_relaxed);
        if (found == nullptr)
        {
            found = dlsym(RTLD_NEXT, name);
            address.store(found, std::memory_order_relaxed);
        }
        return reinterpret_cast<Function>(found);
    }

private:
    const char* name;
    std::atomic<void*> address{nullptr};
};

// One resolver per replaced function; each blocking replacement pairs a try resolver with its
// blocking one.
Next<int (*)(pthread_mutex_t*)> nextMutexLock("pthread_mutex_lock");
Next<int (*)(pthread_mutex_t*)> nextMutexTryLock("pthread_mutex_trylock");
Next<int (*)(pthread_mutex_t*, const timespec*)> nextMutexTimedLock("pthread_mutex_timedlock");
Next<int (*)(pthread_mutex_t*, clockid_t, const timespec*)> nextMutexClockLock("pthread_mutex_clocklock");
Next<int (*)(pthread_rwlock_t*)> nextReadLock("pthread_rwlock_rdlock");
Next<int (*)(pthread_rwlock_t*)> nextTryReadLock("pthread_rwlock_tryrdlock");
Next<int (*)(pthread_rwlock_t*, const timespec*)> nextTimedReadLock("pthread_rwlock_timedrdlock");
Next<int (*)(pthread_rwlock_t*, clockid_t, const timespec*)> nextClockReadLock("pthread_rwlock_clockrdlock");
Next<int (*)(pthread_rwlock_t*)> nextWriteLock("pthread_rwlock_wrlock");
Next<int (*)(pthread_rwlock_t*)> nextTryWriteLock("pthread_rwlock_trywrlock");
Next<int (*)(pthread_rwlock_t*, const timespec*)> nextTimedWriteLock("pthread_rwlock_timedwrlock");
Next<int (*)(pthread_rwlock_t*, clockid_t, const timespec*)> nextClockWriteLock("pthread_rwlock_clockwrlock");
Next<int (*)(pthread_spinlock_t*)> nextSpinLock("pthread_spin_lock");
Next<int (*)(pthread_spinlock_t*)> nextSpinTryLock("pthread_spin_trylock");

// The replacement's return address lies in the code that called the lock function, which is what
// sourceOf classifies.
std::uintptr_t callerOf(void* returnAddress)
{
    return reinterpret_cast<std::uintptr_t>(returnAddress);
}
} // namespace
} // namespace locks
} // namespace vstvalidate

using namespace vstvalidate::locks;

// The replacements: every module of the process binds to them, as the executable's definitions
// come first in symbol lookup.
extern "C" {
// Default visibility exports the definition so that other modules' calls bind to it; the try
// lambda is what blockingTake runs first on the audio thread.
__attribute__((visibility("default"))) int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept
{
    return blockingTake(
        mutex, Mode::exclusive, callerOf(__builtin_return_address(0)), [=] { return nextMutexTryLock()(mutex); },
        [=] { return nextMutexLock()(mutex); });
}

// When the first try succeeds the timed wait is skipped, so the deadline then plays no part.
__attribute__((visibility("default"))) int pthread_mutex_timedlock(pthread_mutex_t* mutex,
                                                                    const timespec* until) noexcept
{
    return blockingTake(
        mutex, Mode::exclusive, callerOf(__builtin_return_address(0)), [=] { return nextMutexTryLock()(mutex); },
        [=] { return nextMutexTimedLock()(mutex, until); });
}

__attribute__((visibility("default"))) int pthread_mutex_clocklock(pthread_mutex_t* mutex, clockid_t clock,
                                                                    const timespec* until) noexcept
{
    return blockingTake(
        mutex, Mode::exclusive, callerOf(__builtin_return_address(0)), [=] { return nextMutexTryLock()(mutex); },
        [=] { return nextMutexClockLock()(mutex, clock, until); });
}

// A successful try from another thread marks the lock as shared with the audio thread, just as a
// blocking take does.
__attribute__((visibility("default"))) int pthread_mutex_trylock(pthread_mutex_t* mutex) noexcept
{
    return tryingTake(mutex, Mode::exclusive, callerOf(__builtin_return_address(0)),
                      [=] { return nextMutexTryLock()(mutex); });
}

// Read takes are Mode::shared: in findings() they conflict only with other threads' exclusive
// takes.
__attribute__((visibility("default"))) int pthread_rwlock_rdlock(pthread_rwlock_t* lock) noexcept
{
    return blockingTake(
        lock, Mode::shared, callerOf(__builtin_return_address(0)), [=] { return nextTryReadLock()(lock); },
        [=] { return nextReadLock()(lock); });
}

__attribute__((visibility("default"))) int pthread_rwlock_timedrdlock(pthread_rwlock_t* lock,
                                                                       const timespec* until) noexcept
{
    return blockingTake(
        lock, Mode::shared, callerOf(__builtin_return_address(0)), [=] { return nextTryReadLock()(lock); },
        [=] { return nextTimedReadLock()(lock, until); });
}

__attribute__((visibility("default"))) int pthread_rwlock_clockrdlock(pthread_rwlock_t* lock, clockid_t clock,
                                                                       const timespec* until) noexcept
{
    return blockingTake(
        lock, Mode::shared, callerOf(__builtin_return_address(0)), [=] { return nextTryReadLock()(lock); },
        [=] { return nextClockReadLock()(lock, clock, until); });
}

__attribute__((visibility("default"))) int pthread_rwlock_tryrdlock(pthread_rwlock_t* lock) noexcept
{
    return tryingTake(lock, Mode::shared, callerOf(__builtin_return_address(0)),
                      [=] { return nextTryReadLock()(lock); });
}

// Write takes are exclusive and conflict with any take by another thread.
__attribute__((visibility("default"))) int pthread_rwlock_wrlock(pthread_rwlock_t* lock) noexcept
{
    return blockingTake(
        lock, Mode::exclusive, callerOf(__builtin_return_address(0)), [=] { return nextTryWriteLock()(lock); },
        [=] { return nextWriteLock()(lock); });
}

__attribute__((visibility("default"))) int pthread_rwlock_timedwrlock(pthread_rwlock_t* lock,
                                                                       const timespec* until) noexcept
{
    return blockingTake(
        lock, Mode::exclusive, callerOf(__builtin_return_address(0)), [=] { return nextTryWriteLock()(lock); },
        [=] { return nextTimedWriteLock()(lock, until); });
}

__attribute__((visibility("default"))) int pthread_rwlock_clockwrlock(pthread_rwlock_t* lock, clockid_t clock,
                                                                       const timespec* until) noexcept
{
    return blockingTake(
        lock, Mode::exclusive, callerOf(__builtin_return_address(0)), [=] { return nextTryWriteLock()(lock); },
        [=] { return nextClockWriteLock()(lock, clock, until); });
}

__attribute__((visibility("default"))) int pthread_rwlock_trywrlock(pthread_rwlock_t* lock) noexcept
{
    return tryingTake(lock, Mode::exclusive, callerOf(__builtin_return_address(0)),
                      [=] { return nextTryWriteLock()(lock); });
}

// Spin locks count as exclusive, like mutexes.
__attribute__((visibility("default"))) int pthread_spin_lock(pthread_spinlock_t* lock) noexcept
{
    return blockingTake(
        lock, Mode::exclusive, callerOf(__builtin_return_address(0)), [=] { return nextSpinTryLock()(lock); },
        [=] { return nextSpinLock()(lock); });
}

__attribute__((visibility("default"))) int pthread_spin_trylock(pthread_spinlock_t* lock) noexcept
{
    return tryingTake(lock, Mode::exclusive, callerOf(__builtin_return_address(0)),
                      [=] { return nextSpinTryLock()(lock); });
}
}

namespace vstvalidate
{
namespace locks
{
// Call::none and any value outside the enumerators fall through to "no call".
const char* callName(Call call)
{
    switch (call)
    {
    case Call::process:
        return "process";
    case Call::setParameter:
        return "setParameter";
    case Call::getParameter:
        return "getParameter";
    case Call::getChunk:
        return "effGetChunk";
    case Call::setChunk:
        return "effSetChunk";
    case Call::setProgram:
        return "effSetProgram";
    case Call::texts:
        return "parameter texts";
    case Call::none:
        break;
    }
    return "no call";
}

// Keeps the previous role and restores it in the destructor, so nested scopes on one thread unwind
// in order; other threads are unaffected.
Thread::Thread(Role role) : previous(threadRole)
{
    threadRole = role;
}

Thread::~Thread()
{
    threadRole = previous;
}

// Same save-and-restore as Thread, for the call tag read by callIndex().
InCall::InCall(Call call) : previous(threadCall)
{
    threadCall = call;
}

InCall::~InCall()
{
    threadCall = previous;
}

// Sums the per-call counts and ORs the takers' bits; fault, inPlugin and where keep this finding's
// values.
void Finding::add(const Finding& other)
{
    for (unsigned call = 0; call < kCalls; ++call)
    {
        takes[call] += other.takes[call];
        foundTaken[call] += other.foundTaken[call];
    }
    others |= other.others;
}

std::size_t Finding::allTakes() const
{
    std::size_t sum = 0;
    for (std::size_t n : takes)
        sum += n;
    return sum;
}

std::size_t Finding::allFoundTaken() const
{
    std::size_t sum = 0;
    for (std::size_t n : foundTaken)
        sum += n;
    return sum;
}

// Clears every entry before watching is set, so takes from an earlier watch are gone; no thread
// records during the clearing while no watch is active.
Watch::Watch(const void* inModule)
{
    for (Entry& entry : table)
    {
        entry.lock.store(0, std::memory_order_relaxed);
        entry.othersExclusive.store(0, std::memory_order_relaxed);
        entry.othersShared.store(0, std::memory_order_relaxed);
        entry.audioKinds.store(0, std::memory_order_relaxed);
        for (unsigned call = 0; call < kCalls; ++call)
        {
            entry.takes[call].store(0, std::memory_order_relaxed);
            entry.foundTaken[call].store(0, std::memory_order_relaxed);
        }
        entry.caller.store(0, std::memory_order_relaxed);
        for (std::atomic<std::uintptr_t>& above : entry.callers)
            above.store(0, std::memory_order_relaxed);
    }
    tableFull.store(false, std::memory_order_relaxed);
    audioTryCount.store(0, std::memory_order_relaxed);
    // The first stack walk loads the unwinder: here, not inside a lock call.
    void* frame[1];
    backtrace(frame, 1);
    watchedModule = moduleHolding(inModule);
    // The address of a function in this file locates the validator's own module.
    validatorModule = moduleHolding(reinterpret_cast<const void*>(&moduleHolding));
    // A sequentially consistent store, which also releases the cleared table and the module ranges
    // to threads that load watching with acquire.
    watching.store(true);
}

Watch::~Watch()
{
    // Stops new notes but leaves the table as it is, so findings() can still be read.
    watching.store(false);
}

bool Watch::available()
{
    // True only when default symbol lookup resolves pthread_mutex_lock to this file's definition,
    // that is, when the executable's definition comes first.
    return dlsym(RTLD_DEFAULT, "pthread_mutex_lock") == reinterpret_cast<void*>(&pthread_mutex_lock);
}

std::vector<Finding> Watch::findings() const
{
    std::vector<Finding> found;
    for (const Entry& entry : table)
    {
        const unsigned kinds = entry.audioKinds.load(std::memory_order_relaxed);
        // Skips free slots and locks that only other threads took, whose audio kinds stay 0.
        if (entry.lock.load(std::memory_order_relaxed) == 0 || kinds == 0)
            continue;
        Finding finding;
        finding.inPlugin = (kinds & kFromWatched) != 0;
        const std::uint32_t exclusive = entry.othersExclusive.load(std::memory_order_relaxed);
        const std::uint32_t shared = entry.othersShared.load(std::memory_order_relaxed);
        finding.others = exclusive | shared;
        for (unsigned call = 0; call < kCalls; ++call)
        {
            finding.takes[call] = entry.takes[call].load(std::memory_order_relaxed);
            finding.foundTaken[call] = entry.foundTaken[call].load(std::memory_order_relaxed);
        }
        // A read take waits only for writers; any other take waits for every holder.
        const bool meets = ((kinds & kExclusiveTake) != 0 && finding.others != 0) ||
                           ((kinds & kSharedTake) != 0 && exclusive != 0);
        // Example: the audio thread write-locks in plug-in code while the user-interface thread
        // read-locks in getParameter; others is nonzero, so it is a fault even if foundTaken is 0.
        // If only read takes happened, exclusive is 0 and it is no fault. Library locks are faults
        // only when some try found them busy.
        finding.fault = finding.inPlugin ? meets : finding.allFoundTaken() > 0;
        // The call site as module+offset, then its callers in the same module as offsets.
        const std::uintptr_t caller = entry.caller.load(std::memory_order_relaxed);
        Dl_info info{};
        // If dladdr cannot place the call site, where stays empty.
        if (dladdr(reinterpret_cast<void*>(caller), &info) != 0 && info.dli_fname != nullptr)
        {
            const char* slash = std::strrchr(info.dli_fname, '/');
            const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
            // Caller frames are cut at the first one outside this module, which also stops at the
            // 0 that marks the end of the known callers.
            const Range module = moduleHolding(reinterpret_cast<const void*>(caller));
            char text[512];
            // Writes the file name without its directory plus the offset from the module's load
            // base, such as "Plugin.so+0x1234".
            std::snprintf(text, sizeof text, "%s+0x%lx", slash != nullptr ? slash + 1 : info.dli_fname,
                          static_cast<unsigned long>(caller - base));
            finding.where = text;
            const char* separator = " from ";
            for (const std::atomic<std::uintptr_t>& above : entry.callers)
            {
                const std::uintptr_t frame = above.load(std::memory_order_relaxed);
                if (!module.contains(frame))
                    break;
                std::snprintf(text, sizeof text, "%s+0x%lx", separator, static_cast<unsigned long>(frame - base));
                finding.where += text;
                separator = ", ";
            }
        }
        found.push_back(finding);
    }
    // Puts faults first; being stable, it keeps table order inside each group.
    std::stable_sort(found.begin(), found.end(),
                     [](const Finding& a, const Finding& b) { return a.fault && !b.fault; });
    return found;
}

std::size_t Watch::audioTries() const
{
    // Counts from every thread's tries since the last Watch was made.
    return audioTryCount.load(std::memory_order_relaxed);
}

bool Watch::overflowed() const
{
    // True once any lookup gave up during this watch.
    return tableFull.load(std::memory_order_relaxed);
}

std::size_t Watch::foundTakenSoFar()
{
    // Static, so a thread can poll it while audio is running, without holding a Watch.
    return foundTakenCount.load(std::memory_order_relaxed);
}
} // namespace locks
} // namespace vstvalidate
