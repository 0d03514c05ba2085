/*
 * These tests check how Logger filters messages by level, writes level tags and line endings, and
 * keeps lines from several threads whole, and check the console logger singleton's defaults. Most
 * tests log into a RecordingStream, which keeps each write as a separate chunk. The tests then
 * compare the joined text, or the chunks one by one.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "RecordingStream.h"
#include "TempFolder.h"
#include "TestSupport.h"
#include "foundation/FileStreams.h"
#include "foundation/Logger.h"

#include <fstream>
#include <sstream>

TEST(Logger, MinimumLevelAndTags)
{
    RecordingStream stream;
    // With a minimum of 2, levels -1 to 1 are dropped. Levels 2, 3 and 4 get the seven-character
    // tags WARN, ERROR and FATAL.
    Logger logger(2, &stream, true);
    for (int level : {-1, 0, 1, 2, 3, 4})
        logger.log(level, String(("m" + std::to_string(level)).c_str()));
    EXPECT_EQ("[WARN ] m2\r\n[ERROR] m3\r\n[FATAL] m4\r\n", stream.all());

    RecordingStream all;
    // A minimum of -100 lets every level through. Levels 7 and -1 have no named tag, so the
    // expected text shows only a single space before their messages.
    Logger verbose(-100, &all, true);
    verbose.log(0, String("d"));
    verbose.log(1, String("started"));
    verbose.log(7, String("odd"));
    verbose.log(-1, String("negative"));
    EXPECT_EQ("[DEBUG] d\r\n[INFO ] started\r\n odd\r\n negative\r\n", all.all());

    RecordingStream plain;
    // With tags off there is neither tag nor space, and an empty String still produces its line
    // ending.
    Logger bare(0, &plain, false);
    bare.log(3, String("message"));
    bare.log(1, String());
    EXPECT_EQ("message\r\n\r\n", plain.all());
}

// Lines from several threads never mix.
TEST(Logger, ConcurrentLinesStayWhole)
{
    RecordingStream stream;
    stream.yieldInsideWrites = true;
    Logger logger(0, &stream, true);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&logger, t] {
            for (int i = 0; i < 200; ++i)
                logger.log(t % 5, String(("thread " + std::to_string(t) + " line " + std::to_string(i)).c_str()));
        });
    for (std::thread& thread : threads)
        thread.join();
    // Each line arrives as four chunks: tag, space, text and CRLF. Four threads times 200 lines
    // times 4 chunks gives 3200. Since t % 5 gives levels 0 to 3, every tag is a seven-character
    // named tag.
    ASSERT_EQ(4u * 200u * 4u, stream.chunks.size());
    // Stepping by four only lines up if each line's four chunks arrived next to each other, so any
    // interleaving between threads would break these checks.
    for (size_t i = 0; i < stream.chunks.size(); i += 4)
    {
        EXPECT_EQ(7u, stream.chunks[i].size());
        EXPECT_EQ(" ", stream.chunks[i + 1]);
        EXPECT_EQ(0u, stream.chunks[i + 2].find("thread "));
        EXPECT_EQ("\r\n", stream.chunks[i + 3]);
    }
}

TEST(Logger, FileStreamTurnsLineFeedsIntoCRLF)
{
    TempFolder folder;
    const std::string path = folder / "log.txt";
    {
        FileOutputStream file(String(path.c_str()), 256);
        Logger logger(0, &file, true);
        // The embedded line feed becomes CRLF in the file. The file is read only after the inner
        // scope has destroyed the stream and logger.
        logger.log(2, String("two\nlines"));
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ("[WARN ] two\r\nlines\r\n", s.str());
}

TEST(ConsoleLogger, WritesEveryLevelToTheConsole)
{
    ConsoleLogger& logger = Singleton<ConsoleLogger>::instance;
    EXPECT_EQ(&Singleton<ConsoleOutputStream>::instance, logger.stream);
    EXPECT_EQ(0, logger.minimumLevel);
    EXPECT_TRUE(logger.printLevel);
    testing::internal::CaptureStdout();
    // Level -3 is printed even though minimumLevel is 0, as the expected output shows.
    logger.log(-3, String("low"));
    logger.log(1, String("started"));
    // A null text sent to the console does not silence the logger afterwards.
    Singleton<ConsoleOutputStream>::instance << static_cast<const char*>(nullptr);
    logger.log(4, String("still here"));
    // The console stream is flushed before the captured output is read.
    Singleton<ConsoleOutputStream>::instance.flush();
    EXPECT_EQ(" low\r\n[INFO ] started\r\n[FATAL] still here\r\n", testing::internal::GetCapturedStdout());
}
