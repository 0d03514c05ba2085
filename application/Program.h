#pragma once

// A program: one named set of normalised parameter values for the whole plug-in, record i
// holding the value of the application's parameter i. Programs are values: the bank holds
// them by value and copies share the texts of names. A program tracks whether a value was set
// since it was last stored, reverted or read, and writes and reads its JSON object:
//
//   { "Name" : <name>, "Parameters" : [ { <key> : <value> }, ... ], "Metadata" : { ... } }
//
// with "Metadata" written only when there is metadata, and never read.
//
// Programs take no lock; the application and the wrapper use them on the host's
// user-interface thread.

#include "application/MetadataExtension.h"
#include "dsp/AudioComponents.h"
#include "foundation/JSON.h"

class Program : public ParametricComponent, public MetadataExtension<String, String>, public JSON::Convertible
{
public:
    // numParameters records "Parameter 0", "Parameter 1", ..., each 0.5; no metadata; not
    // modified. A program of no parameters serves as a search key (programs compare by name).
    Program(const String& name, int numParameters);
    // Copies the name and the records; the copy has no metadata and is not modified.
    Program(const Program& other);
    // Takes the other's records and name and clears modified; the metadata stays as it was.
    Program& operator=(const Program& other);
    ~Program() override {}

    // Sets record index and marks the program modified; an index outside the records changes
    // nothing.
    void setParameter(int index, float value) override;
    // Sets every record of that name, then marks the program modified (also when none matched).
    void setParameter(const String& name, float value) override;
    // Restores the stored values (applying each through setParameter(int, float) when apply is
    // set), then clears modified.
    void revert(bool apply) override;
    // Stores the current values and clears modified.
    void store() override;

    // Reads a program object: "JSON root is not an Object.", "Program Name not valid." or
    // "Parameters array not valid." leave the program unchanged. Otherwise the program takes
    // the name and, for each element { key : number } whose key names a record, that record's
    // value and stored value, limited to 0..1; anything else is skipped. Clears modified.
    Result fromJSON(const Variant& in) override;
    // Writes "Name", "Parameters" (current values, not stored ones) and, when there is
    // metadata, "Metadata" into out, which holds an Object.
    void toJSON(Variant& out) const override;

    // Programs are equal when their names are equal; a name without text equals nothing.
    bool operator==(const Program& other) const;

    String name;
    bool modified;
};

// A new, empty Object value with room for capacity members.
Variant newJSONObject(int capacity = 16);

// Sets member name of object to value (replacing the value of a member of that name where it
// stands, or appending the member) and returns the member's value, so that a large value can
// be filled in place instead of being copied in whole; null when object is not an Object.
Variant* setJSONMember(Variant& object, const String& name, const Variant& value);
