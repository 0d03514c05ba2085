/*
 * Builds the simple case tables at compile time from range, single and pair lists, and implements
 * the String operations that use them or split text at line feeds. The constexpr constructor
 * writes upper-case targets into upper by offset rules, derives lower by inverting upper, and then
 * sets by hand the entries the inversion leaves out. toUpperCase converts to UTF-32 and looks each
 * code point up in upper. splitLines sizes its array from countLines and walks a tokenizer that
 * returns the line feeds themselves.
 */
#include "foundation/CaseMapping.h"

#include <cstddef>
#include <cstdlib>

#include "foundation/Array.h"
#include "foundation/String.h"
#include "foundation/StringTokenizer.h"

namespace
{

// A closed interval of code points, with first and last both included.
struct Range
{
    uint32_t first;
    uint32_t last;
};

// Each list maps by the offset in its name; here 0x0061..0x007A goes to 0x0041..0x005A.
constexpr Range minus32[] = {{0x0061, 0x007A}, {0x00E0, 0x00F6}, {0x00F8, 0x00FE}, {0x03B1, 0x03C1},
                             {0x03C3, 0x03CB}, {0x0430, 0x044F}, {0xFF41, 0xFF5A}};
constexpr Range minus80[] = {{0x0451, 0x045C}, {0x045E, 0x045F}};
constexpr Range minus48[] = {{0x0561, 0x0586}, {0x10D0, 0x10F5}};
constexpr Range minus26[] = {{0x24D0, 0x24E9}};
constexpr Range plus8[] = {{0x1F00, 0x1F07}, {0x1F10, 0x1F15}, {0x1F20, 0x1F27}, {0x1F30, 0x1F37},
                           {0x1F40, 0x1F45}, {0x1F60, 0x1F67}, {0x1F80, 0x1F87}, {0x1F90, 0x1F97},
                           {0x1FA0, 0x1FA7}, {0x1FB0, 0x1FB1}, {0x1FD0, 0x1FD1}, {0x1FE0, 0x1FE1}};
// Used with step 2, so only 0x1F51, 0x1F53, 0x1F55 and 0x1F57 map, each up by 8.
constexpr Range plus8Odd[] = {{0x1F51, 0x1F57}};
// Alternating pairs: the second of each pair (every other code point) maps down by 1.
constexpr Range minus1Alternate[] = {
    {0x0101, 0x012F}, {0x0133, 0x0137}, {0x014B, 0x0177}, {0x0183, 0x0185}, {0x01A1, 0x01A5},
    {0x01DF, 0x01EF}, {0x01FB, 0x0217}, {0x03E3, 0x03EF}, {0x0461, 0x0481}, {0x0491, 0x04BF},
    {0x04D1, 0x04EB}, {0x04EF, 0x04F5}, {0x1E01, 0x1E95}, {0x1EA1, 0x1EF9}, {0x013A, 0x0148},
    {0x017A, 0x017E}, {0x01B4, 0x01B6}, {0x01CE, 0x01DC}, {0x04C2, 0x04C4}};
constexpr uint32_t minus1Single[] = {0x0188, 0x018C, 0x0192, 0x0199, 0x01A8, 0x01AD, 0x01B0,
                                     0x01B9, 0x01BD, 0x01F5, 0x04C8, 0x04CC, 0x04F9};
constexpr uint32_t minus2Single[] = {0x01C6, 0x01C9, 0x01CC, 0x01F3};
// Irregular mappings, each written as the lower form followed by its upper form.
constexpr uint32_t pairs[][2] = {
    {0x00FF, 0x0178}, {0x0131, 0x0049}, {0x0253, 0x0181}, {0x0254, 0x0186}, {0x0257, 0x018A},
    {0x0258, 0x018E}, {0x0259, 0x018F}, {0x025B, 0x0190}, {0x0260, 0x0193}, {0x0263, 0x0194},
    {0x0268, 0x0197}, {0x0269, 0x0196}, {0x026F, 0x019C}, {0x0272, 0x019D}, {0x0275, 0x019F},
    {0x0283, 0x01A9}, {0x0288, 0x01AE}, {0x028A, 0x01B1}, {0x028B, 0x01B2}, {0x0292, 0x01B7},
    {0x03AC, 0x0386}, {0x03AD, 0x0388}, {0x03AE, 0x0389}, {0x03AF, 0x038A}, {0x03CC, 0x038C},
    {0x03CD, 0x038E}, {0x03CE, 0x038F}};

// Maps every code point of the ranges by offset.
template <size_t count>
constexpr void mapRanges(uint32_t* upper, int offset, const Range (&ranges)[count], uint32_t step)
{
    // A step of 2 maps every other code point, starting at first.
    for (size_t i = 0; i < count; ++i)
        for (uint32_t c = ranges[i].first; c <= ranges[i].last; c += step)
            upper[c] = static_cast<uint32_t>(static_cast<int>(c) + offset);
}

} // namespace

// The value-initialised member arrays start all zero, and the inversion below relies on that to
// find unset lower entries.
constexpr UnicodeCaseTables::UnicodeCaseTables() : upper(), lower()
{
    mapRanges(upper, -32, minus32, 1);
    mapRanges(upper, -80, minus80, 1);
    mapRanges(upper, -48, minus48, 1);
    mapRanges(upper, -26, minus26, 1);
    mapRanges(upper, 8, plus8, 1);
    mapRanges(upper, 8, plus8Odd, 2);
    mapRanges(upper, -1, minus1Alternate, 2);
    for (uint32_t c : minus1Single)
        upper[c] = c - 1;
    for (uint32_t c : minus2Single)
        upper[c] = c - 2;
    for (const auto& pair : pairs)
        upper[pair[0]] = pair[1];

    // lower holds the inverse of every pair; where two code points share an upper-case
    // form the lower one wins (U+0049 maps to U+0069, not to U+0131).
    for (uint32_t c = 0; c < static_cast<uint32_t>(size); ++c)
        if (upper[c] != 0 && lower[upper[c]] == 0)
            lower[upper[c]] = c;
    // Code points with no entry in upper get no lower entry from the inversion, so these four are
    // set by hand; for example 0x01C5 gets 0x01C6, whose upper form is 0x01C4.
    lower[0x0130] = 0x0069;
    lower[0x01C5] = 0x01C6;
    lower[0x01C8] = 0x01C9;
    lower[0x01CB] = 0x01CC;
}

// Computed by the compiler: a constant expression or no program.
constexpr UnicodeCaseTables unicodeCaseTables;

String String::toUpperCase() const
{
    // A null text or null data yields an empty String.
    if (text == nullptr || text->data == nullptr)
        return String();
    uint32_t* codePoints = utf8ToUtf32(text->data);
    // Code points of 0xFFFF and above are left alone, because the tables hold entries 0 to 65534
    // only.
    for (uint32_t* c = codePoints; *c != 0; ++c)
        if (*c < 0xFFFF && unicodeCaseTables.upper[*c] != 0)
            *c = unicodeCaseTables.upper[*c];
    char* bytes = utf32ToUtf8(codePoints);
    // Both conversion buffers are released with free, the second after result is built from it.
    free(codePoints);
    const String result(bytes);
    free(bytes);
    return result;
}

long String::countLines() const
{
    // The count is one more than the number of line feeds, and empty text counts as one line, so
    // "a\nb\n" gives 3.
    if (length == 0)
        return 1;
    const String lineFeed("\n");
    long lines = 1;
    for (long i = text->indexOf(*lineFeed.text, 0); i >= 0; i = text->indexOf(*lineFeed.text, i + 1))
        ++lines;
    return lines;
}

Array<String> String::splitLines() const
{
    if (length == 0)
        return Array<String>(0);
    // The initial capacity is the line-feed count; add grows the array past it when needed.
    Array<String> lines(static_cast<int>(countLines() - 1));
    const String lineFeed("\n");
    // The tokenizer returns each line feed as a token of its own, which the loop tells apart from
    // text.
    StringTokenizer tokenizer(*this, '\n', true);
    bool previousWasBreak = false;
    while (tokenizer.position < tokenizer.text.length)
    {
        const String token = tokenizer.nextToken();
        const bool isBreak = token == lineFeed;
        // A line feed right after text only ends that line and is dropped. A line feed after
        // another one is kept as an element, so "a\n\nb" gives "a", "\n", "b".
        if (isBreak && !previousWasBreak)
        {
            previousWasBreak = true;
            continue;
        }
        lines.add(token);
        previousWasBreak = isBreak;
    }
    return lines;
}
