/*
 * Unit tests for Variant and NamedVariant, built from trees made with objectOf and arrayOf. The
 * kinds seen are Null, Bool, Int, Double, String, Array and Object; String, Array and Object
 * payloads live on the heap behind pointers. The tests check type-strict equality, and that copies
 * duplicate heap payloads while a String still shares its text buffer. They also check member
 * lookup and update on objects, reuse of payloads by typed assignment, and Array<Variant>
 * operations around Null elements. Several checks read payload pointers directly to tell a copy
 * from shared storage.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "VariantBuilders.h"
#include "foundation/Variant.h"


TEST(Variant, KindsAndEquality)
{
    const Variant null;
    EXPECT_TRUE(null.isNull());
    EXPECT_TRUE(Variant::null.isNull());
    // Null equals nothing, not even Null.
    EXPECT_FALSE(null == Variant());
    EXPECT_FALSE(null == Variant::null);
    EXPECT_FALSE(Variant(0) == null);

    struct Case
    {
        Variant a, b;
        bool equal;
    };
    // Equality is type-strict: Int 1 differs from Double 1.0, and Bool true differs from Int 1.
    // NaN is unequal to itself while 0.0 equals -0.0. Objects compare members in order, so the
    // same pairs in another order differ.
    const Case cases[] = {
        {Variant(1), Variant(1.0), false},
        {Variant(1), Variant(1), true},
        {Variant(1), Variant(2), false},
        {Variant(true), Variant(true), true},
        {Variant(true), Variant(1), false},
        {Variant(std::nan("")), Variant(std::nan("")), false},
        {Variant(0.0), Variant(-0.0), true},
        {Variant(String("a")), Variant(String("a")), true},
        {Variant(String("a")), Variant(String("b")), false},
        {Variant(String()), Variant(String()), false},
        {Variant(String("a")), Variant(String()), false},
        {objectOf({{"a", Variant(1)}, {"b", Variant(2)}}), objectOf({{"a", Variant(1)}, {"b", Variant(2)}}), true},
        {objectOf({{"a", Variant(1)}, {"b", Variant(2)}}), objectOf({{"b", Variant(2)}, {"a", Variant(1)}}), false},
        {objectOf({{"a", Variant(1)}}), objectOf({{"a", Variant(1)}, {"b", Variant(2)}}), false},
        {objectOf({}), objectOf({}), true},
        {arrayOf({Variant(1), Variant(String("x"))}), arrayOf({Variant(1), Variant(String("x"))}), true},
        {arrayOf({Variant(1)}), arrayOf({Variant(2)}), false},
        {arrayOf({}), arrayOf({}), true},
    };
    // The counter numbers each case in the failure message.
    int i = 0;
    for (const Case& c : cases)
        EXPECT_EQ(c.equal, c.a == c.b) << "case " << i++;

    // An Object with a Null member equals itself (the same held array) but not its copy;
    // an Array with a Null element is unequal even to itself.
    const Variant withNull = objectOf({{"n", Variant()}});
    EXPECT_TRUE(withNull == withNull);
    const Variant copy(withNull);
    EXPECT_FALSE(copy == withNull);
    const Variant arrayWithNull = arrayOf({Variant()});
    EXPECT_FALSE(arrayWithNull == arrayWithNull);

    // A type code above 6 behaves like Null.
    Variant odd;
    // Writing the type code directly creates a kind no constructor makes.
    odd.type = static_cast<Variant::Type>(9);
    EXPECT_FALSE(odd == odd);
    const Variant oddCopy(odd);
    // The copy keeps the unknown code as it is rather than turning it into Null.
    EXPECT_EQ(static_cast<Variant::Type>(9), oddCopy.type);
}

TEST(Variant, CopiesAreDeep)
{
    const String text("shared text");
    {
        const Variant s(text);
        // The Variant holds its own heap String that shares the text buffer, so the count goes
        // from 1 to 2.
        EXPECT_EQ(2, text.text->referenceCount);
        {
            const Variant copy(s);
            EXPECT_EQ(3, text.text->referenceCount);
            // A copy makes a second heap String; only the underlying buffer is shared, which
            // raises the count to 3.
            EXPECT_NE(s.payload.stringValue, copy.payload.stringValue);
            EXPECT_EQ(s.payload.stringValue->text, copy.payload.stringValue->text);
        }
        EXPECT_EQ(2, text.text->referenceCount);
        EXPECT_EQ("shared text", bytesOf(*s.payload.stringValue));
    }
    EXPECT_EQ(1, text.text->referenceCount);

    Variant object = objectOf({{"a", Variant(1)}, {"b", arrayOf({Variant(2)})}});
    EXPECT_EQ(2, object.payload.objectValue->getSize());
    // Objects built here start with capacity 16, and copies keep that capacity.
    EXPECT_EQ(16, object.payload.objectValue->storage.capacity);
    Variant copy(object);
    EXPECT_EQ(2, copy.payload.objectValue->getSize());
    EXPECT_EQ(16, copy.payload.objectValue->storage.capacity);
    EXPECT_TRUE(copy == object);
    // Changing a member of the copy, and growing its nested array, leaves the original at 1 and
    // size 1. This shows nested arrays are duplicated, not shared.
    copy.setMember(String("a"), Variant(5));
    (*copy.payload.objectValue)[1].value.payload.arrayValue->add(Variant(3));
    EXPECT_EQ(1, object[String("a")].payload.intValue);
    EXPECT_EQ(1, object[String("b")].payload.arrayValue->getSize());
    EXPECT_FALSE(copy == object);
}

TEST(Variant, MemberLookupAndUpdate)
{
    Variant object = Array<NamedVariant>();
    EXPECT_EQ(Variant::Type::Object, object.type);
    EXPECT_EQ(0, object.payload.objectValue->getSize());
    EXPECT_EQ(16, object.payload.objectValue->storage.capacity);
    object.setMember(String("x"), Variant(1));
    object.setMember(String("y"), Variant(2));
    object.payload.objectValue->add(NamedVariant(String("x"), Variant(3))); // a second x
    // Lookup returns the first member with the name, so the appended second x is shadowed.
    EXPECT_EQ(1, object[String("x")].payload.intValue);
    // A missing or null name returns a reference to the shared Variant::null itself.
    EXPECT_EQ(&Variant::null, &object[String("z")]);
    EXPECT_EQ(&Variant::null, &object[String()]);
    // An existing name is updated in place and keeps its position 1.
    object.setMember(String("y"), Variant(String("two")));
    EXPECT_EQ((*object.payload.objectValue)[1].value.type, Variant::Type::String);
    EXPECT_EQ("y", bytesOf((*object.payload.objectValue)[1].name));
    // A new name is appended after x, y and the second x, at index 3.
    object.setMember(String("w"), Variant(true));
    EXPECT_EQ("w", bytesOf((*object.payload.objectValue)[3].name));
    // A null name matches nothing: setMember appends.
    object.setMember(String(), Variant(0));
    // The members are now x, y, x, w and the unnamed one, five in all.
    EXPECT_EQ(5, object.payload.objectValue->getSize());
    // A member's own value given back to it.
    object.setMember(String("x"), object[String("x")]);
    EXPECT_EQ(1, object[String("x")].payload.intValue);
    // Lookups on other kinds find nothing; updates change nothing.
    Variant number(4);
    EXPECT_TRUE(number[String("x")].isNull());
    number.setMember(String("x"), Variant(1));
    EXPECT_EQ(Variant::Type::Int, number.type);
}

TEST(Variant, TypedAssignment)
{
    Variant v = objectOf({{"deep", objectOf({{"er", arrayOf({Variant(String("s"))})}})}});
    // Assigning a bool over an object tree replaces the whole tree.
    v = true;
    EXPECT_EQ(Variant::Type::Bool, v.type);
    EXPECT_TRUE(v.payload.boolValue);
    v = 7;
    EXPECT_EQ(Variant::Type::Int, v.type);
    v = 2.5;
    EXPECT_EQ(Variant::Type::Double, v.type);
    EXPECT_EQ(2.5, v.payload.doubleValue);
    v = String("one");
    String* held = v.payload.stringValue;
    v = String("two");
    // Assigning a String over a String reuses the held heap String and swaps only its buffer.
    EXPECT_EQ(held, v.payload.stringValue); // the heap String stays and takes the new buffer
    EXPECT_EQ("two", bytesOf(*v.payload.stringValue));
    Array<Variant> elements;
    elements.add(Variant(1));
    v = elements;
    EXPECT_EQ(Variant::Type::Array, v.type);
    Array<Variant>* heldArray = v.payload.arrayValue;
    elements.add(Variant(2));
    v = elements;
    // Assigning an array over an array likewise reuses the held Array and copies the new elements
    // into it.
    EXPECT_EQ(heldArray, v.payload.arrayValue);
    EXPECT_EQ(2, v.payload.arrayValue->getSize());
    v = Variant::null;
    EXPECT_TRUE(v.isNull());

    // Self-assignment changes nothing; a value from inside the tree survives assignment.
    Variant tree = objectOf({{"inner", arrayOf({Variant(1), Variant(2)})}});
    tree = tree;
    EXPECT_EQ(2, tree[String("inner")].payload.arrayValue->getSize());
    // The source lives inside the tree being replaced, yet it must survive the assignment.
    tree = tree[String("inner")];
    EXPECT_EQ(Variant::Type::Array, tree.type);
    EXPECT_EQ(2, tree.payload.arrayValue->getSize());
}

TEST(Variant, ArraysOfVariants)
{
    Array<Variant> a;
    a.add(Variant(1));
    a.add(Variant());
    // A Null element is never found by value.
    EXPECT_EQ(0, a.count(Variant()));
    EXPECT_FALSE(a.removeFirstValue(Variant()));
    EXPECT_EQ(1, a.count(Variant(1)));
    // Growing the array fills the new slots with Null.
    a.setSize(4);
    EXPECT_TRUE(a[2].isNull());
    EXPECT_TRUE(a[3].isNull());
    a[3] = Variant(String("late"));
    // Trace: [1, null, null, "late"] → move gives ["late", 1, null, null] → swap gives [1, "late",
    // null, null] → removeAt(1) leaves three elements.
    a.move(3, 0);
    EXPECT_EQ(Variant::Type::String, a[0].type);
    a.swap(0, 1);
    EXPECT_EQ(Variant::Type::Int, a[0].type);
    a.removeAt(1);
    EXPECT_EQ(3, a.getSize());

    const NamedVariant unnamed;
    EXPECT_TRUE(unnamed.name.isNull());
    EXPECT_TRUE(unnamed.value.isNull());
    const NamedVariant a1(String("a"), Variant(1));
    EXPECT_TRUE(a1 == NamedVariant(String("a"), Variant(1)));
    EXPECT_FALSE(a1 == NamedVariant(String("a"), Variant(2)));
    // Pair equality needs equal names, so null names never match even with equal values.
    EXPECT_FALSE(NamedVariant(String(), Variant(1)) == NamedVariant(String(), Variant(1)));
}
