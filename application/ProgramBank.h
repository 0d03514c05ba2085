#pragma once

// The application's programs with a copy of the product record, written to and read from
// one JSON document (the same in bank files and bank chunks):
//
//   { "Name" : <bank name>,
//     "Application" : { "Name" : <product>, "Vendor" : <vendor>, "Version" : "1.0.2" },
//     "Programs" : [ <program object>, ... ],
//     "Default Program" : <index of the program to select after a restore> }
//
// A document is accepted only when it names the same product. The bank takes no lock; the
// application, the wrapper and the editor use it on the host's user-interface thread.

#include "application/ApplicationInfo.h"
#include "application/Program.h"
#include "foundation/Set.h"

class ProgramBank : public MetadataExtension<String, String>, public JSON::Convertible
{
public:
    // One program, a copy of defaultProgram, which is also the template of every program read
    // from a document; default program 0.
    ProgramBank(const String& name, const Program& defaultProgram, const ApplicationInfo& info);
    // Copies everything; the programs are copied as programs are (no metadata, not modified).
    ProgramBank(const ProgramBank& other);
    // As the copy, into an existing bank (nothing happens on self-assignment).
    ProgramBank& operator=(const ProgramBank& other);
    ~ProgramBank() override {}

    // Reads a bank document. These checks, in order, reject it and leave the bank unchanged:
    // "JSON root is not an Object.", "Program Bank Name not valid.", "Application object not
    // present.", "Application name not valid.", "Application name doesn't match.", "Programs
    // not found.", then, once the programs are read, "No valid program in the bank.". Program
    // elements that do not read are dropped, and so is a program whose name an earlier one has.
    // "Default Program" is stored as read, also when it names no program (whoever selects from
    // the bank tests it); one that is not an integer counts as 0. The template and the product
    // record never change.
    Result fromJSON(const Variant& in) override;
    // Writes "Name", "Application", "Programs" and "Default Program" into out, which holds an
    // Object; never the bank's metadata or the template.
    void toJSON(Variant& out) const override;

    // True when some program's name equals name byte for byte (a null name matches none).
    bool containsProgramNamed(const String& name) const;
    // The program at index leaves the bank (the ones behind it move up) and is destroyed; an index
    // outside the programs changes nothing.
    void removeProgram(int index);
    // A name for program index that no other program has: name itself, or name with " 2", " 3",
    // ... added (a document naming two programs alike keeps only the first).
    String uniqueProgramName(int index, const String& name) const;

    String name;
    // The programs in order; names are unique.
    Set<Program> programs;
    // The starting point of every program read from a document.
    Program templateProgram;
    // The program to select after the bank is restored, as the document gave it: it may lie
    // outside the programs.
    int32_t defaultProgramIndex;
    ApplicationInfo applicationInfo;
};

// The default program: the 25 program keys in parameter order with their default values.
class PlugInProgram : public Program
{
public:
    explicit PlugInProgram(const String& name);
    ~PlugInProgram() override {}
};
