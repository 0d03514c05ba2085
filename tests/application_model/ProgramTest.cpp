/*
 * Tests Program's records and their modified flag, store and revert, copying and assignment, and
 * its JSON writing and reading. threeRecords gives each test the same known starting values, and
 * values reads a program's current values in record order so a whole program can be compared in
 * one expectation. RecordingProgram logs every index setter call, which shows how revert(true)
 * applies stored values. Reading is checked for rejected documents that must leave everything
 * untouched, for elements that are skipped, for clamping to the normalised range and for a
 * write-then-read round trip.
 */
#include "application/Program.h"
#include "application/ProgramBank.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "JsonTesting.h"

namespace {

// A program of three records named like the first three default keys.
Program threeRecords()
{
    // defineParameter sets the stored value as well as the current one: the revert in
    // SettersRevertAndStoreTrackModified brings VOR Power back to 1.0.
    Program p(String("Three"), 3);
    p.defineParameter(0, String("Input Level"), 0.5f);
    p.defineParameter(1, String("VOR Power"), 1.0f);
    p.defineParameter(2, String("Output Level"), 0.5f);
    return p;
}

std::vector<float> values(const Program& p)
{
    std::vector<float> out;
    for (int i = 0; i < p.parameters.items.getSize(); ++i)
        out.push_back(p.parameters.items[i].value);
    return out;
}

// Records the setter calls that a revert with apply makes.
class RecordingProgram : public Program
{
public:
    RecordingProgram() : Program(String("Recorder"), 3) {}
    // Overrides the index setter so that revert(true) can be seen calling it; chaining to Program
    // keeps the values changing as usual.
    void setParameter(int index, float value) override
    {
        calls.emplace_back(index, value);
        Program::setParameter(index, value);
    }
    using Program::setParameter;
    std::vector<std::pair<int, float>> calls;
};

} // namespace

TEST(Program, ConstructionNamesRecordsAndStartsUnmodified)
{
    Program p(String("Init"), 3);
    EXPECT_EQ(textOf(p.name), "Init");
    EXPECT_FALSE(p.modified);
    EXPECT_EQ(p.metadata.count, 0);
    ASSERT_EQ(p.parameters.items.getSize(), 3);
    // Records without a given name are named "Parameter i" and start at 0.5.
    EXPECT_EQ(textOf(p.parameters.items[2].name), "Parameter 2");
    EXPECT_EQ(values(p), (std::vector<float>{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(writeJSON(p),
              "{ \"Name\" : \"Init\", \"Parameters\" : [ { \"Parameter 0\" : 0.500000 }, { \"Parameter 1\" : 0.500000 }, "
              "{ \"Parameter 2\" : 0.500000 } ] }");

    // Programs compare by name; a search key has no records. A name without text equals nothing.
    EXPECT_TRUE(Program(String("Init"), 0) == p);
    // The name comparison is case-sensitive.
    EXPECT_FALSE(Program(String("init"), 0) == p);
    EXPECT_FALSE(Program(String(""), 0) == Program(String(""), 0));
}

TEST(Program, SettersRevertAndStoreTrackModified)
{
    Program p = threeRecords();
    // An unknown key changes no value but still marks the program modified.
    p.setParameter(String("No Such Key"), 0.1f);
    EXPECT_TRUE(p.modified);
    EXPECT_EQ(values(p), (std::vector<float>{0.5f, 1.0f, 0.5f}));
    // store makes the current values {0.5, 1.0, 0.5} the stored ones and clears modified.
    p.store();
    EXPECT_FALSE(p.modified);

    p.setParameter(1, 0.25f);
    EXPECT_TRUE(p.modified);
    p.setParameter(String("Output Level"), 0.75f);
    EXPECT_EQ(values(p), (std::vector<float>{0.5f, 0.25f, 0.75f}));
    // Brings back the values stored at the store above, dropping the 0.25 and the 0.75.
    p.revert(false);
    EXPECT_FALSE(p.modified);
    EXPECT_EQ(values(p), (std::vector<float>{0.5f, 1.0f, 0.5f}));

    // An index outside the records is ignored instead of writing past them.
    p.setParameter(3, 0.9f);
    p.setParameter(-1, 0.9f);
    // modified stays false, so an ignored index does not mark the program either.
    EXPECT_FALSE(p.modified);
    EXPECT_EQ(values(p), (std::vector<float>{0.5f, 1.0f, 0.5f}));

    RecordingProgram r;
    // Only the stored values are written, so only the revert uses them; record 1 keeps its default
    // 0.5.
    r.parameters.items[0].storedValue = 0.1f;
    r.parameters.items[2].storedValue = 0.3f;
    r.revert(true);
    // revert(true) calls the setter once per record, in index order, with each stored value.
    EXPECT_EQ(r.calls, (std::vector<std::pair<int, float>>{{0, 0.1f}, {1, 0.5f}, {2, 0.3f}}));
    // Each of those setter calls marks the program modified, so revert clears the flag after
    // making them.
    EXPECT_FALSE(r.modified);
}

TEST(Program, CopiesCarryValuesButNeitherMetadataNorModified)
{
    Program p = threeRecords();
    p.setParameter(0, 0.2f);
    p.metadata.put(String("Author"), String("Someone"));
    ASSERT_TRUE(p.modified);

    const Program copy(p);
    EXPECT_EQ(textOf(copy.name), "Three");
    EXPECT_EQ(values(copy), values(p));
    // The copy also carries p's stored value (0.5), not its current 0.2.
    EXPECT_EQ(copy.parameters.items[0].storedValue, 0.5f);
    EXPECT_FALSE(copy.modified);
    EXPECT_EQ(copy.metadata.count, 0);

    Program target(String("Target"), 1);
    target.metadata.put(String("Kept"), String("yes"));
    target.setParameter(0, 0.9f);
    // Assignment replaces the single record with p's three and takes p's name and values, but
    // keeps the target's own metadata and clears modified.
    target = p;
    EXPECT_EQ(textOf(target.name), "Three");
    EXPECT_EQ(values(target), values(p));
    EXPECT_FALSE(target.modified);
    ASSERT_EQ(target.metadata.count, 1);
    EXPECT_TRUE(target.metadata.contains(String("Kept")));

    Program& self = target;
    target.setParameter(0, 0.4f);
    // Self-assignment changes nothing: unlike the assignment above, modified stays set and 0.4
    // stays.
    target = self;
    EXPECT_TRUE(target.modified);
    EXPECT_EQ(target.parameters.items[0].value, 0.4f);
}

TEST(Program, WritesCurrentValuesAndMetadata)
{
    Program p = threeRecords();
    p.setParameter(0, 0.25f); // set, not stored: the current value is written
    p.setParameter(1, 0.0f);
    p.setParameter(2, 0.3f);
    // Zero is written as a bare 0, while other values are written with six decimals.
    EXPECT_EQ(writeJSON(p), "{ \"Name\" : \"Three\", \"Parameters\" : [ { \"Input Level\" : 0.250000 }, "
                            "{ \"VOR Power\" : 0 }, { \"Output Level\" : 0.300000 } ] }");

    p.metadata.put(String("Author"), String("A"));
    const std::string withMetadata = writeJSON(p);
    // Metadata is written last, after Parameters; 36 is the length of the expected suffix.
    EXPECT_EQ(withMetadata.substr(withMetadata.size() - 36), "], \"Metadata\" : { \"Author\" : \"A\" } }");

    // Members already in the object are replaced where they stand.
    Variant out = parseJSON("{ \"Extra\" : 1, \"Name\" : \"Old\" }");
    Program(String("New"), 0).toJSON(out);
    // Extra survives and Name keeps its place; no Metadata member is written because the program
    // has none.
    EXPECT_EQ(textOf(JSON::toString(out)), "{ \"Extra\" : 1, \"Name\" : \"New\", \"Parameters\" : [  ] }");

    // Anything but an Object is left alone.
    Variant notAnObject(3);
    p.toJSON(notAnObject);
    // ProgramBank's toJSON leaves a non-Object untouched too.
    ProgramBank(String("Bank"), p, solvaneApplicationInfo()).toJSON(notAnObject);
    EXPECT_EQ(textOf(JSON::toString(notAnObject)), "3");
}

TEST(Program, RejectedDocumentsChangeNothing)
{
    // Member names are matched case-sensitively. The last case shows Name is checked before any
    // record is read, even when Parameters comes first and is valid.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"[ 1, 2 ]", "JSON root is not an Object."},
        {"{ }", "Program Name not valid."},
        {"{ \"Name\" : 3, \"Parameters\" : [ ] }", "Program Name not valid."},
        {"{ \"name\" : \"x\", \"Parameters\" : [ ] }", "Program Name not valid."},
        {"{ \"Name\" : \"x\" }", "Parameters array not valid."},
        {"{ \"Name\" : \"x\", \"Parameters\" : { \"Input Level\" : 0.1 } }", "Parameters array not valid."},
        {"{ \"Parameters\" : [ { \"Input Level\" : 0.1 } ], \"Name\" : null }", "Program Name not valid."},
    };
    for (const auto& c : cases)
    {
        Program p = threeRecords();
        p.setParameter(0, 0.2f);
        const std::string before = writeJSON(p);
        const Result result = p.fromJSON(parseJSON(c.first));
        EXPECT_FALSE(result.ok) << c.first;
        EXPECT_EQ(textOf(result.message), c.second) << c.first;
        // The current values, the stored value and the modified flag must all be as they were
        // before the read.
        EXPECT_EQ(writeJSON(p), before) << c.first;
        EXPECT_EQ(p.parameters.items[0].storedValue, 0.5f);
        EXPECT_TRUE(p.modified) << c.first;
    }
    Program p = threeRecords();
    EXPECT_EQ(textOf(p.fromJSON(Variant(3)).message), "JSON root is not an Object.");
    EXPECT_EQ(textOf(p.fromJSON(Variant()).message), "JSON root is not an Object.");
}

TEST(Program, ReadsEveryUsableElementAndSkipsTheRest)
{
    Program p = threeRecords();
    p.setParameter(2, 0.9f);
    // Elements apply only if they are objects whose member name matches a record exactly and whose
    // value is a number. Only an element's first member is read: the last element sets Output
    // Level to 0 and its Input Level 0.2 is ignored, leaving the 1 read just before.
    const Result result = p.fromJSON(parseJSON(
        "{ \"Name\" : \"Read\", \"Other\" : 1, \"Metadata\" : { \"a\" : \"b\" }, \"Parameters\" : [ "
        "{ \"Unknown\" : 0.1 }, "
        "{ \"input level\" : 0.1 }, "
        "{ \"VOR Power\" : \"0.1\" }, { \"VOR Power\" : true }, { \"VOR Power\" : null }, { \"VOR Power\" : [ 0.1 ] }, "
        "{ }, 0.3, \"Input Level\", [ { \"Input Level\" : 0.1 } ], "
        "{ \"Input Level\" : 1 }, "
        "{ \"Output Level\" : 0, \"Input Level\" : 0.2 } ] }"));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(textOf(result.message), "OK");
    EXPECT_EQ(textOf(p.name), "Read");
    EXPECT_FALSE(p.modified);
    // Metadata in the document is not read into the program.
    EXPECT_EQ(p.metadata.count, 0);
    EXPECT_EQ(values(p), (std::vector<float>{1.0f, 1.0f, 0.0f}));
    // Values read are stored: a revert returns to them.
    p.revert(false);
    EXPECT_EQ(values(p), (std::vector<float>{1.0f, 1.0f, 0.0f}));

    // An empty list renames, changes no value and clears modified.
    p.setParameter(0, 0.6f);
    EXPECT_TRUE(p.fromJSON(parseJSON("{ \"Name\" : \"Renamed\", \"Parameters\" : [ ] }")).ok);
    EXPECT_EQ(textOf(p.name), "Renamed");
    EXPECT_EQ(values(p), (std::vector<float>{0.6f, 1.0f, 0.0f}));
    // Reading still clears modified, though the unsaved 0.6 remains.
    EXPECT_FALSE(p.modified);
}

TEST(Program, ValuesReadAreLimitedToTheNormalisedRange)
{
    // Values are clamped to [0, 1] before they are narrowed to float, so 1e40 and 1e999 both give
    // 1. Tiny positives such as 1e-30 are kept as they are.
    const std::vector<std::pair<std::string, float>> cases{
        {"7.5", 1.0f}, {"1e40", 1.0f}, {"1e999", 1.0f}, {"2", 1.0f}, {"-3", 0.0f}, {"-0.5", 0.0f},
        {"-1e40", 0.0f}, {"1", 1.0f}, {"0", 0.0f}, {"0.000000", 0.0f}, {"0.3", 0.3f}, {"1e-30", 1e-30f},
    };
    for (const auto& c : cases)
    {
        Program p = threeRecords();
        ASSERT_TRUE(p.fromJSON(parseJSON("{ \"Name\" : \"x\", \"Parameters\" : [ { \"VOR Power\" : " + c.first + " } ] }")).ok);
        EXPECT_EQ(p.parameters.items[1].value, c.second) << c.first;
        // A value read is stored as well as set.
        EXPECT_EQ(p.parameters.items[1].storedValue, c.second) << c.first;
    }
    // Values that are not numbers at all (a tree built in code can hold NaN) are skipped.
    Array<NamedVariant> element(16);
    // JSON text cannot hold NaN, so the tree is built by hand; VOR Power keeps its default 1.0.
    element.insertLast(NamedVariant(String("VOR Power"), Variant(std::numeric_limits<double>::quiet_NaN())));
    Array<Variant> list(16);
    list.insertLast(Variant(element));
    Variant document = newJSONObject();
    document.setMember(String("Name"), Variant(String("x")));
    document.setMember(String("Parameters"), Variant(list));
    Program p = threeRecords();
    ASSERT_TRUE(p.fromJSON(document).ok);
    EXPECT_EQ(p.parameters.items[1].value, 1.0f);
}

TEST(Program, WrittenProgramsReadBackUnchanged)
{
    PlugInProgram defaults(String("Defaults"));
    Program p(defaults);
    for (int i = 0; i < p.parameters.items.getSize(); ++i)
        p.setParameter(i, static_cast<float>(i) / 24.0f);
    // The quotes and the backslash exercise escaping when the name is written and read back.
    p.name = "Edited \"quoted\" \\ name";
    const std::string written = writeJSON(p);

    Program q(defaults);
    ASSERT_TRUE(q.fromJSON(parseJSON(written)).ok);
    EXPECT_EQ(textOf(q.name), textOf(p.name));
    // Writing again gives the same text, so every value read back prints identically to six
    // decimals.
    EXPECT_EQ(writeJSON(q), written);
    // Six decimals: each value comes back within half a unit of the sixth decimal.
    for (int i = 0; i < p.parameters.items.getSize(); ++i)
        EXPECT_NEAR(q.parameters.items[i].value, p.parameters.items[i].value, 5e-7f) << i;
}
