#pragma once

#include <string>

#include "foundation/JSON.h"

// The JSON text of a program bank of programs x values, laid out the way the application
// writes banks: name, application record, programs with their parameter objects, default
// program. Shared by the reader's tests and benchmark.
inline String bankDocument(int programs, int values)
{
    Variant bank = Array<NamedVariant>();
    bank.setMember(String("Name"), Variant(String("Default")));
    Variant application = Array<NamedVariant>();
    application.setMember(String("Name"), Variant(String("Solvane")));
    application.setMember(String("Vendor"), Variant(String("Vendor")));
    application.setMember(String("Version"), Variant(String("1.0.2")));
    bank.setMember(String("Application"), application);
    Array<Variant> list;
    for (int p = 0; p < programs; ++p)
    {
        Variant program = Array<NamedVariant>();
        program.setMember(String("Name"), Variant(String(("Program " + std::to_string(p)).c_str())));
        Array<Variant> parameters;
        for (int i = 0; i < values; ++i)
        {
            Variant record = Array<NamedVariant>();
            record.setMember(String(("Parameter " + std::to_string(i)).c_str()), Variant((i % 7) / 7.0));
            parameters.add(record);
        }
        program.setMember(String("Parameters"), Variant(parameters));
        list.add(program);
    }
    bank.setMember(String("Programs"), Variant(list));
    bank.setMember(String("Default Program"), Variant(0));
    return JSON::toString(bank);
}
