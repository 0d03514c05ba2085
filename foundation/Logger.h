#pragma once

#include <cstdint>

#include <pthread.h>

#include "foundation/OutputStream.h"
#include "foundation/Singleton.h"
#include "foundation/String.h"

// Writes one line per message to a stream: an optional level tag and a space, the
// message and CR LF, under a lock so that lines from several threads never mix. The lock
// is not recursive: a stream must not log to the same logger while writing a line.
class Logger
{
public:
    // Messages below this level are dropped.
    int32_t minimumLevel;
    // Receives the lines; not owned.
    OutputStream* stream;
    // Whether lines start with the level tag.
    bool printLevel;
    pthread_mutex_t mutex;

    constexpr Logger(int32_t minimumLevel_, OutputStream* stream_, bool printLevel_)
        : minimumLevel(minimumLevel_), stream(stream_), printLevel(printLevel_), mutex(PTHREAD_MUTEX_INITIALIZER)
    {
    }
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;
    virtual ~Logger();

    // Writes message as one line when level is at least minimumLevel. Any thread.
    virtual void log(int level, const String& message);

    // "[DEBUG]", "[INFO ]", "[WARN ]", "[ERROR]", "[FATAL]" for levels 0 to 4, otherwise "".
    static const char* levelTag(int level);

protected:
    // Writes one line under the lock, whatever the level.
    void writeLine(int level, const String& message);
};

// The logger over the console output stream: every message is written, whatever its
// level, with its level tag.
class ConsoleLogger : public Logger, public Singleton<ConsoleLogger>
{
public:
    constexpr ConsoleLogger() : Logger(0, &Singleton<ConsoleOutputStream>::instance, true) {}
    ~ConsoleLogger() override;

    void log(int level, const String& message) override;
};

template <>
ConsoleLogger Singleton<ConsoleLogger>::instance;
