/*
 * Tests the allocation tracer's global record list through addTrack, removeTrack,
 * resetLeaksTracing and dumpLeaks, checking both _allocList directly and the text they print to
 * standard output. The fixture deletes the list before and after each test, so every test starts
 * with no list. The tests pin down the report format, newest-first ordering, removal of an
 * address's newest record, and whole 64-bit values and shortened file names.
 */
#include "pedals/kestrin/MemoryTracer.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Each tracer message is framed above and below by this rule of 59 dashes and a newline.
const std::string separator = std::string(59, '-') + "\n";

// Every test starts before the first call, as a fresh process does.
class MemoryTracer : public ::testing::Test
{
protected:
    void SetUp() override { forget(); }
    void TearDown() override { forget(); }

    static void forget()
    {
        // Deleting a null pointer does nothing, so forget works whether or not the test created
        // the list; setting it back to nullptr makes the next call act as the first.
        delete _allocList;
        _allocList = nullptr;
    }

    template <typename Call>
    static std::string printed(Call&& call)
    {
        ::testing::internal::CaptureStdout();
        // Capture starts before the call and ends in GetCapturedStdout, so the result is exactly
        // what the call printed.
        call();
        return ::testing::internal::GetCapturedStdout();
    }
};
} // namespace

TEST_F(MemoryTracer, DumpBeforeAnyOtherCallPrintsNothing)
{
    EXPECT_EQ(printed([] { dumpLeaks(); }), "");
    EXPECT_EQ(_allocList, nullptr);
    // Removing from an absent list must not create it.
    removeTrack(0x1000);
    EXPECT_EQ(_allocList, nullptr);
}

TEST_F(MemoryTracer, FirstResetCreatesTheListAndSaysInit)
{
    EXPECT_EQ(printed([] { resetLeaksTracing(); }), separator + "Memory Tracer: INIT\n" + separator);
    ASSERT_NE(_allocList, nullptr);
    EXPECT_TRUE(_allocList->empty());
    EXPECT_EQ(printed([] { dumpLeaks(); }),
              separator + "Memory Tracer: REPORT\n\n" + "\nTotal Memory Leaked: 0 bytes\n" + separator);
}

TEST_F(MemoryTracer, RemovingOneOfTwoRecordsLeavesTheOtherInTheReport)
{
    addTrack(0x1000, 16, "a.cpp", 10);
    addTrack(0x2000, 48, "b.cpp", 20);
    removeTrack(0x1000);
    removeTrack(0x3000); // untracked: nothing changes
    ASSERT_EQ(_allocList->size(), 1u);
    char line[256];
    // %-50s pads the file name to 50 columns, and the address prints in hexadecimal without a
    // prefix: 0x2000 shows as 2000.
    std::snprintf(line, sizeof(line), "%-50s(Line 20), Address: 2000, 48 bytes unfreed.\n", "b.cpp");
    EXPECT_EQ(printed([] { dumpLeaks(); }), separator + "Memory Tracer: REPORT\n\n" + line +
                                                "\nTotal Memory Leaked: 48 bytes\n" + separator);
}

TEST_F(MemoryTracer, RemoveTakesTheMostRecentRecordOfAnAddress)
{
    addTrack(0x1000, 1, "first.cpp", 1);
    addTrack(0x1000, 2, "second.cpp", 2);
    // Of the two records for 0x1000, second.cpp is dropped and first.cpp remains.
    removeTrack(0x1000);
    ASSERT_EQ(_allocList->size(), 1u);
    EXPECT_EQ(_allocList->front().size, 1u);
    EXPECT_STREQ(_allocList->front().file, "first.cpp");
}

TEST_F(MemoryTracer, ReportListsTheMostRecentFirst)
{
    addTrack(0x10, 1, "old.cpp", 1);
    addTrack(0x20, 2, "new.cpp", 2);
    const std::string report = printed([] { dumpLeaks(); });
    EXPECT_LT(report.find("new.cpp"), report.find("old.cpp"));
}

TEST_F(MemoryTracer, ResetCountsAndEmptiesTheRecords)
{
    resetLeaksTracing();
    for (unsigned long address : {0x10ul, 0x20ul, 0x30ul})
        addTrack(address, 8, "x.cpp", 1);
    EXPECT_EQ(printed([] { resetLeaksTracing(); }),
              separator + "Memory Tracer: RESET (3 records deleted)\n" + separator);
    EXPECT_TRUE(_allocList->empty());
}

// Addresses, sizes and lines are 64-bit values and print whole, above 32 bits included.
TEST_F(MemoryTracer, PrintsSixtyFourBitValuesWhole)
{
    addTrack(0x7f12345678abcdeful, 5000000000ul, "big.cpp", 4294967301ul);
    addTrack(0x10ul, 4294967296ul, "small.cpp", 7);
    const std::string report = printed([] { dumpLeaks(); });
    EXPECT_NE(report.find("(Line 4294967301), Address: 7F12345678ABCDEF, 5000000000 bytes unfreed.\n"),
              std::string::npos)
        << report;
    // 5000000000 + 4294967296 = 9294967296, a total beyond 32 bits.
    EXPECT_NE(report.find("Total Memory Leaked: 9294967296 bytes"), std::string::npos) << report;
}

TEST_F(MemoryTracer, FileNamesAreCutTo255CharactersAndNullIsEmpty)
{
    const std::string longName(400, 'f');
    addTrack(0x10, 1, longName.c_str(), 1);
    // The 400-character name is kept as its first 255 characters.
    EXPECT_EQ(std::string(_allocList->front().file), longName.substr(0, 255));
    addTrack(0x20, 1, nullptr, 1);
    EXPECT_STREQ(_allocList->front().file, "");
}
