/*
 * Checks the string case mapping and the line and token splitting code against fixed expectations,
 * comparing every result as raw bytes through bytesOf. toUpperCase is tested on mixed UTF-8 text.
 * The shared unicodeCaseTables are then checked four ways: their entry counts, chosen entries,
 * that lower undoes upper, and that the tables sit in memory mapped without write permission. Two
 * helpers turn splitLines and StringTokenizer output into std::vector<std::string>, so a whole
 * result compares in one assertion.
 */
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "foundation/Array.h"
#include "foundation/CaseMapping.h"
#include "foundation/StringTokenizer.h"

namespace
{

// Turns splitLines output into byte strings; a null pointer becomes a null String, so the null
// case runs through the same path as real text.
std::vector<std::string> linesOf(const char* text)
{
    const Array<String> lines = (text == nullptr ? String() : String(text)).splitLines();
    std::vector<std::string> out;
    for (int i = 0; i < lines.getSize(); ++i)
        out.push_back(bytesOf(lines[i]));
    return out;
}

std::vector<std::string> tokensOf(const char* text, char delimiter, bool returnDelimiters)
{
    StringTokenizer tokenizer(String(text), delimiter, returnDelimiters);
    std::vector<std::string> out;
    // Drains the tokenizer by comparing its public position with the text length, so the loop ends
    // once the read position reaches the end of the text.
    while (tokenizer.position < tokenizer.text.length)
        out.push_back(bytesOf(tokenizer.nextToken()));
    return out;
}

} // namespace

TEST(CaseMapping, UpperCase)
{
    // The literals are split because e is a hex digit, and in one literal the escape before it
    // would absorb it. Mixing ASCII with two- and three-byte sequences checks that the mapping
    // survives decoding and re-encoding.
    EXPECT_EQ("STRA\xC3\x9F" "E \xC5\xB8 I \xE2\x92\xB6 \xEF\xBC\xA1",
              bytesOf(String("stra\xC3\x9F" "e \xC3\xBF \xC4\xB1 \xE2\x93\x90 \xEF\xBD\x81").toUpperCase()));
    // At or above U+FFFF nothing changes.
    EXPECT_EQ("\xEF\xBF\xBF\xF0\x9F\x98\x80", bytesOf(String("\xEF\xBF\xBF\xF0\x9F\x98\x80").toUpperCase()));
    EXPECT_EQ("ABC 123", bytesOf(String("abc 123").toUpperCase()));
    EXPECT_EQ("\xD0\x81\xD0\x96", bytesOf(String("\xD1\x91\xD0\xB6").toUpperCase())); // ё ж
    // An empty string stays empty, while a null String stays null rather than becoming empty.
    EXPECT_EQ("", bytesOf(String("").toUpperCase()));
    EXPECT_TRUE(String().toUpperCase().isNull());
}

TEST(CaseMapping, Tables)
{
    int upperEntries = 0, lowerEntries = 0;
    // A zero entry means no mapping in that direction, so counting non-zero entries over the whole
    // table pins how many code points change case.
    for (int c = 0; c < UnicodeCaseTables::size; ++c)
    {
        upperEntries += unicodeCaseTables.upper[c] != 0;
        lowerEntries += unicodeCaseTables.lower[c] != 0;
    }
    EXPECT_EQ(666, upperEntries);
    EXPECT_EQ(669, lowerEntries);
    struct Entry
    {
        uint32_t c, upper, lower;
    };
    const Entry entries[] = {
        {0x0061, 0x0041, 0},      {0x0041, 0, 0x0061},      {0x0049, 0, 0x0069},      {0x0131, 0x0049, 0},
        {0x0130, 0, 0x0069},      {0x00DF, 0, 0},           {0x00FF, 0x0178, 0},      {0x0178, 0, 0x00FF},
        {0x0258, 0x018E, 0},      {0x018E, 0, 0x0258},      {0x10D0, 0x10A0, 0},      {0x10A0, 0, 0x10D0},
        {0x1F51, 0x1F59, 0},      {0x1F52, 0, 0},           {0x1F57, 0x1F5F, 0},      {0x0101, 0x0100, 0},
        {0x0102, 0, 0x0103},      {0x013A, 0x0139, 0},      {0x01C6, 0x01C4, 0},      {0x01C5, 0, 0x01C6},
        {0x01C8, 0, 0x01C9},      {0x01CB, 0, 0x01CC},      {0x03C2, 0, 0},           {0x24D0, 0x24B6, 0},
        {0xFF5A, 0xFF3A, 0},      {0x0451, 0x0401, 0},      {0x045D, 0, 0},           {0x03CE, 0x038F, 0},
        {0x1E95, 0x1E94, 0},      {0x1E96, 0, 0},           {0x04F9, 0x04F8, 0},      {0x0586, 0x0556, 0},
    };
    for (const Entry& e : entries)
    {
        // Streaming the code point in hex makes a failing entry readable in the test output.
        EXPECT_EQ(e.upper, unicodeCaseTables.upper[e.c]) << std::hex << e.c;
        EXPECT_EQ(e.lower, unicodeCaseTables.lower[e.c]) << std::hex << e.c;
    }
    // lower inverts upper, except where two code points share an upper-case form.
    for (int c = 0; c < UnicodeCaseTables::size; ++c)
        if (unicodeCaseTables.upper[c] != 0 && c != 0x0131)
        {
            // Round trip: 0x0061 goes up to 0x0041, whose lower entry is 0x0061 again. 0x0131 is
            // left out because its upper form 0x0049 lowers to 0x0069, as the entries above
            // require.
            EXPECT_EQ(static_cast<uint32_t>(c), unicodeCaseTables.lower[unicodeCaseTables.upper[c]]) << std::hex << c;
        }
}

// The tables are the module's constant data, filled when it was compiled: they lie in memory that
// nothing writes (loading the module neither fills nor touches their half megabyte).
TEST(CaseMapping, TablesAreConstantData)
{
    const auto address = reinterpret_cast<std::uintptr_t>(&unicodeCaseTables);
    // Each line of /proc/self/maps starts with start-end addresses in hex, then a permission
    // field; std::hex parses both addresses and dash consumes the separator.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    bool found = false;
    while (std::getline(maps, line))
    {
        std::istringstream fields(line);
        std::uintptr_t first = 0, last = 0;
        char dash = 0;
        std::string permissions;
        fields >> std::hex >> first >> dash >> last >> permissions;
        if (address >= first && address < last)
        {
            found = true;
            // Permissions beginning r- mean readable but not writable.
            EXPECT_EQ(permissions.substr(0, 2), "r-") << line;
        }
    }
    // Fails if no mapping covers the tables' address at all.
    EXPECT_TRUE(found);
}

TEST(CaseMapping, CountingAndSplittingLines)
{
    struct Count
    {
        const char* text;
        long lines;
    };
    // countLines counts line feeds plus one, so "a\r\nb\nc" with two feeds gives 3, and a null
    // String counts as one line just like the empty one.
    for (const Count& c : {Count{nullptr, 1}, Count{"", 1}, Count{"a", 1}, Count{"a\n", 2}, Count{"\n\n", 3},
                           Count{"a\r\nb\nc", 3}})
        EXPECT_EQ(c.lines, (c.text == nullptr ? String() : String(c.text)).countLines()) << (c.text ? c.text : "null");

    struct Split
    {
        const char* text;
        std::vector<std::string> lines;
    };
    // The feed ending a line and a leading feed are dropped, while each further feed in a run
    // comes back as a line holding just "\n": "\n\n\n" yields two such entries.
    const Split splits[] = {
        {nullptr, {}},
        {"", {}},
        {"a\nb", {"a", "b"}},
        {"a\n", {"a"}},
        {"a\n\nb", {"a", "\n", "b"}},
        {"\nab", {"ab"}},
        {"\n", {}},
        {"\n\n", {"\n"}},
        {"\n\n\n", {"\n", "\n"}},
        {"one\ntwo\n\n\nthree", {"one", "two", "\n", "\n", "three"}},
        {"x\xC3\xA9\ny", {"x\xC3\xA9", "y"}},
    };
    for (const Split& s : splits)
        EXPECT_EQ(s.lines, linesOf(s.text)) << (s.text ? s.text : "null");
    const Array<String> empty = String("").splitLines();
    // An empty string yields an array that has allocated no storage.
    EXPECT_EQ(0, empty.storage.capacity);
    const Array<String> three = String("a\nb\nc").splitLines();
    // Room for as many lines as line feeds, then one growth (3 * 3 / 2 + 1).
    EXPECT_EQ(3, three.getSize());
    EXPECT_EQ(5, three.storage.capacity);
}

TEST(CaseMapping, Tokenizer)
{
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), tokensOf(",a,,b,", ',', false));
    EXPECT_EQ((std::vector<std::string>{",", "a", ",", ",", "b", ","}), tokensOf(",a,,b,", ',', true));
    EXPECT_EQ((std::vector<std::string>{}), tokensOf(",,,", ',', false));
    EXPECT_EQ((std::vector<std::string>{"abc"}), tokensOf("abc", ',', false));
    EXPECT_EQ((std::vector<std::string>{"x\xC3\xA9", "y"}), tokensOf("x\xC3\xA9 y", ' ', false));
    // A delimiter above 127 stands for the code point of its byte value.
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), tokensOf("a\xC3\xA9" "b", static_cast<char>(0xE9), false));
    // With delimiters returned, the delimiter comes back as its full two-byte UTF-8 sequence, so
    // matching is by code point rather than by byte.
    EXPECT_EQ((std::vector<std::string>{"a", "\xC3\xA9", "b"}), tokensOf("a\xC3\xA9" "b", static_cast<char>(0xE9), true));
    // Null text gives a tokenizer at position zero whose text is still null.
    StringTokenizer nullText(String(), ',', false);
    EXPECT_EQ(0, nullText.position);
    EXPECT_TRUE(nullText.text.isNull());
}
