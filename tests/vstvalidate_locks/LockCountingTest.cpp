// The lock watch's rules, each shown by one take of a lock on a thread named the audio thread and
// one on a thread named a user-interface thread (in this executable, which is the watched module
// here): a blocking take by the audio thread of a lock another thread takes is a fault, whether
// or not it waited; tries, locks of its own and readers among readers are not.
#include <gtest/gtest.h>

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/HangLimit.h"
#include "tools/vstvalidate/LockCounting.h"

using namespace vstvalidate::locks;

extern "C" void lockInLibrary(pthread_mutex_t* mutex);

namespace
{
// The locks of a case, fresh for each.
struct Locks
{
    Locks()
    {
        pthread_spin_init(&spin, PTHREAD_PROCESS_PRIVATE);
    }
    ~Locks()
    {
        pthread_spin_destroy(&spin);
    }
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_mutex_t own = PTHREAD_MUTEX_INITIALIZER;
    pthread_rwlock_t rwlock = PTHREAD_RWLOCK_INITIALIZER;
    pthread_spinlock_t spin;
    std::mutex standard;
    std::shared_mutex shared;
    std::timed_mutex timed;
};

using Take = void (*)(Locks&);

void lockMutex(Locks& l)
{
    pthread_mutex_lock(&l.mutex);
    pthread_mutex_unlock(&l.mutex);
}

// The mutex taken by a library the watched code calls.
void lockMutexInLibrary(Locks& l)
{
    lockInLibrary(&l.mutex);
}

void tryMutex(Locks& l)
{
    if (pthread_mutex_trylock(&l.mutex) == 0)
        pthread_mutex_unlock(&l.mutex);
}

void lockOwnMutex(Locks& l)
{
    pthread_mutex_lock(&l.own);
    pthread_mutex_unlock(&l.own);
}

void timedLockMutex(Locks& l)
{
    timespec until{};
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += 10;
    if (pthread_mutex_timedlock(&l.mutex, &until) == 0)
        pthread_mutex_unlock(&l.mutex);
}

void readLock(Locks& l)
{
    pthread_rwlock_rdlock(&l.rwlock);
    pthread_rwlock_unlock(&l.rwlock);
}

void writeLock(Locks& l)
{
    pthread_rwlock_wrlock(&l.rwlock);
    pthread_rwlock_unlock(&l.rwlock);
}

void spinLock(Locks& l)
{
    pthread_spin_lock(&l.spin);
    pthread_spin_unlock(&l.spin);
}

void trySpin(Locks& l)
{
    if (pthread_spin_trylock(&l.spin) == 0)
        pthread_spin_unlock(&l.spin);
}

void standardLock(Locks& l)
{
    const std::lock_guard<std::mutex> guard(l.standard);
}

void sharedLock(Locks& l)
{
    const std::shared_lock<std::shared_mutex> guard(l.shared);
}

void sharedExclusiveLock(Locks& l)
{
    const std::lock_guard<std::shared_mutex> guard(l.shared);
}

void timedFor(Locks& l)
{
    if (l.timed.try_lock_for(std::chrono::seconds(10)))
        l.timed.unlock();
}

void timedLock(Locks& l)
{
    const std::lock_guard<std::timed_mutex> guard(l.timed);
}

// Runs `take` on a thread of the given role, in the given call.
void onThread(Role role, Call call, Locks& locks, Take take)
{
    std::thread([&] {
        const Thread named(role);
        const InCall in(call);
        take(locks);
    }).join();
}

std::vector<Finding> faultsOf(const std::vector<Finding>& findings)
{
    std::vector<Finding> faults;
    for (const Finding& finding : findings)
        if (finding.fault)
            faults.push_back(finding);
    return faults;
}

const void* thisModule()
{
    return reinterpret_cast<const void*>(&faultsOf);
}
} // namespace

TEST(LockWatch, TheValidatorsLockFunctionsAreTheOnesCalled)
{
    EXPECT_TRUE(Watch::available());
}

TEST(LockWatch, TheAudioThreadNeverTakesWhatAnotherThreadTakes)
{
    const struct
    {
        const char* name;
        Take audio;
        Take other;
        bool fault;
    } cases[] = {
        {"a mutex both lock", lockMutex, lockMutex, true},
        {"a mutex the other thread only tries", lockMutex, tryMutex, true},
        {"a mutex the audio thread only tries", tryMutex, lockMutex, false},
        {"a mutex of the audio thread's own", lockOwnMutex, lockMutex, false},
        {"a mutex a library locks for the audio thread, not found taken", lockMutexInLibrary, lockMutex, false},
        {"a mutex the audio thread locks with a time limit", timedLockMutex, lockMutex, true},
        {"std::timed_mutex::try_lock_for", timedFor, timedLock, true},
        {"a read lock among readers", readLock, readLock, false},
        {"a read lock another thread writes", readLock, writeLock, true},
        {"a write lock another thread reads", writeLock, readLock, true},
        {"std::shared_mutex among readers", sharedLock, sharedLock, false},
        {"std::shared_mutex read, another thread writes", sharedLock, sharedExclusiveLock, true},
        {"a spin lock the other thread tries", spinLock, trySpin, true},
        {"std::mutex both lock", standardLock, standardLock, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Locks locks;
        const Watch watch(thisModule());
        onThread(Role::userInterface, Call::getChunk, locks, c.other);
        onThread(Role::audio, Call::setParameter, locks, c.audio);
        const std::vector<Finding> faults = faultsOf(watch.findings());
        ASSERT_EQ(faults.size(), c.fault ? 1u : 0u);
        if (!c.fault)
            continue;
        const Finding& fault = faults[0];
        EXPECT_TRUE(fault.inPlugin);
        EXPECT_EQ(fault.allTakes(), 1u);
        EXPECT_EQ(fault.takes[static_cast<unsigned>(Call::setParameter)], 1u);
        EXPECT_EQ(fault.allFoundTaken(), 0u);
        EXPECT_EQ(fault.others, 1u << (kCalls * static_cast<unsigned>(Role::userInterface) +
                                       static_cast<unsigned>(Call::getChunk)));
        EXPECT_NE(fault.where.find("vstvalidate_locks_test+0x"), std::string::npos) << fault.where;
    }
}

// Only the run counts: a lock another thread took before the watch began (unwatched, or during
// an earlier watch) is the audio thread's alone during it. A thread the host did not name counts
// as another thread.
TEST(LockWatch, OnlyTakesDuringTheWatchCount)
{
    Locks locks;
    onThread(Role::userInterface, Call::setParameter, locks, lockMutex);
    {
        const Watch watch(thisModule());
        onThread(Role::audio, Call::process, locks, lockMutex);
        EXPECT_TRUE(faultsOf(watch.findings()).empty());
    }
    {
        const Watch earlier(thisModule());
        onThread(Role::userInterface, Call::setParameter, locks, lockMutex);
    }
    {
        const Watch watch(thisModule());
        onThread(Role::audio, Call::process, locks, lockMutex);
        EXPECT_TRUE(faultsOf(watch.findings()).empty());
    }
    const Watch watch(thisModule());
    std::thread([&] { lockMutex(locks); }).join();
    onThread(Role::audio, Call::process, locks, lockMutex);
    const std::vector<Finding> faults = faultsOf(watch.findings());
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].others, 1u << (kCalls * static_cast<unsigned>(Role::other)));
    EXPECT_EQ(faults[0].takes[static_cast<unsigned>(Call::process)], 1u);
}

// The audio thread locks while the other thread holds the lock: it is found taken (and waits
// until the other thread lets go, which it does once the watch has seen the audio thread find it
// taken, or at the hang limit when it never does). Taken by a library the watched code calls, it
// is a fault now too.
class FoundTaken : public ::testing::TestWithParam<bool>
{
};

INSTANTIATE_TEST_SUITE_P(LockWatch, FoundTaken, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "InTheWatchedCode" : "InALibrary");
                         });

TEST_P(FoundTaken, IsCounted)
{
    const bool inWatchedCode = GetParam();
    const std::size_t before = Watch::foundTakenSoFar();
    Locks locks;
    const Watch watch(thisModule());
    std::atomic<bool> held{false};
    std::thread other([&] {
        const Thread named(Role::chunks);
        const InCall in(Call::setChunk);
        pthread_mutex_lock(&locks.mutex);
        held.store(true);
        testsupport::HangLimit limit;
        while (Watch::foundTakenSoFar() == before && !limit.reached())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        pthread_mutex_unlock(&locks.mutex);
    });
    std::thread audio([&] {
        const Thread named(Role::audio);
        const InCall in(Call::process);
        while (!held.load())
            std::this_thread::yield();
        (inWatchedCode ? lockMutex : lockMutexInLibrary)(locks);
    });
    other.join();
    audio.join();
    const std::vector<Finding> faults = faultsOf(watch.findings());
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].inPlugin, inWatchedCode);
    EXPECT_EQ(faults[0].foundTaken[static_cast<unsigned>(Call::process)], 1u);
    EXPECT_EQ(faults[0].allFoundTaken(), 1u);
    EXPECT_EQ(faults[0].others, 1u << (kCalls * static_cast<unsigned>(Role::chunks) +
                                       static_cast<unsigned>(Call::setChunk)));
}

// A thread that was running before the watch began (a plug-in's own) and locks while it begins
// sees the watch whole once it sees it begun: its takes count as another thread's. (Were the
// watch seen begun before it is whole, the thread sanitizer build, which runs these tests, would
// report a race.)
TEST(LockWatch, AThreadRunningBeforeTheWatchSeesItWhole)
{
    Locks locks;
    std::atomic<bool> stop{false};
    std::atomic<long> takes{0};
    std::thread running([&] {
        while (!stop.load())
        {
            lockMutex(locks);
            ++takes;
        }
    });
    while (takes.load() == 0)
        std::this_thread::yield();
    {
        const Watch watch(thisModule());
        const long before = takes.load();
        while (takes.load() < before + 2)
            std::this_thread::yield();
        onThread(Role::audio, Call::process, locks, lockMutex);
        stop.store(true);
        running.join();
        const std::vector<Finding> faults = faultsOf(watch.findings());
        ASSERT_EQ(faults.size(), 1u);
        EXPECT_EQ(faults[0].others, 1u << (kCalls * static_cast<unsigned>(Role::other)));
    }
}
