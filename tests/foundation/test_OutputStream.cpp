/*
 * These tests cover OutputStream::writeString in its two forms: UTF-8 runs written between bare
 * line feeds, and UTF-16 little-endian with an optional FF FE mark. They also cover how writes
 * fail, how the console singleton prints values, how it treats null text, and that it ignores the
 * decimal separator of the process locale. The second argument of writeString selects UTF-16 and
 * the third asks for the mark. In the UTF-8 cases no mark appears.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CommaLocale.h"
#include "RecordingStream.h"
#include "TestSupport.h"
#include "foundation/OutputStream.h"

TEST(OutputStream, Utf8FormWritesRunsBetweenLineFeeds)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> writes;
    };
    // Each case lists the separate writes expected. A bare LF becomes its own "\r\n" write, while
    // an LF already preceded by CR stays inside its run. For "\r\r\n\n", the first LF follows a CR
    // and ends the run "\r\r\n", and the second LF is bare. Multibyte UTF-8 passes through
    // unchanged, and empty text writes nothing.
    const Case cases[] = {
        {"a\nb", {"a", "\r\n", "b"}},
        {"a\r\nb", {"a\r\nb"}},
        {"\n", {"\r\n"}},
        {"\n\n", {"\r\n", "\r\n"}},
        {"a\r", {"a\r"}},
        {"\r\r\n\n", {"\r\r\n", "\r\n"}},
        {"x\xC3\xA9\ny\n", {"x\xC3\xA9", "\r\n", "y", "\r\n"}},
        {"", {}},
    };
    for (const Case& c : cases)
    {
        RecordingStream s;
        EXPECT_TRUE(s.writeString(String(c.text), false, true)) << hexOf(c.text);
        EXPECT_EQ(c.writes, s.chunks) << hexOf(c.text);
    }
    RecordingStream nullText;
    // A null String writes nothing and still counts as success.
    EXPECT_TRUE(nullText.writeString(String(), false, false));
    EXPECT_TRUE(nullText.chunks.empty());

    // The first failed write stops the text.
    RecordingStream failing;
    // Two writes succeed, the third ("b") fails, and nothing after it is attempted. The chunk list
    // shows only the writes that succeeded.
    failing.failAfter = 2;
    EXPECT_FALSE(failing.writeString(String("a\nb\nc"), false, false));
    EXPECT_EQ((std::vector<std::string>{"a", "\r\n"}), failing.chunks);
}

TEST(OutputStream, Utf16Form)
{
    struct Case
    {
        const char* text;
        bool mark;
        const char* bytes;
    };
    // U+00E9 becomes E9 00 and U+20AC becomes AC 20. U+1F600 becomes the surrogate pair D83D DE00,
    // each unit written low byte first. The mark appears even for empty text. A bare LF gains a
    // CR, "\r\n" is not doubled, and a lone CR stays as it is.
    const Case cases[] = {
        {"A\n", true, "FF FE 41 00 0D 00 0A 00"},
        {"\xC3\xA9", false, "E9 00"},
        {"\xE2\x82\xAC", false, "AC 20"},
        {"\xF0\x9F\x98\x80", false, "3D D8 00 DE"},
        {"", false, ""},
        {"", true, "FF FE"},
        {"\r\n", false, "0D 00 0A 00"},
        {"\n\n", false, "0D 00 0A 00 0D 00 0A 00"},
        {"\r", false, "0D 00"},
    };
    for (const Case& c : cases)
    {
        RecordingStream s;
        EXPECT_TRUE(s.writeString(String(c.text), true, c.mark)) << hexOf(c.text);
        EXPECT_EQ(c.bytes, hexOf(s.all())) << hexOf(c.text);
    }
    // The mark and the inserted CR are not checked; a failed character stops the text.
    RecordingStream failing;
    failing.failAfter = 0;
    EXPECT_FALSE(failing.writeString(String("\nx"), true, true));
    RecordingStream pair;
    // Only the first surrogate unit gets written, so each UTF-16 unit is its own write and the
    // failed second one ends the text.
    pair.failAfter = 1;
    EXPECT_FALSE(pair.writeString(String("\xF0\x9F\x98\x80"), true, false));
    EXPECT_EQ("3D D8", hexOf(pair.all()));
}

TEST(ConsoleOutputStream, PrintsValuesAsText)
{
    ConsoleOutputStream& console = Singleton<ConsoleOutputStream>::instance;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(console.write(true));
    // Integers print in decimal, 1e6 prints as "1e+06", both char types print as characters, and
    // wchar_t L'A' prints as its code 65. The String operand goes out with its line feed
    // unchanged, as the "\n" followed directly by "abc" in the expected text shows.
    console << ' ' << static_cast<short>(-3) << ' ' << static_cast<unsigned short>(65535) << ' ' << 42 << ' '
            << 4000000000u << ' ' << -5000000000LL << ' ' << 18446744073709551615ULL << ' ' << 0.5f << ' ' << 1e6
            << ' ' << 'x' << ' ' << static_cast<unsigned char>('y') << ' ' << L'A' << ' ' << "text" << ' '
            << String("\xC3\xA9\n");
    const char bytes[3] = {'a', 'b', 'c'}; // not terminated
    // Exactly the given count of bytes is written, so no terminator is needed, and a count of zero
    // writes nothing and succeeds.
    EXPECT_TRUE(console.write(bytes, 3));
    EXPECT_TRUE(console.write(bytes, 0));
    // getPosition stays 0 after output, and setPosition still reports success.
    EXPECT_EQ(0, console.getPosition());
    EXPECT_TRUE(console.setPosition(10));
    console.flush();
    EXPECT_EQ("1 -3 65535 42 4000000000 -5000000000 18446744073709551615 0.5 1e+06 x y 65 text \xC3\xA9\nabc",
              testing::internal::GetCapturedStdout());
}

// A null text is refused without leaving standard output failed: the console and the
// logger keep working.
TEST(ConsoleOutputStream, NullTextDoesNotSilenceTheConsole)
{
    ConsoleOutputStream& console = Singleton<ConsoleOutputStream>::instance;
    testing::internal::CaptureStdout();
    // Null const char* and null String operands print nothing. Only the explicit write call
    // reports the refusal.
    console << static_cast<const char*>(nullptr);
    console << String();
    EXPECT_FALSE(console.write(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(console.write("after"));
    EXPECT_TRUE(console.write(7));
    EXPECT_TRUE(console.writeString(String("x\n"), false, false));
    console.flush();
    EXPECT_EQ("after7x\r\n", testing::internal::GetCapturedStdout());
}

TEST(ConsoleOutputStream, NumbersIgnoreTheProcessLocale)
{
    // The test is skipped when no comma-decimal locale exists. Otherwise numbers must still print
    // with a dot.
    CommaDecimalLocale comma;
    if (!comma.available())
        GTEST_SKIP() << "no comma-decimal locale could be built";
    testing::internal::CaptureStdout();
    Singleton<ConsoleOutputStream>::instance << 0.25 << ' ' << 1.5f;
    Singleton<ConsoleOutputStream>::instance.flush();
    EXPECT_EQ("0.25 1.5", testing::internal::GetCapturedStdout());
}
