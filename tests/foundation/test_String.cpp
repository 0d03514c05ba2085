/*
 * Unit tests for String, its UTF-8 buffer type and the code-point conversion functions, plus a
 * short check of Result. Each test builds Strings from literals or from exact-size heap blocks
 * made by exactBytes. It then compares their bytes, shown through bytesOf and hexOf, and their
 * code-point lengths against expected values. Many checks reach into the public `text` buffer to
 * read reference counts, byte counts, positions and search results directly. Those checks depend
 * on copies of a String sharing one counted buffer. One test switches to a comma-decimal locale
 * and skips itself when none can be built.
 */
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CommaLocale.h"
#include "TestSupport.h"
#include "foundation/Result.h"
#include "foundation/String.h"

// Short name for the UTF-8 buffer type that a String holds in its `text` member.
typedef CharPointer<EncodingUTF8> Buffer;

namespace
{

// Copies a zero-terminated heap block into a std::string and then frees the block. The copy must
// come first, because the block is gone after free. This lets the results of utf32ToUtf8 be
// compared without leaking.
std::string takeBytes(char* bytes)
{
    std::string s(bytes);
    free(bytes);
    return s;
}

// Wrapping the fresh buffer in a String makes the String take a reference to it; NumberTexts shows
// the count going from 0 to 1. The returned bytes come from that String.
std::string numberText(Buffer* buffer)
{
    const String s(buffer);
    return bytesOf(s);
}

} // namespace

TEST(String, NullAndEmptyDifferOnlyInIsNull)
{
    // A default String and one built from "" both have length 0; only isNull tells them apart.
    const String null;
    const String empty("");
    EXPECT_TRUE(null.isNull());
    EXPECT_FALSE(empty.isNull());
    EXPECT_EQ(0, null.length);
    EXPECT_EQ(0, empty.length);
    EXPECT_EQ(0, empty.text->byteCount(false));
    EXPECT_TRUE(String::null.isNull());
    EXPECT_EQ(0, String::null.length);

    // A null String equals nothing, not even another null String; an empty one equals an
    // empty one.
    EXPECT_FALSE(null == String());
    EXPECT_FALSE(null == empty);
    EXPECT_FALSE(empty == null);
    EXPECT_TRUE(empty == String(""));

    // A null pointer makes a null String.
    EXPECT_TRUE(String(static_cast<const char*>(nullptr)).isNull());
}

TEST(String, LengthsCountCodePoints)
{
    const String s("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"); // a é € 😀
    EXPECT_EQ(4, s.length);
    // The four code points take 1+2+3+4 = 10 bytes; byteCount(true) adds the terminating zero to
    // give 11.
    EXPECT_EQ(10, s.text->byteCount(false));
    EXPECT_EQ(11, s.text->byteCount(true));
    // lastIndex is length minus one, so an empty text gives -1.
    EXPECT_EQ(3, s.text->lastIndex());
    EXPECT_EQ(-1, String("").text->lastIndex());

    EXPECT_EQ(0x61u, s.text->charAt(0L));
    EXPECT_EQ(0xE9u, s.text->charAt(1L));
    EXPECT_EQ(0x20ACu, s.text->charAt(2L));
    EXPECT_EQ(0x1F600u, s.text->charAt(3L));
    // Reading past the last code point yields 0 rather than failing.
    EXPECT_EQ(0u, s.text->charAt(4L));
    // pointerAt clamps a negative index to the start and an index past the end to the terminator
    // at byte 10. Indices between map to byte offsets 1, 3 and 6, the running sums of the widths
    // 1, 2 and 3.
    EXPECT_EQ(s.text->data, s.text->pointerAt(0));
    EXPECT_EQ(s.text->data, s.text->pointerAt(-3L));
    EXPECT_EQ(s.text->data + 1, s.text->pointerAt(1));
    EXPECT_EQ(s.text->data + 3, s.text->pointerAt(2L));
    EXPECT_EQ(s.text->data + 6, s.text->pointerAt(3));
    EXPECT_EQ(s.text->data + 10, s.text->pointerAt(99L));
}

// Construction from bytes decodes and re-encodes: malformed input becomes well-formed
// shortest-form UTF-8, and nothing past the terminating zero is ever read (each input is
// an exact-size heap block, so the sanitizer catches any over-read).
TEST(String, ConstructionFromMalformedBytes)
{
    struct Case
    {
        const char* what;
        std::initializer_list<int> input; // zero-terminated
        const char* expected;
        long length;
    };
    const Case cases[] = {
        {"overlong slash", {0xC0, 0xAF, 0}, "/", 1},
        {"three-byte overlong slash", {0xE0, 0x80, 0xAF, 0}, "/", 1},
        {"stray continuation byte", {0x61, 0x80, 0}, "a\xC2\x80", 2},
        {"lead byte F8-FF ends the text", {0x61, 0x62, 0xFF, 0x63, 0x64, 0}, "ab", 2},
        {"lead byte F8 ends the text", {0xF8, 0x88, 0x80, 0x80, 0x80, 0x41, 0}, "", 0},
        {"lead byte FC ends the text", {0x41, 0xFC, 0x41, 0}, "A", 1},
        {"sequence cut by the end", {0x61, 0xC3, 0}, "a\x03", 2},
        {"three-byte sequence cut by the end", {0xE2, 0x82, 0}, "\xC2\x82", 1},
        {"four-byte lead alone", {0xF0, 0}, "", 0},
        {"missing continuation loses the skipped byte", {0xC3, 0x41, 0x42, 0}, "\x03\x42", 2},
        {"surrogate passes", {0xED, 0xA0, 0x80, 0}, "\xED\xA0\x80", 1},
        {"above U+10FFFF vanishes", {0x61, 0xF4, 0x90, 0x80, 0x80, 0x62, 0}, "ab", 2},
        {"U+1FFFFF vanishes", {0x61, 0xF7, 0xBF, 0xBF, 0xBF, 0x62, 0}, "ab", 2},
        {"U+10FFFF stays", {0xF4, 0x8F, 0xBF, 0xBF, 0}, "\xF4\x8F\xBF\xBF", 1},
        {"overlong zero ends the text", {0x61, 0xC0, 0x80, 0x62, 0}, "a", 1},
        {"well-formed text unchanged", {0x61, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0}, "a\xC3\xA9\xE2\x82\xAC", 3},
        {"empty", {0}, "", 0},
    };
    for (const Case& c : cases)
    {
        // exactBytes returns an owning pointer to a block exactly as long as the listed bytes.
        const auto input = exactBytes(c.input);
        const String s(input.get());
        EXPECT_EQ(hexOf(c.expected), hexOf(bytesOf(s))) << c.what;
        EXPECT_EQ(c.length, s.length) << c.what;
        EXPECT_FALSE(s.isNull()) << c.what;

        // Assignment from bytes builds the same text.
        String assigned("x");
        assigned = input.get();
        EXPECT_EQ(hexOf(c.expected), hexOf(bytesOf(assigned))) << c.what;
        EXPECT_EQ(c.length, assigned.length) << c.what;
    }

    // The examples given as equalities.
    EXPECT_TRUE(String(exactBytes({0xC0, 0xAF, 0}).get()) == String("/"));
    EXPECT_TRUE(String(exactBytes({0x61, 0x62, 0xFF, 0x63, 0x64, 0}).get()) == String("ab"));
    const String cut(exactBytes({0x61, 0xC3, 0}).get());
    EXPECT_EQ(3u, cut.text->charAt(1L));
}

TEST(String, CodePointConversions)
{
    // Decoding follows the same rules as construction, including the zero that a lead
    // byte F8-FF leaves.
    {
        // FF announces five continuation bytes, which are skipped whatever they are.
        const auto input = exactBytes({0x61, 0xC3, 0xA9, 0x80, 0xFF, 1, 2, 3, 4, 5, 0x62, 0});
        // The decoded array is a heap block released with free. It holds a 0 where the FF sequence
        // stood and then continues with 0x62. That is why the loop stops at the expected size
        // instead of at the first zero.
        uint32_t* codePoints = utf8ToUtf32(input.get());
        const std::vector<uint32_t> expected = {0x61, 0xE9, 0x80, 0, 0x62, 0};
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(expected[i], codePoints[i]) << i;
        free(codePoints);
    }
    {
        uint32_t* codePoints = utf8ToUtf32("");
        // Empty input still yields a terminating 0 in the first slot.
        EXPECT_EQ(0u, codePoints[0]);
        free(codePoints);
    }
    {
        // 0x7FF→DF BF, 0x800→E0 A0 80 and 0x10000→F0 90 80 80 cover each width boundary. The code
        // point 0x110000 produces no bytes. The 0 ends conversion, so the 0x42 after it never
        // appears.
        const uint32_t codePoints[] = {0x41, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x110000, 0x10FFFF, 0, 0x42};
        EXPECT_EQ("41 DF BF E0 A0 80 EF BF BF F0 90 80 80 F4 8F BF BF", hexOf(takeBytes(utf32ToUtf8(codePoints))));
    }
    struct Case
    {
        int codePoint;
        const char* bytes;
    };
    // Out-of-range input, both 0x110000 and -1, encodes to no bytes at all.
    const Case cases[] = {{0x24, "24"}, {0x7F, "7F"}, {0x80, "C2 80"}, {0xE9, "C3 A9"}, {0x20AC, "E2 82 AC"},
                          {0xD800, "ED A0 80"}, {0x1F600, "F0 9F 98 80"}, {0x110000, ""}, {-1, ""}};
    for (const Case& c : cases)
    {
        // With a terminator, strlen gives the encoded width n. The unterminated encoding is then
        // compared over only those n bytes, because it has no end marker of its own.
        char* withTerminator = encodeUtf8(c.codePoint, true);
        EXPECT_EQ(c.bytes, hexOf(withTerminator)) << c.codePoint;
        const size_t n = strlen(withTerminator);
        char* without = encodeUtf8(c.codePoint, false);
        EXPECT_EQ(0, memcmp(without, withTerminator, n)) << c.codePoint;
        free(withTerminator);
        free(without);
    }
}

TEST(String, RangeConstruction)
{
    const char* text = "a\xC3\xA9" "bc\xE2\x82\xAC";
    // The indices count code points, start inclusive and end exclusive. So (1, 3) picks é and b:
    // two code points, three bytes. An end past the text is clamped.
    EXPECT_EQ("\xC3\xA9" "b", bytesOf(String(text, 1, 3)));
    EXPECT_EQ("", bytesOf(String(text, 2, 2)));
    EXPECT_EQ("a\xC3\xA9" "bc\xE2\x82\xAC", bytesOf(String(text, 0, 99)));
    EXPECT_EQ(2, String(text, 1, 3).length);
    // Malformed bytes inside the range are mended the same way as by String(const char*).
    const auto input = exactBytes({0x61, 0x80, 0x62, 0xC3, 0});
    // The range (0, 3) covers 61 80 62; the stray 80 becomes C2 80 as in String(const char*).
    EXPECT_EQ("61 C2 80 62", hexOf(bytesOf(String(input.get(), 0, 3))));
    // The range (2, 4) covers 62 and the cut lead C3, which becomes 03.
    EXPECT_EQ("62 03", hexOf(bytesOf(String(input.get(), 2, 4))));
}

TEST(String, NumberTexts)
{
    struct DoubleCase
    {
        double value;
        const char* format;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // In these cases zero prints as "0" whatever the format. 1e6 and above, and 1e-6 and below,
    // print in exponent form with six fraction digits even under "%f". Values in between, such as
    // 999999.5 and 0.0000015, follow the given format.
    const DoubleCase doubles[] = {
        {0.0, "%f", "0"},
        {-0.0, "%f", "0"},
        {0.0, "%.3e", "0"},
        {0.5, "%f", "0.500000"},
        {2.5, "%f", "2.500000"},
        {-2.5, "%f", "-2.500000"},
        {1e6, "%f", "1.000000e+06"},
        {-1e6, "%f", "-1.000000e+06"},
        {1e-6, "%f", "1.000000e-06"},
        {1e-7, "%f", "1.000000e-07"},
        {999999.5, "%f", "999999.500000"},
        {0.0000015, "%f", "0.000002"},
        {0.5, "%.1f", "0.5"},
        {1e300, "%f", "1.000000e+300"},
        {inf, "%f", "inf"},
        {-inf, "%f", "-inf"},
    };
    for (const DoubleCase& c : doubles)
        EXPECT_EQ(c.text, numberText(Buffer::fromDouble(c.value, c.format))) << c.value << " " << c.format;
    // NaN takes "%e" too (the sign of a NaN is whatever the platform prints).
    const std::string nan = numberText(Buffer::fromDouble(std::nan(""), "%f"));
    EXPECT_TRUE(nan == "nan" || nan == "-nan") << nan;

    EXPECT_EQ("-5", numberText(Buffer::fromInteger(-5, "%i")));
    // INT_MIN, LLONG_MIN and ULLONG_MAX check that the widest values print in full.
    EXPECT_EQ("-2147483648", numberText(Buffer::fromInteger(INT_MIN, "%i")));
    EXPECT_EQ("1099511627776", numberText(Buffer::fromInteger(1LL << 40, "%lld")));
    EXPECT_EQ("-9223372036854775808", numberText(Buffer::fromInteger(LLONG_MIN, "%lld")));
    EXPECT_EQ("4294967295", numberText(Buffer::fromUnsigned(4294967295u, "%u")));
    EXPECT_EQ("18446744073709551615", numberText(Buffer::fromUnsigned(ULLONG_MAX, "%llu")));

    // The buffer is exactly as long as the text, and new buffers start with count 0.
    Buffer* b = Buffer::fromInteger(12345, "%i");
    EXPECT_EQ(0, b->referenceCount);
    // "12345" is five bytes, and the terminator makes six.
    EXPECT_EQ(6, b->byteCount(true));
    const String s(b);
    EXPECT_EQ(1, b->referenceCount);
    EXPECT_EQ(5, s.length);

    // The second argument chooses words ("true"/"false") or digits ("1"/"0").
    EXPECT_EQ("true", bytesOf(String::fromBool(true, true)));
    EXPECT_EQ("false", bytesOf(String::fromBool(false, true)));
    EXPECT_EQ("1", bytesOf(String::fromBool(true, false)));
    EXPECT_EQ("0", bytesOf(String::fromBool(false, false)));
}

// A host running with a comma-decimal locale still gets a decimal point.
TEST(String, NumberTextsIgnoreTheProcessLocale)
{
    CommaDecimalLocale comma;
    if (!comma.available())
        GTEST_SKIP() << "no comma-decimal locale could be built";
    EXPECT_EQ("0.500000", numberText(Buffer::fromDouble(0.5, "%f")));
    EXPECT_EQ("2.000000e+06", numberText(Buffer::fromDouble(2e6, "%f")));
    EXPECT_EQ("1234567", numberText(Buffer::fromInteger(1234567, "%i")));
}

TEST(String, ConcatenationAndNullOperands)
{
    const String ab("ab");
    EXPECT_EQ("ab<null>", bytesOf(ab + String()));
    const String abcd = ab + "cd";
    EXPECT_EQ("abcd", bytesOf(abcd));
    EXPECT_EQ(4, abcd.length);
    EXPECT_EQ("ab\xC3\xA9", bytesOf(ab + String("\xC3\xA9")));
    // "ab" plus é is four bytes but three code points.
    EXPECT_EQ(3, (ab + String("\xC3\xA9")).length);
    EXPECT_EQ("ab", bytesOf(ab.concat(String())));
    EXPECT_EQ("ab", bytesOf(ab + ""));
    EXPECT_EQ("xy", bytesOf(String() + "xy"));
    // The operands are unchanged.
    EXPECT_EQ("ab", bytesOf(ab));
    // Concatenating a text with itself.
    EXPECT_EQ("abab", bytesOf(ab + ab));
}

TEST(String, Substrings)
{
    const String s("a\xC3\xA9" "b");
    EXPECT_EQ("\xC3\xA9" "b", bytesOf(s.substring(1, 3)));
    EXPECT_EQ(2, s.substring(1, 3).length);
    // A start at the very end gives an empty String that is not null.
    const String end = s.substring(3);
    EXPECT_FALSE(end.isNull());
    EXPECT_EQ("", bytesOf(end));
    EXPECT_EQ(0, end.length);
    EXPECT_EQ("a\xC3\xA9" "b", bytesOf(s.substring(0)));
    EXPECT_EQ("\xC3\xA9", bytesOf(s.substring(1, 2)));
    // Indices outside the text are clamped.
    EXPECT_EQ("a\xC3\xA9" "b", bytesOf(s.substring(-2, 10)));
    // A start past the end index gives an empty result rather than a reversed one.
    EXPECT_EQ("", bytesOf(s.substring(2, 1)));
    // Substrings of a null String stay null.
    EXPECT_TRUE(String().substring(0, 1).isNull());
}

TEST(String, Searching)
{
    const String abcb("abcb");
    const String b("b");
    struct Case
    {
        long from;
        long expected;
    };
    // indexOf returns the code-point index of the first match at or after `from`. A negative
    // `from` is not clamped and finds nothing.
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{2, 3}, Case{3, 3}, Case{4, -1}, Case{9, -1}, Case{-1, -1}})
        EXPECT_EQ(c.expected, abcb.text->indexOf(*b.text, c.from)) << c.from;
    EXPECT_EQ(3, abcb.text->lastIndexOf(*b.text));
    // The bound limits where a match may end. The "b" at 3 would end at 3, past the bound 2, so
    // the one at 1 is returned. With bound 0 no "b" fits, which gives -1.
    EXPECT_EQ(1, abcb.text->lastIndexOf(*b.text, 2));
    EXPECT_EQ(-1, abcb.text->lastIndexOf(*b.text, 0));
    EXPECT_EQ(-1, abcb.text->lastIndexOf(*b.text, -1));

    // An empty needle is never found.
    const String empty("");
    EXPECT_EQ(-1, abcb.text->indexOf(*empty.text, 0));
    EXPECT_EQ(-1, abcb.text->lastIndexOf(*empty.text));
    EXPECT_EQ(-1, empty.text->indexOf(*b.text, 0));

    // Longer needles and code-point indices.
    const String text("x\xC3\xA9y\xC3\xA9yz");
    const String ey("\xC3\xA9y");
    // "é" counts as one index step although it is two bytes, so the two matches of "éy" sit at 1
    // and 3.
    EXPECT_EQ(1, text.text->indexOf(*ey.text, 0));
    EXPECT_EQ(3, text.text->indexOf(*ey.text, 2));
    EXPECT_EQ(3, text.text->lastIndexOf(*ey.text));
    // The last occurrence must end at or before lastIndex.
    EXPECT_EQ(1, text.text->lastIndexOf(*ey.text, 3));
    EXPECT_EQ(3, text.text->lastIndexOf(*ey.text, 4));
    const String longer("abcbx");
    EXPECT_EQ(-1, abcb.text->indexOf(*longer.text, 0));
    EXPECT_EQ(-1, abcb.text->lastIndexOf(*longer.text));
    // A needle that would run past the end.
    const String bx("bx");
    EXPECT_EQ(-1, abcb.text->indexOf(*bx.text, 0));
    EXPECT_EQ(-1, abcb.text->lastIndexOf(*bx.text));
}

// Searching over bytes that a String did not build (a buffer placed over foreign bytes,
// as a reader does): a truncated sequence at the end is never read past.
TEST(String, SearchingForeignBytesStopsAtTheTerminator)
{
    auto bytes = exactBytes({0x61, 0x62, 0xE2, 0x82, 0});
    // The buffer reads bytes it does not own. They end in a truncated sequence E2 82, which reads
    // as a single code point 0x82 at index 2, so lastIndex is 2.
    Buffer over(bytes.get());
    const String needle("\xE2\x82\xAC");
    EXPECT_EQ(-1, over.indexOf(*needle.text, 0));
    EXPECT_EQ(-1, over.lastIndexOf(*needle.text));
    EXPECT_EQ(2, over.lastIndex());
    EXPECT_EQ(0x82u, over.charAt(2L));
    // Destroyed without being released: the bytes stay with their owner.
}

TEST(String, SharingAndRelease)
{
    String a("shared");
    Buffer* buffer = a.text;
    EXPECT_EQ(1, buffer->referenceCount);
    {
        // Copying shares the same buffer and raises its count instead of duplicating bytes.
        String b(a);
        EXPECT_EQ(buffer, b.text);
        EXPECT_EQ(2, buffer->referenceCount);
        String c;
        c = b;
        EXPECT_EQ(3, buffer->referenceCount);
        // Self-assignment must not release and re-take the buffer; the count stays 3.
        c = c;
        EXPECT_EQ(3, buffer->referenceCount);
        // Reassigning releases this String's share of the old buffer: 3 becomes 2.
        c = String("other");
        EXPECT_EQ(2, buffer->referenceCount);
        EXPECT_EQ("other", bytesOf(c));
    }
    // Leaving the scope destroys b and c, so only a holds the buffer.
    EXPECT_EQ(1, buffer->referenceCount);
    EXPECT_TRUE(a.text->hasSameBuffer(*buffer));

    // Assigning the String's own bytes leaves it unchanged.
    a = a.text->data;
    EXPECT_EQ(buffer, a.text);
    EXPECT_EQ("shared", bytesOf(a));
    // Assigning other bytes makes a new buffer.
    a = "new";
    EXPECT_NE(buffer, a.text);
    EXPECT_EQ(3, a.length);
    // Assigning a null pointer makes it null.
    a = static_cast<const char*>(nullptr);
    EXPECT_TRUE(a.isNull());
    EXPECT_EQ(0, a.length);
}

TEST(String, Equality)
{
    EXPECT_TRUE(String("abc") == String("abc"));
    EXPECT_FALSE(String("abc") == String("abd"));
    EXPECT_FALSE(String("abc") == String("ab"));
    EXPECT_FALSE(String("ab") == String("abc"));
    // Comparison is bytewise, so case matters.
    EXPECT_FALSE(String("abc") == String("ABC"));
    // The overlong input equals "/" because construction already rewrote it.
    EXPECT_TRUE(String(exactBytes({0xC0, 0xAF, 0}).get()) == String("/"));
    // Buffers over a null pointer are null and never equal, matching the rule for null Strings.
    const Buffer a(nullptr);
    const Buffer b(nullptr);
    EXPECT_FALSE(a.equals(b));
    EXPECT_TRUE(a.isNull());
}

TEST(Result, SuccessAndFailure)
{
    // A default Result is a success carrying the message "OK".
    const Result ok;
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ("OK", bytesOf(ok.message));
    const Result failed("went wrong", false);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ("went wrong", bytesOf(failed.message));
    // fromErrno reads errno at the time of the call, so it is set just before. The message is the
    // strerror text for that code.
    errno = ENOENT;
    const Result missing = Result::fromErrno();
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(std::string(strerror(ENOENT)), bytesOf(missing.message));
}
