// Arbitrary bytes through Solvane's bank and program readers, as a bank file or a chunk would
// bring them. The text is parsed as JSON (a document that breaks off still yields what was
// read before the fault, and chunks are read from that) and handed to a bank and to a program:
// - a rejected document leaves the bank (the program) writing exactly the document it wrote
//   before;
// - an accepted bank has at least one program, unique program names and every value within
//   0..1, and its document (its default program index as read) reads back into a fresh bank
//   that writes the same text; the same for an accepted program.
#include "application/ProgramBank.h"
#include "foundation/JSON.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

String write(const JSON::Convertible& object)
{
    Variant out = newJSONObject();
    object.toJSON(out);
    return JSON::toString(out);
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkValues(const Program& program)
{
    for (int i = 0; i < program.parameters.items.getSize(); ++i)
    {
        const float v = program.parameters.items[i].value;
        check(v >= 0.0f && v <= 1.0f);
    }
    check(!program.modified);
}

// The application's bank after some use: three programs, one edited, and a default program
// other than 0.
ProgramBank usedBank()
{
    ProgramBank bank(String("Default"), PlugInProgram(String("Default")), solvaneApplicationInfo());
    Program bright(bank.templateProgram);
    bright.name = "Bright";
    bright.setParameter(13, 0.8f);
    bank.programs.insertLast(bright);
    Program warm(bank.templateProgram);
    warm.name = "Warm";
    bank.programs.insertLast(warm);
    bank.defaultProgramIndex = 2;
    return bank;
}

// A program with the default keys, one value edited but not stored.
Program editedProgram()
{
    Program program(PlugInProgram(String("Default")));
    program.setParameter(0, 0.3f);
    return program;
}

// Built once: each input starts from a copy.
const ProgramBank& referenceBank()
{
    static const ProgramBank bank = usedBank();
    return bank;
}

const Program& referenceProgram()
{
    static const Program program = editedProgram();
    return program;
}

void readBank(const Variant& tree)
{
    static const String before = write(referenceBank());
    ProgramBank bank(referenceBank());
    if (!bank.fromJSON(tree).ok)
    {
        check(write(bank) == before);
        return;
    }
    const int n = bank.programs.items.getSize();
    check(n > 0);
    for (int i = 0; i < n; ++i)
    {
        checkValues(bank.programs.items[i]);
        for (int j = 0; j < i; ++j)
            check(!(bank.programs.items[i] == bank.programs.items[j]));
    }
    const String written = write(bank);
    Variant again;
    check(JSON::parse(written, again).ok);
    ProgramBank restored(referenceBank());
    check(restored.fromJSON(again).ok);
    check(write(restored) == written);
}

void readProgram(const Variant& tree)
{
    static const String before = write(referenceProgram());
    Program program(referenceProgram());
    program.setParameter(0, 0.3f);
    if (!program.fromJSON(tree).ok)
    {
        check(write(program) == before && program.modified);
        return;
    }
    checkValues(program);
    const String written = write(program);
    Variant again;
    check(JSON::parse(written, again).ok);
    Program restored(referenceProgram());
    check(restored.fromJSON(again).ok);
    check(write(restored) == written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Texts are zero-terminated: the document is the bytes up to the first zero.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Variant tree;
    JSON::parse(String(bytes.c_str()), tree);
    if (tree.isNull())
        return 0;
    readBank(tree);
    readProgram(tree);
    return 0;
}
