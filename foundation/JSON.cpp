/*
 * Reads and writes the system's one-line JSON text. Reading goes through a Reader that walks a
 * zero-terminated UTF-8 buffer: value looks at the first non-blank character and hands over to
 * object, array, string or number. Each step returns an Outcome, which readAt or parse turns into
 * a Result once, at the end. Containers are built in place in the target Variant, and parsed
 * members and elements are moved in by exchanging type and payload instead of copying trees.
 * Writing recurses from writeValue through writeObject and writeArray into one std::string. The
 * Reader's depth counts open containers; the entry points that start just inside a container begin
 * it at 1.
 */
#include "foundation/JSON.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "foundation/ClassicLocale.h"
#include "foundation/Utf8Walk.h"

namespace
{

// Messages of failed Outcomes; each is a string literal, so an Outcome can hold its pointer for as
// long as it exists.
const char* const memberExpected = "Expected object member declaration.";
const char* const endOfInput = "Unexpected end-of-input in object declaration.";
const char* const arrayEndExpected = "Expected end of array character ']'.";
const char* const unexpectedValue = "Unexpected value.";
const char* const stringEndExpected = "Expected end of string character '\"'.";
// Used when a number token runs into the end of input, or into blanks with no ',', ']' or '}'
// anywhere after it.
const char* const numberEndExpected = "Expected end character '\"', ']', '}'.";
const char* const numberNotValid = "Number format not valid.";
const char* const tooDeep = "Maximum nesting depth exceeded.";

// Room for the members of an object being read: most objects of a bank hold a single
// parameter value, and the array grows by its own rule beyond.
const int initialMembers = 1;

// Objects with more members than this find duplicate names through an index.
const int indexedObjectSize = 8;

// Space, or one of tab, line feed, vertical tab, form feed and carriage return ('\t' to '\r'); the
// terminating zero is not blank, so skipping always stops at the end of the text.
bool isBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Builds the Result directly, for failures found before or outside a Reader's step.
Result failure(const char* message)
{
    return Result(String(message), false);
}

// Outcome of a reading step: success, or a failure with its message (null for the empty
// message). Turned into a Result once, when the reading returns.
struct Outcome
{
    bool ok;
    const char* message;
};

// The message stays null because toResult ignores it on success.
const Outcome success = {true, nullptr};

Outcome failed(const char* message)
{
    return Outcome{false, message};
}

// A failure with a null message becomes a failure carrying an empty String, not a null one.
Result toResult(const Outcome& outcome)
{
    if (outcome.ok)
        return Result();
    return Result(outcome.message == nullptr ? String() : String(outcome.message), false);
}

// Exchanges the contents of two Variants without copying.
void exchange(Variant& a, Variant& b)
{
    // Only type and payload are copied, so afterwards each Variant holds what the other held, and
    // no copy or destruction of a value takes place here.
    const Variant::Type type = a.type;
    const Variant::Payload payload = a.payload;
    a.type = b.type;
    a.payload = b.payload;
    b.type = type;
    b.payload = payload;
}

void makeEmptyObject(Variant& target)
{
    // An existing member array is reused and emptied, so reading into a Variant that already holds
    // an object keeps its allocation.
    if (target.type == Variant::Type::Object)
    {
        target.payload.objectValue->setSize(0);
        return;
    }
    // The new array goes into target; target's old content ends up in fresh and leaves with it
    // when the function returns.
    Variant fresh;
    fresh.type = Variant::Type::Object;
    fresh.payload.objectValue = new Array<NamedVariant>(initialMembers);
    exchange(target, fresh);
}

void makeEmptyArray(Variant& target)
{
    // Same reuse as for objects: an existing element array is emptied rather than replaced.
    if (target.type == Variant::Type::Array)
    {
        target.payload.arrayValue->setSize(0);
        return;
    }
    Variant fresh;
    fresh.type = Variant::Type::Array;
    fresh.payload.arrayValue = new Array<Variant>();
    exchange(target, fresh);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Any character that is not a hex digit, the terminating zero included, gives -1.
    return -1;
}

// The code point of the four hex digits at q (q + 4 <= end), or -1.
long hex4(const char* q, const char* end)
{
    // The length check keeps the four reads inside [q, end); a zero byte also stops the loop
    // because it is no hex digit.
    if (end - q < 4)
        return -1;
    long value = 0;
    for (int k = 0; k < 4; ++k)
    {
        const int digit = hexValue(q[k]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

void appendCodePoint(std::string& out, uint32_t c)
{
    char bytes[4];
    out.append(bytes, static_cast<size_t>(Utf8Walk::encode(c, bytes)));
}

// The text of a quoted string found between begin and end, with its escape sequences
// resolved: exactly those the writer makes, \" \\ and \uXXXX (a surrogate pair as one
// code point). Any other backslash is an ordinary character, as it always was in stored
// documents.
String unescape(const char* begin, const char* end)
{
    std::string out;
    out.reserve(static_cast<size_t>(end - begin));
    const char* q = begin;
    while (q < end)
    {
        // Ordinary characters, and a backslash that is the last character before end, are copied
        // as they are.
        if (*q != '\\' || q + 1 >= end)
        {
            out += *q++;
            continue;
        }
        const char e = q[1];
        if (e == '"' || e == '\\')
        {
            out += e;
            q += 2;
            continue;
        }
        if (e == 'u')
        {
            long c = hex4(q + 2, end);
            if (c > 0)
            {
                q += 6;
                if (c >= 0xD800 && c <= 0xDBFF && end - q >= 6 && q[0] == '\\' && q[1] == 'u')
                {
                    const long low = hex4(q + 2, end);
                    if (low >= 0xDC00 && low <= 0xDFFF)
                    {
                        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                        q += 6;
                    }
                }
                appendCodePoint(out, static_cast<uint32_t>(c));
                continue;
            }
        }
        out += *q++;
    }
    return String(out.c_str());
}

// Writes text between double quotes as \" for a quote, \\ for a backslash and \u00XX for
// a control character, so that every text reads back unchanged, also through a file
// stream that turns line feeds into CR LF.
void writeQuoted(const char* text, std::string& out)
{
    static const char digits[] = "0123456789abcdef";
    out += '"';
    for (const char* q = text; *q != 0; ++q)
    {
        const unsigned char c = static_cast<unsigned char>(*q);
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += static_cast<char>(c);
        }
        else if (c < 0x20)
        {
            out += "\\u00";
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        else
        {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

void appendNumber(CharPointer<EncodingUTF8>* buffer, std::string& out)
{
    const String text(buffer);
    out += text.text->data;
}

void writeValue(const Variant& value, std::string& out);

void writeObject(const Variant& object, std::string& out)
{
    out += "{ ";
    bool first = true;
    const Array<NamedVariant>& members = *object.payload.objectValue;
    for (int i = 0; i < members.getSize(); ++i)
    {
        const NamedVariant& member = members[i];
        // A member without a name cannot be read back: leave it out.
        if (member.name.isNull() || member.name.length == 0)
            continue;
        // first, rather than i > 0, decides the separator, because skipped members leave gaps in
        // the indexes.
        if (!first)
            out += ", ";
        first = false;
        writeQuoted(member.name.text->data, out);
        out += " : ";
        writeValue(member.value, out);
    }
    out += " }";
}

void writeArray(const Variant& array, std::string& out)
{
    out += "[ ";
    const Array<Variant>& elements = *array.payload.arrayValue;
    for (int i = 0; i < elements.getSize(); ++i)
    {
        if (i > 0)
            out += ", ";
        writeValue(elements[i], out);
    }
    out += " ]";
}

void writeValue(const Variant& value, std::string& out)
{
    switch (value.type)
    {
    case Variant::Type::Bool:
        out += value.payload.boolValue ? "true" : "false";
        break;
    case Variant::Type::Int:
        appendNumber(CharPointer<EncodingUTF8>::fromInteger(value.payload.intValue, "%i"), out);
        break;
    case Variant::Type::Double:
        // nan and inf are no JSON numbers: such a value is written as null.
        if (std::isfinite(value.payload.doubleValue))
            appendNumber(CharPointer<EncodingUTF8>::fromDouble(value.payload.doubleValue, "%f"), out);
        else
            out += "null";
        break;
    case Variant::Type::String:
        // A null String is written as null, while an empty one becomes "".
        if (value.payload.stringValue->isNull())
            out += "null";
        else
            writeQuoted(value.payload.stringValue->text->data, out);
        break;
    case Variant::Type::Object:
        writeObject(value, out);
        break;
    case Variant::Type::Array:
        writeArray(value, out);
        break;
    // Any other type is written as null.
    default:
        out += "null";
        break;
    }
}

// Conversion of a validated number token.
double tokenToDouble(const char* token)
{
    // While the scope lives, strtod converts in the "C" locale, so '.' is the decimal point
    // whatever the process locale is.
    ClassicLocale::Scope scope;
    return strtod(token, nullptr);
}

// The integer value of a validated token without '.', 'e' or 'E'; false when it lies
// outside the signed 32-bit range.
bool tokenToInt(const char* begin, const char* end, int32_t& result)
{
    // A bare sign with no digits gives 0; a leading '+' is accepted.
    const char* q = begin;
    const bool negative = *q == '-';
    if (*q == '+' || *q == '-')
        ++q;
    // The negative limit is one larger so that "-2147483648" reaches INT32_MIN: value equals
    // 2147483648, which is not above the limit.
    const int64_t limit = negative ? 2147483648LL : 2147483647LL;
    int64_t value = 0;
    for (; q < end; ++q)
    {
        // The check after each digit keeps value at most limit * 10 + 9, far inside int64_t, so
        // the loop cannot overflow.
        value = value * 10 + (*q - '0');
        if (value > limit)
            return false;
    }
    result = static_cast<int32_t>(negative ? -value : value);
    return true;
}

// Whether [begin, end) is a whole number token; isInteger tells whether it has none of
// '.', 'e', 'E'.
bool isNumberToken(const char* begin, const char* end, bool& isInteger)
{
    // Accepts forms such as "+1", "007", ".5", "5." and "-1.5e3"; rejects "." (no digits), "1e"
    // (empty exponent) and "12a" (characters left over).
    const char* q = begin;
    if (q < end && (*q == '+' || *q == '-'))
        ++q;
    const char* digits = q;
    while (q < end && isDigit(*q))
        ++q;
    bool hasDigits = q > digits;
    bool hasPoint = false;
    if (q < end && *q == '.')
    {
        hasPoint = true;
        const char* fraction = ++q;
        while (q < end && isDigit(*q))
            ++q;
        hasDigits = hasDigits || q > fraction;
    }
    if (!hasDigits)
        return false;
    bool hasExponent = false;
    if (q < end && (*q == 'e' || *q == 'E'))
    {
        hasExponent = true;
        ++q;
        if (q < end && (*q == '+' || *q == '-'))
            ++q;
        const char* exponent = q;
        while (q < end && isDigit(*q))
            ++q;
        if (q == exponent)
            return false;
    }
    // isInteger is set before the final test, so it is also written when the token is refused.
    isInteger = !hasPoint && !hasExponent;
    return q == end;
}

// One reading pass over a zero-terminated text. Every step looks only at the text from
// the current position up to what the token needs, so reading is linear in the size of
// the document; nesting is bounded by JSON::maxDepth.
class Reader
{
public:
    // Current reading position; it never passes the terminating zero.
    const char* p;
    // Containers open around the current position, compared against JSON::maxDepth.
    int depth;

    Reader(const char* position, int openContainers) : p(position), depth(openContainers) {}

    void skipBlanks()
    {
        while (isBlank(*p))
            ++p;
    }

    // Finds the closing quote of a string whose text starts at p; false when there is
    // none. codePoints counts the code points before it; escaped tells whether a
    // backslash occurs.
    bool findClosingQuote(const char*& closing, long& codePoints, bool& escaped) const
    {
        const char* q = p;
        codePoints = 0;
        escaped = false;
        while (*q != 0)
        {
            if (*q == '"')
            {
                closing = q;
                return true;
            }
            if (*q == '\\')
            {
                escaped = true;
                if (q[1] == '"' || q[1] == '\\')
                {
                    q += 2;
                    // Each pair counts as two code points, the two characters it occupies in the
                    // raw text.
                    codePoints += 2;
                    continue;
                }
            }
            q = Utf8Walk::next(q);
            ++codePoints;
        }
        return false;
    }

    // The quoted text starting at p; moves past the closing quote.
    bool readQuoted(String& text)
    {
        const char* closing = nullptr;
        long codePoints = 0;
        bool escaped = false;
        if (!findClosingQuote(closing, codePoints, escaped))
            return false;
        // Text without backslashes is taken from the buffer by its code point count; otherwise
        // unescape resolves the bytes up to the closing quote.
        text = escaped ? unescape(p, closing) : String(p, 0, codePoints);
        p = closing + 1;
        return true;
    }

    Outcome value(Variant& target)
    {
        skipBlanks();
        const char c = *p;
        switch (c)
        {
        case '{':
        case '[':
        {
            // The test comes before entering the container: reading from depth 0, 256 nested
            // containers are accepted and the 257th opening fails with tooDeep.
            if (depth >= JSON::maxDepth)
            {
                target = Variant::null;
                return failed(tooDeep);
            }
            ++p;
            ++depth;
            const Outcome result = c == '{' ? object(target) : array(target);
            --depth;
            return result;
        }
        case '"':
            ++p;
            return string(target);
        case '+':
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            return number(target);
        // Only the first letter decides the value. The position moves past the word only when the
        // whole word is present; otherwise it stays on the letter, which the caller's separator
        // check then meets.
        case 't':
            if (p[1] == 'r' && p[2] == 'u' && p[3] == 'e')
                p += 4;
            target = true;
            return success;
        case 'f':
            if (p[1] == 'a' && p[2] == 'l' && p[3] == 's' && p[4] == 'e')
                p += 5;
            target = false;
            return success;
        case 'n':
            if (p[1] == 'u' && p[2] == 'l' && p[3] == 'l')
                p += 4;
            target = Variant::null;
            return success;
        default:
            target = Variant::null;
            return failed(unexpectedValue);
        }
    }

    Outcome object(Variant& target)
    {
        makeEmptyObject(target);
        // Filled by store only once the object reaches indexedObjectSize members.
        std::unordered_map<std::string, int> index;
        for (;;)
        {
            skipBlanks();
            // End of input inside an object fails with the empty message.
            if (*p == 0)
            {
                target = Variant::null;
                return failed(nullptr);
            }
            if (*p == '}')
            {
                ++p;
                return success;
            }
            if (*p != '"')
            {
                target = Variant::null;
                return failed(memberExpected);
            }
            ++p;
            String name;
            if (!readQuoted(name))
            {
                target = Variant::null;
                return failed(nullptr);
            }
            // An empty name is refused, matching the writer, which leaves such members out.
            if (name.length == 0)
            {
                target = Variant::null;
                return failed(memberExpected);
            }
            skipBlanks();
            // The value begins after the next ':' in the text, wherever it lies.
            const char* colon = strchr(p, ':');
            if (colon == nullptr)
            {
                target = Variant::null;
                return failed(nullptr);
            }
            p = colon + 1;
            Variant member;
            const Outcome result = value(member);
            // A failure inside the value is passed up as it is; the object keeps the members
            // stored so far.
            if (!result.ok)
                return result;
            store(*target.payload.objectValue, index, name, member);
            skipBlanks();
            if (*p == ',')
            {
                ++p;
                continue;
            }
            if (*p == '}')
            {
                ++p;
                return success;
            }
            target = Variant::null;
            return failed(memberExpected);
        }
    }

    // Appends a member, or replaces the value of an earlier member of the same name in its
    // place.
    static void store(Array<NamedVariant>& members, std::unordered_map<std::string, int>& index, const String& name, Variant& member)
    {
        // Below indexedObjectSize members a linear scan finds the name. From then on the index is
        // built once from every stored member and afterwards looked up. With 8 members stored, the
        // ninth name fills the index with those 8 and is then looked up in it.
        int found = -1;
        if (members.getSize() < indexedObjectSize)
        {
            for (int i = 0; i < members.getSize() && found < 0; ++i)
                if (members[i].name.text->equals(*name.text))
                    found = i;
        }
        else
        {
            if (index.empty())
                for (int i = 0; i < members.getSize(); ++i)
                    index.emplace(members[i].name.text->data, i);
            const auto it = index.find(name.text->data);
            if (it != index.end())
                found = it->second;
            else
                index.emplace(name.text->data, members.getSize());
        }
        if (found < 0)
        {
            members.insertLast(NamedVariant(name, Variant::null));
            found = members.getSize() - 1;
        }
        // The parsed value moves into the member; the value it replaces ends up in member and is
        // released with it.
        exchange(members[found].value, member);
    }

    Outcome array(Variant& target)
    {
        makeEmptyArray(target);
        for (;;)
        {
            skipBlanks();
            // Unlike an object, an array that runs into the end of input fails with the endOfInput
            // message.
            if (*p == 0)
            {
                target = Variant::null;
                return failed(endOfInput);
            }
            if (*p == ']')
            {
                ++p;
                return success;
            }
            Variant element;
            const Outcome result = value(element);
            if (!result.ok)
                return result;
            Array<Variant>& elements = *target.payload.arrayValue;
            // A null placeholder is appended and then exchanged with the element, so the element's
            // tree is never copied.
            elements.add(Variant::null);
            exchange(elements[elements.getSize() - 1], element);
            skipBlanks();
            if (*p == ',')
            {
                ++p;
                continue;
            }
            if (*p == ']')
            {
                ++p;
                return success;
            }
            target = Variant::null;
            return failed(arrayEndExpected);
        }
    }

    Outcome string(Variant& target)
    {
        String text;
        if (!readQuoted(text))
        {
            target = Variant::null;
            return failed(stringEndExpected);
        }
        target = text;
        return success;
    }

    Outcome number(Variant& target)
    {
        const char* end = p;
        // The token ends at the terminator, a blank, ',', ']' or '}'.
        while (*end != 0 && *end != ',' && *end != ']' && *end != '}' && !isBlank(*end))
            ++end;
        // "12 ]" passes because ']' follows later, while a lone "12" at the end of input fails.
        if ((*end == 0 || isBlank(*end)) && strpbrk(end, ",]}") == nullptr)
        {
            target = Variant::null;
            return failed(numberEndExpected);
        }
        bool isInteger = false;
        if (!isNumberToken(p, end, isInteger))
        {
            target = Variant::null;
            return failed(numberNotValid);
        }
        int32_t integer = 0;
        // "3000000000" is an integer token outside 32 bits, so tokenToInt fails and the value
        // becomes a Double; "-2147483648" stays an Int.
        if (isInteger && tokenToInt(p, end, integer))
        {
            target = integer;
        }
        else
        {
            // Reals, and integers beyond 32 bits, become Doubles.
            const std::string token(p, end);
            // The copy limits the conversion to the validated characters.
            target = tokenToDouble(token.c_str());
        }
        p = end;
        return success;
    }
};

template <typename Step>
Result readAt(CharPointer<EncodingUTF8>& position, int openContainers, Step step)
{
    // A null position fails without moving.
    if (position.data == nullptr)
        return failure(unexpectedValue);
    Reader reader(position.data, openContainers);
    const Outcome outcome = step(reader);
    // The caller's position is moved to where reading stopped, after a failure as well.
    position.data = const_cast<char*>(reader.p);
    return toResult(outcome);
}

} // namespace

namespace JSON
{

Result parse(const String& text, Variant& result)
{
    if (text.isNull() || text.text->data == nullptr)
    {
        result = Variant::null;
        return Result();
    }
    Reader reader(text.text->data, 0);
    reader.skipBlanks();
    const char c = *reader.p;
    if (c == 0)
    {
        result = Variant::null;
        return Result();
    }
    // Checked before reading, so a bare number, string or literal at top level is refused and
    // result is left untouched.
    if (c != '{' && c != '[')
        return failure("Not a valid JSON root.");
    return toResult(reader.value(result));
}

String toString(const Variant& value)
{
    std::string out;
    writeValue(value, out);
    return String(out.c_str());
}

Result parseObject(CharPointer<EncodingUTF8>& position, Variant& target)
{
    // The depth starts at 1 for the container whose opening character the caller has already
    // consumed.
    return readAt(position, 1, [&](Reader& r) { return r.object(target); });
}

Result parseArray(CharPointer<EncodingUTF8>& position, Variant& target)
{
    return readAt(position, 1, [&](Reader& r) { return r.array(target); });
}

Result parseValue(CharPointer<EncodingUTF8>& position, Variant& target)
{
    return readAt(position, 0, [&](Reader& r) { return r.value(target); });
}

Result parseString(CharPointer<EncodingUTF8>& position, Variant& target)
{
    return readAt(position, 0, [&](Reader& r) { return r.string(target); });
}

Result parseNumber(CharPointer<EncodingUTF8>& position, Variant& target)
{
    return readAt(position, 0, [&](Reader& r) { return r.number(target); });
}

double parseDouble(const String& token)
{
    // A null token gives 0.0.
    if (token.isNull() || token.text->data == nullptr)
        return 0.0;
    return tokenToDouble(token.text->data);
}

int parseInteger(const String& token)
{
    if (token.isNull() || token.text->data == nullptr)
        return 0;
    const char* begin = token.text->data;
    const char* end = begin + token.text->byteCount(false);
    int32_t value = 0;
    if (tokenToInt(begin, end, value))
        return value;
    // An out-of-range token saturates by its sign: "-99999999999" gives INT32_MIN and
    // "99999999999" gives INT32_MAX.
    return *begin == '-' ? INT32_MIN : INT32_MAX;
}

String objectToString(const Variant& object)
{
    // Same text as toString, for any kind of value.
    return toString(object);
}

String arrayToString(const Variant& array)
{
    return toString(array);
}

} // namespace JSON
