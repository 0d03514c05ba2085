#pragma once

#include "foundation/Result.h"
#include "foundation/String.h"
#include "foundation/Variant.h"

// The JSON text of the system: one line, "{ " and " }" around objects, "[ " and " ]"
// around arrays, " : " after member names, ", " between members and elements; numbers as
// CharPointer's number texts. Strings are written with \" for a quote, \\ for a backslash
// and \u00XX for a control character, and read back with those sequences resolved; any
// other backslash is an ordinary character. Nesting deeper than maxDepth containers is
// refused.
namespace JSON
{

// Deepest nesting of objects and arrays that the reader accepts.
const int maxDepth = 256;

// An object that writes its state into a tree and restores it from one.
class Convertible
{
public:
    // Adds the object's members to out, which holds an empty Object.
    virtual void toJSON(Variant& out) const = 0;
    // Restores the object's state from in.
    virtual Result fromJSON(const Variant& in) = 0;

protected:
    ~Convertible() = default;
};

// Reads a whole document (its root is an object or an array) into result. An empty,
// blank or null text gives a null result and "OK"; text after the root is not looked at.
Result parse(const String& text, Variant& result);

// The one-line text of any value. Doubles that are not finite are written as null, and
// members whose name is null or empty are left out, so that every text written reads
// back.
String toString(const Variant& value);

// The reading steps; each takes the reading position by reference and advances it.
// Position just after the opening brace.
Result parseObject(CharPointer<EncodingUTF8>& position, Variant& target);
// Position just after the opening bracket.
Result parseArray(CharPointer<EncodingUTF8>& position, Variant& target);
// One value of any kind (blanks before it are skipped).
Result parseValue(CharPointer<EncodingUTF8>& position, Variant& target);
// Position just after the opening quote.
Result parseString(CharPointer<EncodingUTF8>& position, Variant& target);
// Position on the sign or first character of the number. Integer tokens beyond 32 bits
// read as Doubles.
Result parseNumber(CharPointer<EncodingUTF8>& position, Variant& target);

// The value of a valid number token, in the "C" locale.
double parseDouble(const String& token);
// The value of a valid integer token, saturated to the 32-bit range.
int parseInteger(const String& token);

// Writers of Objects and Arrays (a value of another kind is written as toString does).
String objectToString(const Variant& object);
String arrayToString(const Variant& array);

} // namespace JSON
