#pragma once

#include <gtest/gtest.h>

#include <string>

#include "application/Program.h"
#include "foundation/JSON.h"
#include "TextOf.h"

// The tree of a JSON text; the text must read.
inline Variant parseJSON(const std::string& text)
{
    Variant tree;
    const Result result = JSON::parse(String(text.c_str()), tree);
    EXPECT_TRUE(result.ok) << textOf(result.message) << " in " << text;
    return tree;
}

// The one-line document an object writes into a new, empty Object.
inline std::string writeJSON(const JSON::Convertible& object)
{
    Variant out = newJSONObject();
    object.toJSON(out);
    return textOf(JSON::toString(out));
}
