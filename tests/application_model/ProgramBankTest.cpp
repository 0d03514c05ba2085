/*
 * Checks the program bank: the exact JSON it writes, reading that back, copying and assigning,
 * documents it rejects without change, programs it drops while reading, how it reads the default
 * program index, and how it looks up and removes programs by name. Documents are built as strings
 * by the helpers here and parsed with parseJSON, and banks are compared through their written
 * text, so members that are never written (the bank's metadata, modified flags) are checked
 * directly. Reading replaces the name, the programs and the default index but keeps the template,
 * the product record and the bank's own metadata.
 */
#include "application/ProgramBank.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "JsonTesting.h"

namespace {

// The document of a new application's bank: the bank "Default" holding the program
// "Default" with the 25 default keys and values, typed from the table of defaults.
const std::string defaultBankText =
    "{ \"Name\" : \"Default\", \"Application\" : { \"Name\" : \"Solvane\", \"Vendor\" : \"Vorlan\", \"Version\" : \"1.0.2\" }, "
    "\"Programs\" : [ { \"Name\" : \"Default\", \"Parameters\" : [ "
    "{ \"Input Level\" : 0.500000 }, { \"VOR Power\" : 1.000000 }, { \"VOR Hi Boost\" : 0 }, { \"VOR Hi Cut\" : 0 }, "
    "{ \"VOR Hi Boost Freq.\" : 1.000000 }, { \"VOR Hi Cut Freq.\" : 1.000000 }, { \"VOR Hi Q\" : 0.500000 }, "
    "{ \"VOR Lo Boost\" : 0 }, { \"VOR Lo Cut\" : 0 }, { \"VOR Lo Freq.\" : 0 }, { \"RAD Power\" : 1.000000 }, "
    "{ \"RAD Lo Boost\" : 0 }, { \"RAD Mid Cut\" : 0 }, { \"RAD Hi Boost\" : 0 }, { \"RAD Lo Boost Freq.\" : 0 }, "
    "{ \"RAD Mid Cut Freq.\" : 0.500000 }, { \"RAD Hi Boost Freq.\" : 1.000000 }, { \"DIV Power\" : 1.000000 }, "
    "{ \"DIV HiPass Freq.\" : 0 }, { \"DIV LoPass Freq.\" : 1.000000 }, { \"Tube Stage\" : 1.000000 }, "
    "{ \"Triode Type\" : 1.000000 }, { \"Output Level\" : 0.500000 }, { \"Oversampling\" : 0 }, { \"Routing\" : 1.000000 } "
    "] } ], \"Default Program\" : 0 }";

// The smallest application member a bank needs; only its name is read.
const char* applicationMember = "\"Application\" : { \"Name\" : \"Solvane\" }";

// A bank whose one program is built from the default template, with the product record attached.
ProgramBank defaultBank()
{
    return ProgramBank(String("Default"), PlugInProgram(String("Default")), solvaneApplicationInfo());
}

// A bank document with the application member and the given programs and extra members.
std::string bankDocument(const std::string& programs, const std::string& extra = "")
{
    // Every bank built here is named "Read", so a successful read is visible in the bank's name.
    return "{ \"Name\" : \"Read\", " + std::string(applicationMember) + ", \"Programs\" : [ " + programs + " ]" + extra + " }";
}

std::string programDocument(const std::string& name, const std::string& parameters = "")
{
    return "{ \"Name\" : \"" + name + "\", \"Parameters\" : [ " + parameters + " ] }";
}

std::vector<std::string> programNames(const ProgramBank& bank)
{
    std::vector<std::string> out;
    for (int i = 0; i < bank.programs.items.getSize(); ++i)
        out.push_back(textOf(bank.programs.items[i].name));
    return out;
}

// A bank of three edited programs, with metadata on the bank and on one program.
ProgramBank editedBank()
{
    // Each parameter i of program p is set to ((i × 7 + p × 3) mod 25) / 24: for p = 1, i = 0 that
    // is 3 / 24 = 0.125. Since 7 and 25 share no factor, the 25 values of a program are all
    // different.
    ProgramBank bank = defaultBank();
    bank.name = "Edited";
    for (int p = 1; p <= 2; ++p)
    {
        Program program(bank.templateProgram);
        program.name = String(p == 1 ? "Bright" : "Warm");
        for (int i = 0; i < program.parameters.items.getSize(); ++i)
            program.setParameter(i, static_cast<float>((i * 7 + p * 3) % 25) / 24.0f);
        bank.programs.insertLast(program);
    }
    bank.programs.items[1].metadata.put(String("Author"), String("Someone"));
    bank.metadata.put(String("Bank note"), String("never written"));
    bank.defaultProgramIndex = 2;
    return bank;
}

} // namespace

TEST(ProgramBank, DefaultBankDocument)
{
    const ProgramBank bank = defaultBank();
    // The texts are compared exactly, so spacing and number formats count: zero writes as "0" and
    // other values with six decimals, such as 0.500000.
    EXPECT_EQ(writeJSON(bank), defaultBankText);
    EXPECT_EQ(bank.defaultProgramIndex, 0);
    EXPECT_EQ(writeJSON(bank.templateProgram), writeJSON(bank.programs.items[0]));

    const PlugInProgram defaults(String("Default"));
    EXPECT_FALSE(defaults.modified);
    EXPECT_EQ(defaults.metadata.count, 0);
    // In a new program each stored value equals its value, consistent with modified being false.
    for (int i = 0; i < defaults.parameters.items.getSize(); ++i)
        EXPECT_EQ(defaults.parameters.items[i].storedValue, defaults.parameters.items[i].value) << i;
}

TEST(ProgramBank, WrittenBanksReadBackAndCopiesWriteTheSame)
{
    const ProgramBank edited = editedBank();
    const std::string written = writeJSON(edited);
    EXPECT_EQ(written.find("never written"), std::string::npos);
    EXPECT_NE(written.find("\"Metadata\" : { \"Author\" : \"Someone\" }"), std::string::npos);
    EXPECT_NE(written.find("\"Default Program\" : 2 }"), std::string::npos);

    // Copying drops each program's metadata and clears the modified flags, but keeps the bank's
    // own metadata.
    const ProgramBank copy(edited);
    EXPECT_EQ(writeJSON(copy).find("Metadata"), std::string::npos); // copied programs carry no metadata
    EXPECT_EQ(copy.metadata.count, 1);
    for (int i = 0; i < copy.programs.items.getSize(); ++i)
        EXPECT_FALSE(copy.programs.items[i].modified);

    ProgramBank restored = defaultBank();
    restored.metadata.put(String("Own"), String("kept"));
    const Result result = restored.fromJSON(parseJSON(written));
    ASSERT_TRUE(result.ok) << textOf(result.message);
    EXPECT_EQ(textOf(result.message), "OK");
    // The document held the program's metadata, but the restored bank writes as the copy does, so
    // reading brings no program metadata back.
    EXPECT_EQ(writeJSON(restored), writeJSON(copy));
    EXPECT_EQ(programNames(restored), (std::vector<std::string>{"Default", "Bright", "Warm"}));
    EXPECT_EQ(restored.defaultProgramIndex, 2);
    // The template, the product record and the bank's own metadata stay.
    EXPECT_EQ(writeJSON(restored.templateProgram), writeJSON(PlugInProgram(String("Default"))));
    EXPECT_EQ(textOf(restored.applicationInfo.about), textOf(solvaneApplicationInfo().about));
    EXPECT_EQ(restored.metadata.count, 1);
    EXPECT_TRUE(restored.metadata.contains(String("Own")));
}

TEST(ProgramBank, AssignmentReplacesEverythingButAssignsTheTemplateAsAProgram)
{
    const ProgramBank edited = editedBank();
    ProgramBank target(String("Other"), Program(String("Two"), 2), solvaneApplicationInfo());
    target.metadata.put(String("Gone"), String("x"));
    target.programs.items[0].setParameter(0, 0.1f);
    target = edited;
    // After assignment the target writes as a copy of the source: program metadata is gone and
    // modified flags are cleared.
    EXPECT_EQ(writeJSON(target), writeJSON(ProgramBank(edited)));
    EXPECT_EQ(writeJSON(target.templateProgram), writeJSON(edited.templateProgram));
    // The bank's metadata is replaced, not merged: "Gone" is dropped and "Bank note" arrives.
    EXPECT_EQ(target.metadata.count, 1);
    EXPECT_TRUE(target.metadata.contains(String("Bank note")));
    EXPECT_EQ(target.defaultProgramIndex, 2);
    EXPECT_FALSE(target.programs.items[1].modified);

    // Self-assignment through a reference must change nothing, so the modified flag and the edited
    // value survive, unlike an ordinary assignment.
    ProgramBank& self = target;
    target.programs.items[2].setParameter(3, 0.9f);
    target = self;
    EXPECT_TRUE(target.programs.items[2].modified);
    EXPECT_EQ(target.programs.items[2].parameters.items[3].value, 0.9f);
}

TEST(ProgramBank, RejectedDocumentsLeaveTheBankAsItWas)
{
    const std::string good = programDocument("A");
    // Each case fails one check in turn: root not an object, name missing or not text, application
    // missing or not an object, its name missing, not text or unequal (the comparison is case
    // sensitive), programs missing or not an array, and no program that reads.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"[ " + good + " ]", "JSON root is not an Object."},
        {"{ \"Application\" : { \"Name\" : \"Solvane\" }, \"Programs\" : [ " + good + " ] }", "Program Bank Name not valid."},
        {"{ \"Name\" : 1, \"Application\" : { \"Name\" : \"Solvane\" }, \"Programs\" : [ " + good + " ] }",
         "Program Bank Name not valid."},
        {"{ \"Name\" : \"B\", \"Programs\" : [ " + good + " ] }", "Application object not present."},
        {"{ \"Name\" : \"B\", \"Application\" : \"Solvane\", \"Programs\" : [ " + good + " ] }", "Application object not present."},
        {"{ \"Name\" : \"B\", \"Application\" : { \"Vendor\" : \"Vorlan\" }, \"Programs\" : [ " + good + " ] }",
         "Application name not valid."},
        {"{ \"Name\" : \"B\", \"Application\" : { \"Name\" : 5 }, \"Programs\" : [ " + good + " ] }", "Application name not valid."},
        {"{ \"Name\" : \"B\", \"Application\" : { \"Name\" : \"solvane\" }, \"Programs\" : [ " + good + " ] }",
         "Application name doesn't match."},
        {"{ \"Name\" : \"B\", \"Application\" : { \"Name\" : \"Kestrin\" }, \"Programs\" : [ " + good + " ] }",
         "Application name doesn't match."},
        {"{ \"Name\" : \"B\", \"Application\" : { \"Name\" : \"Solvane\" } }", "Programs not found."},
        {"{ \"Name\" : \"B\", \"Application\" : { \"Name\" : \"Solvane\" }, \"Programs\" : { } }", "Programs not found."},
        // Nothing usable to select after a restore.
        {bankDocument(""), "No valid program in the bank."},
        {bankDocument("{ \"Parameters\" : [ ] }, 3, { \"Name\" : \"A\" }"), "No valid program in the bank."},
        // Checks run in order: the first failing one decides.
        {"{ \"Name\" : 1, \"Application\" : 2 }", "Program Bank Name not valid."},
        {"{ \"Name\" : \"B\", \"Application\" : { \"Name\" : \"Other\" }, \"Programs\" : 7 }", "Application name doesn't match."},
    };
    // Each case starts from the edited bank and compares its whole written text before and after,
    // plus the members that are never written.
    for (const auto& c : cases)
    {
        ProgramBank bank = editedBank();
        const std::string before = writeJSON(bank);
        const Result result = bank.fromJSON(parseJSON(c.first));
        EXPECT_FALSE(result.ok) << c.first;
        EXPECT_EQ(textOf(result.message), c.second) << c.first;
        EXPECT_EQ(writeJSON(bank), before) << c.first;
        EXPECT_EQ(textOf(bank.name), "Edited");
        EXPECT_EQ(bank.defaultProgramIndex, 2);
        EXPECT_TRUE(bank.programs.items[1].metadata.count == 1) << c.first;
    }
}

TEST(ProgramBank, ProgramsThatDoNotReadAreDroppedAndTheFirstOfANameWins)
{
    ProgramBank bank = defaultBank();
    const Result result = bank.fromJSON(parseJSON(bankDocument(
        "{ \"Parameters\" : [ ] }, "                                                    // no name
        "{ \"Name\" : \"NoList\", \"Parameters\" : { } }, "                              // no list
        "\"Text\", 4, null, "                                                            // no objects
        "{ \"Name\" : null, \"Parameters\" : [ ] }, " +                                  // name not a text
            programDocument("Solo", "{ \"Input Level\" : 0.25 }") + ", " +               // one key only
            programDocument("Twice", "{ \"Input Level\" : 0.75 }") + ", " +              // first of its name
            programDocument("Twice", "{ \"Input Level\" : 0.1 }") + ", " +               // dropped
            programDocument("", "{ \"Input Level\" : 0.2 }") + ", " +                    // no text: equals nothing
            programDocument("", "{ \"Input Level\" : 0.3 }") + ", " + programDocument("Last"),
        ", \"Default Program\" : 4")));
    ASSERT_TRUE(result.ok) << textOf(result.message);
    EXPECT_EQ(textOf(bank.name), "Read");
    // Programs without a name, without a list, or that are not objects are dropped; "Twice" keeps
    // its first version, while two empty names both stay, since an empty name matches no other.
    EXPECT_EQ(programNames(bank), (std::vector<std::string>{"Solo", "Twice", "", "", "Last"}));
    // The default index is read as it stands, here naming the fifth of the five programs kept.
    EXPECT_EQ(bank.defaultProgramIndex, 4);
    EXPECT_EQ(bank.programs.items[1].parameters.items[0].value, 0.75f);
    EXPECT_EQ(bank.programs.items[3].parameters.items[0].value, 0.3f);

    // A program naming only "Input Level" holds the defaults everywhere else.
    const PlugInProgram defaults(String("Default"));
    const Program& solo = bank.programs.items[0];
    EXPECT_EQ(solo.parameters.items[0].value, 0.25f);
    // Keys missing from a program keep the template's defaults, and the parameter names stay in
    // the template's order.
    for (int i = 1; i < defaults.parameters.items.getSize(); ++i)
    {
        EXPECT_EQ(textOf(solo.parameters.items[i].name), textOf(defaults.parameters.items[i].name));
        EXPECT_EQ(solo.parameters.items[i].value, defaults.parameters.items[i].value) << i;
    }
}

TEST(ProgramBank, DefaultProgramIsReadOnlyFromAnInteger)
{
    const std::string three = programDocument("A") + ", " + programDocument("B") + ", " + programDocument("C");
    // Only a JSON integer that fits in 32 bits is read, even one naming no program; reals (2.0,
    // 2e0, the too-large 40000000000), texts, booleans, arrays and a missing member all give 0,
    // not the bank's earlier 2.
    const std::vector<std::pair<std::string, int>> cases{
        {", \"Default Program\" : 2", 2},
        // Kept as read although it names no program: whoever selects from the bank tests it.
        {", \"Default Program\" : 3", 3},
        {", \"Default Program\" : 40", 40},
        {", \"Default Program\" : -1", -1},
        {", \"Default Program\" : 2.0", 0},
        {", \"Default Program\" : \"2\"", 0},
        {", \"Default Program\" : true", 0},
        {", \"Default Program\" : [ 2 ]", 0},
        {", \"Default Program\" : 2e0", 0},
        {", \"Default Program\" : 40000000000", 0}, // beyond 32 bits: read as a real number
        {"", 0},
    };
    for (const auto& c : cases)
    {
        ProgramBank bank = editedBank();
        ASSERT_TRUE(bank.fromJSON(parseJSON(bankDocument(three, c.first))).ok) << c.first;
        EXPECT_EQ(bank.defaultProgramIndex, c.second) << c.first;
    }

    // "Vendor" and "Version" are not read: another version's documents are accepted.
    ProgramBank bank = defaultBank();
    // The vendor and version members are ignored, even with wrong types.
    EXPECT_TRUE(bank.fromJSON(parseJSON("{ \"Name\" : \"N\", \"Application\" : { \"Name\" : \"Solvane\", \"Vendor\" : 3, "
                                        "\"Version\" : \"9.9.9\" }, \"Programs\" : [ " +
                                        programDocument("P") + " ] }"))
                    .ok);
    EXPECT_EQ(programNames(bank), (std::vector<std::string>{"P"}));
}

// Names as the editor's commands look them up: byte for byte, case and all, a null name matching
// none; a name another program has gets the first free number; removal outside the programs is none.
TEST(ProgramBank, NamesLookUpsAndRemoval)
{
    // The bank now holds "Default", "Preset 1" and "Preset 1 2".
    ProgramBank bank = defaultBank();
    Program second(bank.programs.items[0]);
    second.name = "Preset 1";
    bank.programs.add(second);
    second.name = "Preset 1 2";
    bank.programs.add(second);
    EXPECT_TRUE(bank.containsProgramNamed(String("Preset 1")));
    EXPECT_FALSE(bank.containsProgramNamed(String("preset 1")));
    EXPECT_FALSE(bank.containsProgramNamed(String("Preset")));
    EXPECT_FALSE(bank.containsProgramNamed(String()));
    // Its own name is free for a program; another's gets " 2", then " 3" when " 2" is taken too.
    EXPECT_STREQ(bank.uniqueProgramName(1, String("Preset 1")).text->data, "Preset 1");
    EXPECT_STREQ(bank.uniqueProgramName(0, String("Preset 1")).text->data, "Preset 1 3");
    EXPECT_STREQ(bank.uniqueProgramName(0, String("Other")).text->data, "Other");
    // Indices 3 and -1 lie outside 0..2, so both removals do nothing.
    bank.removeProgram(3);
    bank.removeProgram(-1);
    ASSERT_EQ(bank.programs.items.getSize(), 3);
    // Removing index 0 moves the later programs down one place.
    bank.removeProgram(0);
    ASSERT_EQ(bank.programs.items.getSize(), 2);
    EXPECT_STREQ(bank.programs.items[0].name.text->data, "Preset 1");
    EXPECT_STREQ(bank.programs.items[1].name.text->data, "Preset 1 2");
}
