#include <algorithm>
#include <functional>
#include <climits>
#include <cstring>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "BankDocument.h"
#include "CommaLocale.h"
#include "TestSupport.h"
#include "VariantBuilders.h"
#include "foundation/JSON.h"
#include "tests/support/AllocationCounter.h"

namespace
{

struct Parsed
{
    Result result;
    Variant value;
};

Parsed parseText(const std::string& text, const Variant& initial = Variant())
{
    Parsed p;
    p.value = initial;
    p.result = JSON::parse(String(text.c_str()), p.value);
    return p;
}

std::string written(const Variant& v)
{
    return bytesOf(JSON::toString(v));
}

// Tree equality that also treats two Nulls as equal, for round trips.
bool sameTree(const Variant& a, const Variant& b)
{
    if (a.type != b.type)
        return false;
    switch (a.type)
    {
    case Variant::Type::Null:
        return true;
    case Variant::Type::Object:
    {
        const Array<NamedVariant>& x = *a.payload.objectValue;
        const Array<NamedVariant>& y = *b.payload.objectValue;
        if (x.getSize() != y.getSize())
            return false;
        for (int i = 0; i < x.getSize(); ++i)
            if (!(x[i].name == y[i].name) || !sameTree(x[i].value, y[i].value))
                return false;
        return true;
    }
    case Variant::Type::Array:
    {
        const Array<Variant>& x = *a.payload.arrayValue;
        const Array<Variant>& y = *b.payload.arrayValue;
        if (x.getSize() != y.getSize())
            return false;
        for (int i = 0; i < x.getSize(); ++i)
            if (!sameTree(x[i], y[i]))
                return false;
        return true;
    }
    default:
        return a == b;
    }
}

// A short description of a tree, for messages.
std::string describe(const Variant& v)
{
    return written(v);
}

} // namespace

// The reading table: whole input texts and their outcomes.
TEST(JSON, ReadingTable)
{
    struct Case
    {
        const char* input;
        const char* message; // null: the empty message (the null String)
        bool ok;
        const char* value;   // the tree afterwards, as written, or "unchanged"
    };
    const Case cases[] = {
        {"", "OK", true, "null"},
        {" \t\r\n\v\f", "OK", true, "null"},
        {"  {}", "OK", true, "{  }"},
        {"{}x", "OK", true, "{  }"},
        {"[] [1", "OK", true, "[  ]"},
        {"3", "Not a valid JSON root.", false, "unchanged"},
        {"\"s\"", "Not a valid JSON root.", false, "unchanged"},
        {"\xC2\xA0{}", "Not a valid JSON root.", false, "unchanged"},
        {"{", nullptr, false, "null"},
        {"[", "Unexpected end-of-input in object declaration.", false, "null"},
        {"[1,]", "OK", true, "[ 1 ]"},
        {"{\"a\":1,}", "OK", true, "{ \"a\" : 1 }"},
        {"[,1]", "Unexpected value.", false, "[  ]"},
        {"{\"a\":1,\"a\":2}", "OK", true, "{ \"a\" : 2 }"},
        {"{\"a\":1,\"b\":2,\"a\":3}", "OK", true, "{ \"a\" : 3, \"b\" : 2 }"},
        {"{\"\":1}", "Expected object member declaration.", false, "null"},
        {"{\"a\" junk : 1}", "OK", true, "{ \"a\" : 1 }"},
        {"{a:1}", "Expected object member declaration.", false, "null"},
        {"{\"a", nullptr, false, "null"},
        {"{\"a\" 1}", nullptr, false, "null"},
        {"{\"a\":1 \"b\":2}", "Expected object member declaration.", false, "null"},
        {"[tru]", "Expected end of array character ']'.", false, "null"},
        {"[true,false,null]", "OK", true, "[ true, false, null ]"},
        {"[True]", "Unexpected value.", false, "[  ]"},
        {"{\"a\":nul}", "Expected object member declaration.", false, "null"},
        {"[1 2]", "Expected end of array character ']'.", false, "null"},
        {"[1x]", "Number format not valid.", false, "[  ]"},
        {"[1", "Expected end character '\"', ']', '}'.", false, "[  ]"},
        {"[1 ", "Expected end character '\"', ']', '}'.", false, "[  ]"},
        {"[-.5, +7, 007, 1e3, 2E-1, -0, 1.]", "OK", true, "[ -0.500000, 7, 7, 1000.000000, 0.200000, 0, 1.000000 ]"},
        {"[.]", "Unexpected value.", false, "[  ]"},
        {"[1e]", "Number format not valid.", false, "[  ]"},
        {"[0x10]", "Number format not valid.", false, "[  ]"},
        {"[inf]", "Unexpected value.", false, "[  ]"},
        {"[-nan]", "Number format not valid.", false, "[  ]"},
        {"[1,000]", "OK", true, "[ 1, 0 ]"},
        {"[\"abc]", "Expected end of string character '\"'.", false, "[  ]"},
        {"{\"a\":[1,{\"b\":x}]}", "Unexpected value.", false, "{  }"},
        {"{\"a\":1,\"b\":[1,{\"c\":x}]}", "Unexpected value.", false, "{ \"a\" : 1 }"},
        {"[1,[2,[3,x]]]", "Unexpected value.", false, "[ 1 ]"},
        {"[\"a\nb\"]", "OK", true, "[ \"a\\u000ab\" ]"},
        {"[\"\"]", "OK", true, "[ \"\" ]"},
    };
    const Variant initial(String("initial"));
    for (const Case& c : cases)
    {
        const Parsed p = parseText(c.input, initial);
        EXPECT_EQ(c.ok, p.result.ok) << c.input;
        if (c.message == nullptr)
        {
            EXPECT_TRUE(p.result.message.isNull()) << c.input;
        }
        else
        {
            EXPECT_EQ(c.message, bytesOf(p.result.message)) << c.input;
        }
        if (std::string(c.value) == "unchanged")
        {
            EXPECT_TRUE(p.value == initial) << c.input;
        }
        else
        {
            EXPECT_EQ(c.value, written(p.value)) << c.input;
        }
    }
}

TEST(JSON, ReadValuesAndKinds)
{
    const Parsed p = parseText("[-.5, +7, 007, 1e3, 2E-1, 1, 1.0, 1e0, 1E0, -0, \"\", true]");
    ASSERT_TRUE(p.result.ok);
    const Array<Variant>& a = *p.value.payload.arrayValue;
    const Variant::Type D = Variant::Type::Double, I = Variant::Type::Int;
    const Variant::Type kinds[] = {D, I, I, D, D, I, D, D, D, I, Variant::Type::String, Variant::Type::Bool};
    const double values[] = {-0.5, 7, 7, 1000, 0.2, 1, 1, 1, 1, 0};
    ASSERT_EQ(12, a.getSize());
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ(kinds[i], a[i].type) << i;
        if (i < 10)
        {
            EXPECT_EQ(values[i], a[i].type == D ? a[i].payload.doubleValue : a[i].payload.intValue) << i;
        }
    }
    EXPECT_FALSE(a[10].payload.stringValue->isNull());
    EXPECT_EQ(0, a[10].payload.stringValue->length);

    // The literals are read even when the letters run on; the container then fails there.
    const Parsed t = parseText("[t]");
    EXPECT_EQ("Expected end of array character ']'.", bytesOf(t.result.message));

    // Text inside strings and names comes through byte for byte: UTF-8, control
    // characters, a lone backslash before an ordinary character.
    const Parsed s = parseText("{\"n\xC3\xA9\\q\":\"\x01\t\xF0\x9F\x98\x80 C:\\dir\\file\"}");
    ASSERT_TRUE(s.result.ok) << bytesOf(s.result.message);
    const NamedVariant& m = (*s.value.payload.objectValue)[0];
    EXPECT_EQ("n\xC3\xA9\\q", bytesOf(m.name));
    EXPECT_EQ("\x01\t\xF0\x9F\x98\x80 C:\\dir\\file", bytesOf(*m.value.payload.stringValue));
}

// Integers beyond 32 bits read without overflow, as the nearest Double.
TEST(JSON, IntegersBeyondThirtyTwoBits)
{
    const Parsed p = parseText("[2147483647, -2147483648, 2147483648, -2147483649, 9223372036854775808, "
                               "-99999999999999999999999, 00000000000000000000001]");
    ASSERT_TRUE(p.result.ok);
    const Array<Variant>& a = *p.value.payload.arrayValue;
    EXPECT_EQ(Variant::Type::Int, a[0].type);
    EXPECT_EQ(INT_MAX, a[0].payload.intValue);
    EXPECT_EQ(Variant::Type::Int, a[1].type);
    EXPECT_EQ(INT_MIN, a[1].payload.intValue);
    EXPECT_EQ(Variant::Type::Double, a[2].type);
    EXPECT_EQ(2147483648.0, a[2].payload.doubleValue);
    EXPECT_EQ(-2147483649.0, a[3].payload.doubleValue);
    EXPECT_EQ(9223372036854775808.0, a[4].payload.doubleValue);
    EXPECT_EQ(-1e23, a[5].payload.doubleValue);
    EXPECT_EQ(Variant::Type::Int, a[6].type);
    EXPECT_EQ(1, a[6].payload.intValue);

    EXPECT_EQ(INT_MAX, JSON::parseInteger(String("99999999999")));
    EXPECT_EQ(INT_MIN, JSON::parseInteger(String("-99999999999")));
    EXPECT_EQ(-12, JSON::parseInteger(String("-012")));
    EXPECT_EQ(0.25, JSON::parseDouble(String("2.5e-1")));
}

// A file of 100000 opening brackets gives an error, not a stack overflow.
TEST(JSON, NestingDepthIsBounded)
{
    const Parsed brackets = parseText(std::string(100000, '['));
    EXPECT_FALSE(brackets.result.ok);
    EXPECT_EQ("Maximum nesting depth exceeded.", bytesOf(brackets.result.message));
    EXPECT_EQ(Variant::Type::Array, brackets.value.type);

    std::string objects;
    for (int i = 0; i < 100000; ++i)
        objects += "{\"a\":";
    const Parsed braces = parseText(objects);
    EXPECT_FALSE(braces.result.ok);
    EXPECT_EQ("Maximum nesting depth exceeded.", bytesOf(braces.result.message));

    // As deep as allowed reads; one more level does not.
    const int depth = JSON::maxDepth;
    const Parsed deepest = parseText(std::string(depth, '[') + std::string(depth, ']'));
    EXPECT_TRUE(deepest.result.ok);
    const Parsed tooDeep = parseText(std::string(depth + 1, '[') + std::string(depth + 1, ']'));
    EXPECT_FALSE(tooDeep.result.ok);
}

TEST(JSON, WritingTable)
{
    struct Case
    {
        Variant value;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {Variant(1000000.0), "1.000000e+06"},
        {Variant(0.000001), "1.000000e-06"},
        {Variant(0.0000015), "0.000002"},
        {Variant(-0.0), "0"},
        {Variant(0.5), "0.500000"},
        {Variant(-5), "-5"},
        {Variant(INT_MIN), "-2147483648"},
        {Variant(true), "true"},
        {Variant(false), "false"},
        {Variant(), "null"},
        {Variant(String()), "null"},
        {Variant(String("a\nb")), "\"a\\u000ab\""},
        {Variant(String("")), "\"\""},
        {arrayOf({objectOf({})}), "[ {  } ]"},
        {arrayOf({}), "[  ]"},
        {objectOf({}), "{  }"},
        // Not-a-number and the infinities have no JSON number: null keeps the document readable.
        {Variant(std::nan("")), "null"},
        {Variant(inf), "null"},
        {arrayOf({Variant(-inf), Variant(1)}), "[ null, 1 ]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, written(c.value));
    Variant odd;
    odd.type = static_cast<Variant::Type>(7);
    EXPECT_EQ("null", written(odd));

    // The example line.
    const Variant example = objectOf({{"s", Variant(String("abc"))},
                                    {"i", Variant(3)},
                                    {"d", Variant(0.5)},
                                    {"t", Variant(true)},
                                    {"l", arrayOf({Variant(1), Variant(2.25), Variant()})}});
    EXPECT_EQ("{ \"s\" : \"abc\", \"i\" : 3, \"d\" : 0.500000, \"t\" : true, \"l\" : [ 1, 2.250000, null ] }",
              written(example));
    EXPECT_EQ(written(example), bytesOf(JSON::objectToString(example)));
    EXPECT_EQ("[ 1, 2.250000, null ]", bytesOf(JSON::arrayToString(example[String("l")])));

    // Members without a name cannot be read back and are left out.
    const Variant unnamed = objectOf({{"a", Variant(1)}, {"", Variant(2)}, {"b", Variant(3)}});
    Variant withNull = unnamed;
    withNull.payload.objectValue->add(NamedVariant(String(), Variant(4)));
    EXPECT_EQ("{ \"a\" : 1, \"b\" : 3 }", written(withNull));
}

// Texts with quotes, backslashes and control characters survive writing and reading: a
// program name with a quote must not make a bank unreadable.
TEST(JSON, EscapedTextsRoundTrip)
{
    const char* texts[] = {
        "say \"hi\"", "back\\slash", "C:\\dir\\", "\"", "\\", "\\\"", "tab\there", "line\nfeed\r\n",
        "\x01\x02\x1F\x7F", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\\u0041", "/", "}\"]", "a\\nb",
    };
    for (const char* t : texts)
    {
        const Variant tree = objectOf({{t, arrayOf({Variant(String(t)), Variant(1)})}, {"after", Variant(String(t))}});
        const std::string text = written(tree);
        EXPECT_EQ(std::string::npos, text.find('\n')) << text;
        const Parsed back = parseText(text);
        ASSERT_TRUE(back.result.ok) << hexOf(t) << ": " << bytesOf(back.result.message);
        EXPECT_TRUE(sameTree(tree, back.value)) << hexOf(t) << " -> " << describe(back.value);
    }
    EXPECT_EQ("\"say \\\"hi\\\"\"", written(Variant(String("say \"hi\""))));
    EXPECT_EQ("\"\\u0001\\u001f\\u0008\\u000c\\u000d\\u0009\"", written(Variant(String("\x01\x1F\b\f\r\t"))));
}

TEST(JSON, EscapeSequencesOnReading)
{
    struct Case
    {
        const char* input; // the text between the quotes of a string element
        const char* value;
    };
    const Case cases[] = {
        {"\\\"", "\""},
        {"\\\\", "\\"},
        // Only the sequences the writer makes are resolved: stored texts with other
        // backslashes read as they always did.
        {"\\/", "\\/"},
        {"\\b\\f\\n\\r\\t", "\\b\\f\\n\\r\\t"},
        {"\\u0041\\u00e9\\u20AC", "A\xC3\xA9\xE2\x82\xAC"},
        {"\\ud83d\\ude00", "\xF0\x9F\x98\x80"},
        {"\\ud83d", "\xED\xA0\xBD"},
        {"\\u0000", "\\u0000"},
        {"\\u12", "\\u12"},
        {"\\uzzzz", "\\uzzzz"},
        {"\\q", "\\q"},
        {"C:\\dir\\file", "C:\\dir\\file"},
        {"a\\", "a\\"},
    };
    for (const Case& c : cases)
    {
        const std::string text = std::string("[\"") + c.input + (std::string(c.input) == "a\\" ? "\" \"]" : "\"]");
        const Parsed p = parseText(text);
        if (std::string(c.input) == "a\\")
        {
            // "a\" followed by a quote: the quote is escaped, so the string runs on to the
            // next quote.
            ASSERT_TRUE(p.result.ok) << text;
            EXPECT_EQ("a\" ", bytesOf(*(*p.value.payload.arrayValue)[0].payload.stringValue));
            continue;
        }
        ASSERT_TRUE(p.result.ok) << text << ": " << bytesOf(p.result.message);
        EXPECT_EQ(hexOf(c.value), hexOf(bytesOf(*(*p.value.payload.arrayValue)[0].payload.stringValue))) << text;
    }
    // Escapes in names, and a name that unescapes to the same text as another.
    const Parsed names = parseText("{\"a\\u0062\":1,\"ab\":2,\"\\\"q\\\"\":3}");
    ASSERT_TRUE(names.result.ok);
    EXPECT_EQ("{ \"ab\" : 2, \"\\\"q\\\"\" : 3 }", written(names.value));
}

TEST(JSON, WrittenTreesReadBackEqual)
{
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> kind(0, 6);
    std::uniform_int_distribution<int> byte(1, 255);
    std::uniform_int_distribution<int> small(0, 5);
    std::function<Variant(int)> make = [&](int depth) -> Variant {
        switch (depth > 3 ? kind(random) % 5 : kind(random))
        {
        case 0:
            return Variant();
        case 1:
            return Variant(kind(random) % 2 == 0);
        case 2:
            return Variant(static_cast<int32_t>(random()));
        case 3:
        {
            std::string s;
            for (int i = small(random); i > 0; --i)
                s += static_cast<char>(byte(random));
            return Variant(String(s.c_str()));
        }
        case 4:
            return Variant(static_cast<int32_t>(small(random)) - 2);
        case 5:
        {
            Variant o = Array<NamedVariant>();
            for (int i = small(random); i > 0; --i)
                o.setMember(String(("m" + std::to_string(i) + "\"\\").c_str()), make(depth + 1));
            return o;
        }
        default:
        {
            Array<Variant> a;
            for (int i = small(random); i > 0; --i)
                a.add(make(depth + 1));
            return Variant(a);
        }
        }
    };
    for (int n = 0; n < 200; ++n)
    {
        Variant root = n % 2 == 0 ? Variant(Array<NamedVariant>()) : Variant(Array<Variant>());
        for (int i = 0; i < 4; ++i)
        {
            if (root.type == Variant::Type::Object)
                root.setMember(String(std::to_string(i).c_str()), make(1));
            else
                root.payload.arrayValue->add(make(1));
        }
        const std::string text = written(root);
        const Parsed back = parseText(text);
        ASSERT_TRUE(back.result.ok) << text << ": " << bytesOf(back.result.message);
        EXPECT_TRUE(sameTree(root, back.value)) << text << "\n" << describe(back.value);
        EXPECT_EQ(text, written(back.value));
    }

    // Doubles come back as the value of their text; zero comes back as Int 0.
    const Parsed d = parseText(written(arrayOf({Variant(0.0), Variant(1.0 / 3), Variant(1e-9), Variant(123456.7891)})));
    const Array<Variant>& a = *d.value.payload.arrayValue;
    EXPECT_EQ(Variant::Type::Int, a[0].type);
    EXPECT_EQ(0.333333, a[1].payload.doubleValue);
    EXPECT_EQ(1e-9, a[2].payload.doubleValue);
    EXPECT_EQ(123456.789100, a[3].payload.doubleValue);
}

// A host running in a comma-decimal language still writes and reads decimal points.
TEST(JSON, NumbersIgnoreTheProcessLocale)
{
    CommaDecimalLocale comma;
    if (!comma.available())
        GTEST_SKIP() << "no comma-decimal locale could be built";
    const Variant tree = arrayOf({Variant(0.5), Variant(2.5e6), Variant(-0.25)});
    const std::string text = written(tree);
    EXPECT_EQ("[ 0.500000, 2.500000e+06, -0.250000 ]", text);
    const Parsed back = parseText(text);
    ASSERT_TRUE(back.result.ok);
    EXPECT_TRUE(sameTree(tree, back.value));
    EXPECT_EQ(0.5, JSON::parseDouble(String("0.5")));
}

TEST(JSON, LargeObjectsKeepOneMemberPerName)
{
    std::string text = "{";
    for (int i = 0; i < 100; ++i)
        text += "\"k" + std::to_string(i % 40) + "\":" + std::to_string(i) + ",";
    text += "\"last\":true}";
    const Parsed p = parseText(text);
    ASSERT_TRUE(p.result.ok);
    const Array<NamedVariant>& members = *p.value.payload.objectValue;
    ASSERT_EQ(41, members.getSize());
    for (int k = 0; k < 40; ++k)
    {
        EXPECT_EQ("k" + std::to_string(k), bytesOf(members[k].name));
        EXPECT_EQ(k + 80 < 100 ? k + 80 : k + 40, members[k].value.payload.intValue) << k;
    }
}

TEST(JSON, ReadingStepsAdvanceThePosition)
{
    char text[] = "12, \"abc\" x";
    CharPointer<EncodingUTF8> position(text);
    Variant v;
    EXPECT_TRUE(JSON::parseNumber(position, v).ok);
    EXPECT_EQ(12, v.payload.intValue);
    EXPECT_EQ(text + 2, position.data);
    position.data = text + 5;
    EXPECT_TRUE(JSON::parseString(position, v).ok);
    EXPECT_EQ("abc", bytesOf(*v.payload.stringValue));
    EXPECT_EQ(text + 9, position.data);
    EXPECT_FALSE(JSON::parseValue(position, v).ok);
    EXPECT_TRUE(v.isNull());

    char object[] = "\"a\" : [1] } tail";
    CharPointer<EncodingUTF8> inObject(object);
    EXPECT_TRUE(JSON::parseObject(inObject, v).ok);
    EXPECT_EQ("{ \"a\" : [ 1 ] }", written(v));
    EXPECT_EQ(" tail", std::string(inObject.data));
    char elements[] = "1, 2]";
    CharPointer<EncodingUTF8> inArray(elements);
    EXPECT_TRUE(JSON::parseArray(inArray, v).ok);
    EXPECT_EQ("[ 1, 2 ]", written(v));
    // Destroyed without release: the text stays with its owner.
}

// What the reader allocates is linear in the size of the document: a bank of ten times the
// programs asks for ten times the allocations and ten times the bytes, within 3 %, far from the
// hundred times of a reader that copies what it has read as it goes (or the twenty of one that
// copied the programs array at every element). The reader walks the text with a plain pointer,
// so a rescan that allocates nothing is not counted here.
// Counted, not timed: the counts are the same on every machine, sanitizer or not. What does not
// grow tenfold stays under 2 %: the bank's own members (36 allocations, 1.6 kB: under 0.4 % of
// the smaller reading), the blocks of the programs array (from 16 elements, each new block 3/2
// the last: 5 and 10 of them, 16 bytes an element, under 1.3 % of the bytes) and the program
// names (one digit more from program 100 on, out of about 4800 bytes a program).
TEST(JSON, ReadingWorkGrowsLinearly)
{
    struct Work
    {
        std::size_t allocations;
        std::size_t bytes;
    };
    auto read = [](int programs) {
        const String text(bankDocument(programs, 25));
        Variant tree;
        testsupport::AllocationScope scope;
        EXPECT_TRUE(JSON::parse(text, tree).ok);
        const std::size_t allocations = scope.allocations();
        const std::size_t bytes = scope.bytes();
        return Work{allocations, bytes};
    };
    const Work small = read(100);
    const Work large = read(1000);
    const double allocations = static_cast<double>(large.allocations) / static_cast<double>(small.allocations);
    const double bytes = static_cast<double>(large.bytes) / static_cast<double>(small.bytes);
    EXPECT_NEAR(allocations, 10.0, 0.3) << small.allocations << " and " << large.allocations << " allocations";
    EXPECT_NEAR(bytes, 10.0, 0.3) << small.bytes << " and " << large.bytes << " bytes";
}

// Every cut of a document, and reading steps over foreign bytes that end early, fail
// cleanly without reading past the terminating zero (each input is an exact-size block).
TEST(JSON, TruncatedInputsFailCleanly)
{
    const std::string document =
        "{ \"Name\" : \"n\\\"\xC3\xA9\\\\\", \"v\" : [ 1, -2.5e3, true, false, null, { \"\\u00e9\\ud83d\\ude00\" : [ ] } ] }";
    const Parsed whole = parseText(document);
    ASSERT_TRUE(whole.result.ok) << bytesOf(whole.result.message);
    for (size_t n = 0; n < document.size(); ++n)
    {
        const auto text = exactText(document.substr(0, n).c_str());
        Variant tree;
        const Result result = JSON::parse(String(text.get()), tree);
        EXPECT_EQ(n == 0, result.ok) << n;
    }
    const char* steps[] = {"\"ab\xE2", "tr", "fals", "nu", "1", "-", "{\"a\"", "[1,", "\"\\", "\"\\u12",
                           "\"\\ud83d\\u", "\xF8\x80", "\"\xF0\x9F", "+.", "1e+"};
    for (const char* step : steps)
    {
        auto bytes = exactText(step);
        CharPointer<EncodingUTF8> position(bytes.get());
        Variant target;
        JSON::parseValue(position, target);
        EXPECT_LE(position.data, bytes.get() + strlen(step)) << step;
    }
}
