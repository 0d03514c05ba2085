/*
 * Checks the process-wide application record: its fields and formatted product text, copies that
 * get their own text buffers without touching the record's reference counts, how a version integer
 * becomes dotted text, and the fixed layout of the about text. The record comes from one accessor
 * that returns the same object on each call, and each test reads it without changing it.
 */
#include "application/ApplicationInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TextOf.h"

TEST(ApplicationInfo, SolvaneRecord)
{
    const ApplicationInfo& info = solvaneApplicationInfo();
    EXPECT_EQ(info.uniqueID, 0x534C564E); // "SLVN"
    EXPECT_EQ(textOf(info.name), "Solvane");
    EXPECT_EQ(textOf(info.description), "Solvane");
    EXPECT_EQ(textOf(info.vendor), "Vorlan");
    EXPECT_EQ(info.version, 1020);
    EXPECT_EQ(info.numParameters, 25);
    EXPECT_EQ(info.numInputs, 2);
    EXPECT_EQ(info.numOutputs, 2);
    EXPECT_TRUE(info.canDoubleReplacing);
    EXPECT_EQ(textOf(info.architecture), "x64");
    EXPECT_EQ(textOf(formatProductString(info)), "Solvane v1.0.2 x64");
    // The accessor returns one shared record rather than building a new one per call.
    EXPECT_EQ(&info, &solvaneApplicationInfo());

    const int spec[4] = {129, 129, 11, 11};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(oversamplingFilterSpec[i], spec[i]);

    // A default-constructed record has empty texts and no double-replacing support, yet its
    // architecture text is already filled in.
    const ApplicationInfo empty;
    EXPECT_EQ(textOf(empty.name), "");
    EXPECT_EQ(textOf(empty.about), "");
    EXPECT_FALSE(empty.canDoubleReplacing);
    EXPECT_EQ(textOf(empty.architecture), "x64");

    // Assignment into an existing record carries the texts and version just as copy construction
    // does.
    ApplicationInfo copy;
    copy = info;
    EXPECT_EQ(textOf(copy.about), textOf(info.about));
    EXPECT_EQ(copy.version, 1020);
}

// Every instance copies the process-wide record, and hosts create instances on several threads
// at once: a copy must leave the record's text buffers (and their unguarded counts) alone.
TEST(ApplicationInfo, CopiesHoldNoBufferOfTheRecord)
{
    const ApplicationInfo& info = solvaneApplicationInfo();
    // Pointers to members let one loop visit all five text fields of the record and of both
    // copies.
    const String ApplicationInfo::*texts[] = {&ApplicationInfo::name, &ApplicationInfo::description,
                                              &ApplicationInfo::vendor, &ApplicationInfo::about,
                                              &ApplicationInfo::architecture};
    // Counts are taken before any copy exists: a copy that shared a buffer would raise them, and
    // copies made on several threads would then race on these counts.
    std::vector<int> countsBefore;
    for (auto text : texts)
        countsBefore.push_back((info.*text).text->referenceCount);
    {
        const ApplicationInfo constructed(info);
        ApplicationInfo assigned;
        assigned = info;
        for (std::size_t k = 0; k < sizeof texts / sizeof texts[0]; ++k)
        {
            const String& original = info.*texts[k];
            for (const ApplicationInfo* copy : {&constructed, static_cast<const ApplicationInfo*>(&assigned)})
            {
                EXPECT_EQ(textOf(copy->*texts[k]), textOf(original)) << k;
                // Equal text but a different buffer: each copy owns its text rather than sharing
                // the record's.
                EXPECT_NE((copy->*texts[k]).text, original.text) << k;
            }
            // Checked while both copies are still alive, so sharing would show here as a higher
            // count.
            EXPECT_EQ(original.text->referenceCount, countsBefore[k]) << k;
        }
    }
    // A default String holds a null text pointer, and a copy must keep it null instead of
    // allocating an empty buffer.
    ApplicationInfo nullTexts;
    nullTexts.name = String();
    const ApplicationInfo copyOfNull(nullTexts);
    EXPECT_EQ(copyOfNull.name.text, nullptr);
}

TEST(ApplicationInfo, VersionTexts)
{
    struct Case
    {
        int version;
        const char* without;
        const char* with;
    };
    // The version splits into decimal digits from the right: 12345 gives 5 as the fourth field, 4
    // as the third, 3 as the second and everything above (12) as the first. The short form drops
    // the fourth field, so 9 gives "0.0.0" and 2109 gives "2.1.0".
    const Case cases[] = {
        {1020, "1.0.2", "1.0.2.0"},
        {12345, "12.3.4", "12.3.4.5"},
        {9, "0.0.0", "0.0.0.9"},
        {0, "0.0.0", "0.0.0.0"},
        {2109, "2.1.0", "2.1.0.9"},
    };
    for (const Case& c : cases)
    {
        ApplicationInfo info;
        info.version = c.version;
        EXPECT_EQ(textOf(formatVersion(info, false)), c.without) << c.version;
        EXPECT_EQ(textOf(formatVersion(info, true)), c.with) << c.version;
    }
}

TEST(ApplicationInfo, AboutTextHasItsTwentyEightLines)
{
    const std::string about = textOf(solvaneApplicationInfo().about);
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    // Splits on newlines and keeps empty lines; the piece after the last newline is always pushed,
    // so a text ending in a newline would count one extra, empty line.
    for (;;)
    {
        const std::string::size_type end = about.find('\n', start);
        lines.push_back(about.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), 28u);
    // The text ends on the last line's closing character, with no newline after it.
    EXPECT_EQ(about.back(), '/');
    // The fixed lines (1-based numbers); the names, notice and addresses between them are
    // placeholders of the vendor, never empty.
    const std::vector<std::pair<int, std::string>> fixed{
        {1, "Vorlan"},
        {2, ""},
        {3, "Solvane VST/AU Plug-In"},
        {4, "Version 1.0.2"},
        {5, ""},
        {6, "DSP algorithms and software development by:"},
        {8, ""},
        {9, "GUI design by:"},
        {11, ""},
        {12, "Original circuit design by:"},
        {14, ""},
        {15, "Circuit modifications by:"},
        {17, ""},
        {18, "Vorlan is:"},
        {21, ""},
        {22, ""},
        {25, ""},
        {27, ""},
        {28, "\\m/"},
    };
    // The table's line numbers are 1-based, hence the index line.first - 1.
    for (const auto& line : fixed)
        EXPECT_EQ(lines[line.first - 1], line.second) << "line " << line.first;
    for (int n : {7, 10, 13, 16, 19, 20, 23, 24, 26})
        EXPECT_FALSE(lines[n - 1].empty()) << "line " << n;
    // The developer is named on lines 7, 10, 16 and first on line 19.
    EXPECT_EQ(lines[9], lines[6]);
    EXPECT_EQ(lines[15], lines[6]);
    EXPECT_EQ(lines[18].rfind(lines[6] + " - ", 0), 0u);
    EXPECT_NE(lines[19].find(" - "), std::string::npos);
    EXPECT_NE(lines[22].find("Vorlan"), std::string::npos);
    EXPECT_NE(lines[25].find('@'), std::string::npos);
}
