// Watching the locks a host's audio thread takes inside a plug-in, and which of them other
// threads take too. The validator replaces the process's blocking lock functions
// (pthread_mutex_lock, pthread_mutex_timedlock and _clocklock, pthread_rwlock_rdlock and
// _wrlock with their timed and clock forms, pthread_spin_lock; std::mutex, std::recursive_mutex,
// std::timed_mutex and std::shared_mutex lock through them) and their try forms with ones that
// note who takes which lock, in which call, and then hand over to the next definition (the C
// library's, or a sanitizer's that watches locks itself, so that its view stays whole).
//
// What counts against a plug-in is decided from what its audio thread does, not from how long
// anything took:
// - A blocking take by the audio thread, in the plug-in's own code, of a lock that another thread
//   takes during the run (any take of it; for a read lock taken by the audio thread, a write take)
//   is a fault whether or not it happened to wait: it waits whenever the other thread holds it.
//   How often the audio thread found it taken is reported too.
// - Try-locks never wait: fine on any thread. A lock only the audio thread takes is fine.
// - Locks taken in a library the plug-in calls (the C++ runtime's, say) are that library's to
//   keep short; they count against the plug-in only where the audio thread found one taken and
//   waited. The C library's own locks (loader, stdio, heap) are taken inside it and are not seen.
// - Locks taken in the validator's own code are not counted.
// Locks are known by their address for the time of a watch. Condition variables, semaphores and
// spinning on atomics are not watched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vstvalidate
{
namespace locks
{
// The threads of a host, as a test names them.
enum class Role : unsigned
{
    other = 0, // a thread the validator did not name (one the plug-in started, say)
    audio,
    userInterface,
    chunks,
};
constexpr unsigned kRoles = 4;

// The plug-in call a thread is in.
enum class Call : unsigned
{
    none = 0,
    process,
    setParameter,
    getParameter,
    getChunk,
    setChunk,
    setProgram,
    texts, // parameter names, labels and display texts
};
constexpr unsigned kCalls = 8;

const char* callName(Call call);

// Names the calling thread's role for the object's lifetime.
class Thread
{
public:
    explicit Thread(Role role);
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

private:
    Role previous;
};

// Names the call the calling thread is in for the object's lifetime.
class InCall
{
public:
    explicit InCall(Call call);
    ~InCall();
    InCall(const InCall&) = delete;
    InCall& operator=(const InCall&) = delete;

private:
    Call previous;
};

// One lock the audio thread took with a blocking call during a watch.
struct Finding
{
    bool fault = false;
    bool inPlugin = false;      // taken in the watched module's code (else in a library it calls)
    // The audio thread's first call site as module+offset, with the offsets of its callers in the
    // same module: "Plugin.so+0x1234 from +0x5678, +0x9abc".
    std::string where;
    std::size_t takes[kCalls] = {};      // blocking takes by the audio thread, by call
    std::size_t foundTaken[kCalls] = {}; // of those, the ones that found it held by another thread
    // Bit kCalls * role + call for every role and call in which another thread took the lock.
    std::uint32_t others = 0;

    // Adds another lock's counts and takers (for locks taken in one place).
    void add(const Finding& other);
    std::size_t allTakes() const;
    std::size_t allFoundTaken() const;
};

// Watches every thread's locks while alive (one watch at a time): the module whose code is
// judged is the one holding `inModule` (an address in it, its dispatcher say).
class Watch
{
public:
    explicit Watch(const void* inModule);
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    // True when the process's lock functions are this watch's (the validator's link options put
    // them first): nothing is seen otherwise.
    static bool available();

    // The locks the audio thread took with a blocking call, faults first; call once the
    // watched threads have ended.
    std::vector<Finding> findings() const;
    // Try-locks by the audio thread in the watched module (they never wait).
    std::size_t audioTries() const;
    // True when more distinct locks were taken than a watch can tell apart (findings may then
    // miss some).
    bool overflowed() const;
    // Blocking takes by the audio thread that found their lock taken, so far (any thread may ask).
    static std::size_t foundTakenSoFar();
};
} // namespace locks
} // namespace vstvalidate
