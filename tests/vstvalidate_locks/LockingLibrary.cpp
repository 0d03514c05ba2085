// A library the watched code calls that takes a lock of its own (as the C++ runtime's
// shared-pointer functions do): its locks count against the caller only where they wait.
#include <pthread.h>

extern "C" __attribute__((visibility("default"))) void lockInLibrary(pthread_mutex_t* mutex)
{
    pthread_mutex_lock(mutex);
    pthread_mutex_unlock(mutex);
}
