/*
 * Implements locked line writing for loggers and defines the console logger's one instance.
 * Logger::log drops messages below minimumLevel before writing, while ConsoleLogger::log writes
 * every message.
 */
#include "foundation/Logger.h"

template <>
ConsoleLogger Singleton<ConsoleLogger>::instance{};

namespace
{

// Locks the mutex on construction and unlocks it on destruction, so writeLine releases it on every
// path out.
class Lock
{
public:
    explicit Lock(pthread_mutex_t& m) : mutex(m) { pthread_mutex_lock(&mutex); }
    ~Lock() { pthread_mutex_unlock(&mutex); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    pthread_mutex_t& mutex;
};

} // namespace

Logger::~Logger()
{
    pthread_mutex_destroy(&mutex);
}

const char* Logger::levelTag(int level)
{
    static const char* const tags[] = {"[DEBUG]", "[INFO ]", "[WARN ]", "[ERROR]", "[FATAL]"};
    return (level >= 0 && level <= 4) ? tags[level] : "";
}

void Logger::writeLine(int level, const String& message)
{
    const Lock lock(mutex);
    if (printLevel)
    {
        *stream << levelTag(level);
        *stream << " ";
    }
    *stream << message;
    *stream << "\r\n";
}

void Logger::log(int level, const String& message)
{
    if (minimumLevel <= level)
        writeLine(level, message);
}

ConsoleLogger::~ConsoleLogger()
{
}

void ConsoleLogger::log(int level, const String& message)
{
    writeLine(level, message);
}
