/*
 * These tests cover Set, which keeps its elements in an items array in insertion order and refuses
 * any element equal to one already present. NamedRecord elements compare by name alone, while
 * pointers compare by address. Three helpers build sets and arrays from names and read a set's
 * names back in stored order. The tests cover single and bulk insertion and what each returns, put
 * and replace, positional removal and moves, and copying, assignment and exchange, including the
 * capacity each leaves behind.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StandIns.h"
#include "TestSupport.h"
#include "foundation/Set.h"

namespace
{

std::vector<std::string> names(const Set<NamedRecord>& s)
{
    std::vector<std::string> out;
    for (int i = 0; i < s.items.getSize(); ++i)
        out.push_back(bytesOf(s.items[i].name));
    return out;
}

Set<NamedRecord> setOf(std::initializer_list<const char*> values)
{
    Set<NamedRecord> s;
    for (const char* v : values)
        s.add(NamedRecord(v, 0.0f));
    return s;
}

Array<NamedRecord> arrayOf(std::initializer_list<const char*> values)
{
    Array<NamedRecord> a;
    for (const char* v : values)
        a.add(NamedRecord(v, 0.0f));
    return a;
}

} // namespace

TEST(Set, NewSetIsEmptyWithRoomForSixteen)
{
    const Set<NamedRecord> s;
    EXPECT_EQ(0, s.items.getSize());
    // A fresh set's items array starts with capacity 16.
    EXPECT_EQ(16, s.items.storage.capacity);
    EXPECT_EQ(-1, s.indexOf(NamedRecord("a", 0)));
    EXPECT_FALSE(s.contains(NamedRecord("a", 0)));
}

TEST(Set, InsertionsRefuseEqualElements)
{
    Set<NamedRecord> s;
    EXPECT_TRUE(s.add(NamedRecord("a", 1.0f)));
    EXPECT_TRUE(s.add(NamedRecord("b", 2.0f)));
    // Equal by name alone: the second record is refused whatever its value.
    EXPECT_FALSE(s.add(NamedRecord("a", 5.0f)));
    EXPECT_FALSE(s.insertFirst(NamedRecord("b", 5.0f)));
    EXPECT_FALSE(s.insert(1, NamedRecord("a", 5.0f)));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), names(s));
    EXPECT_EQ(1.0f, s.items[0].value);
    // insertFirst puts z at 0, insert(1, ...) puts m at 1 and insertLast appends e.
    EXPECT_TRUE(s.insertFirst(NamedRecord("z", 0)));
    EXPECT_TRUE(s.insert(1, NamedRecord("m", 0)));
    EXPECT_TRUE(s.insertLast(NamedRecord("e", 0)));
    EXPECT_EQ((std::vector<std::string>{"z", "m", "a", "b", "e"}), names(s));
    // Lookup matches b by name, so the value 9 plays no part.
    EXPECT_EQ(3, s.indexOf(NamedRecord("b", 9)));

    // Records with a null name equal nothing, themselves included: both are added.
    NamedRecord unnamed(nullptr, 0);
    EXPECT_TRUE(s.add(unnamed));
    EXPECT_TRUE(s.add(unnamed));
    EXPECT_EQ(7, s.items.getSize());
    EXPECT_FALSE(s.contains(unnamed));
}

TEST(Set, PointersCompareByAddress)
{
    int first = 0, second = 0;
    Set<int*> observers;
    EXPECT_TRUE(observers.add(&first));
    EXPECT_FALSE(observers.add(&first));
    EXPECT_TRUE(observers.add(&second));
    EXPECT_EQ(2, observers.items.getSize());
    EXPECT_EQ(&first, observers.items[0]);
    EXPECT_EQ(&second, observers.items[1]);
    EXPECT_TRUE(observers.remove(&first));
    EXPECT_FALSE(observers.remove(&first));
    EXPECT_EQ(&second, observers.items[0]);
}

TEST(Set, AddingAndInsertingArrays)
{
    Set<NamedRecord> s;
    // The duplicate "a" within the source array is refused, so addAll returns false. All other
    // elements are still added. An empty array returns true.
    EXPECT_FALSE(s.addAll(arrayOf({"a", "b", "a"})));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), names(s));
    EXPECT_TRUE(s.addAll(Array<NamedRecord>()));
    EXPECT_TRUE(s.addAll(arrayOf({"c"})));

    // A refused element does not move the target of the next one.
    Set<NamedRecord> t = setOf({"x", "y", "z"});
    // Each element targets the start index plus its position in the source. p goes to 1 and y is
    // refused, so q goes to 1 + 2 = 3, after y.
    EXPECT_FALSE(t.insertAll(1, arrayOf({"p", "y", "q"})));
    EXPECT_EQ((std::vector<std::string>{"x", "p", "y", "q", "z"}), names(t));
    EXPECT_TRUE(t.insertAll(0, setOf({"k", "l"})));
    EXPECT_EQ((std::vector<std::string>{"k", "l", "x", "p", "y", "q", "z"}), names(t));
    EXPECT_FALSE(t.addAll(setOf({"k", "new"})));
    EXPECT_EQ("new", names(t).back());

    // A target past the end appends.
    Set<NamedRecord> u = setOf({"a", "b"});
    // a is refused, and c targets 2 + 1 = 3, past the size of 2, so it lands at the end.
    EXPECT_FALSE(u.insertAll(2, arrayOf({"a", "c"})));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), names(u));

    // Adding a set's own elements changes nothing.
    EXPECT_FALSE(u.addAll(u.items));
    EXPECT_FALSE(u.insertAll(0, u));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), names(u));
}

TEST(Set, ReplaceAndPut)
{
    Set<NamedRecord> s = setOf({"a", "b"});
    // put replaces an equal element in place, here a taking the value 3, or appends a new one such
    // as c. It returns true either way. replace and remove return false for an absent element.
    EXPECT_TRUE(s.put(NamedRecord("a", 3.0f)));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), names(s));
    EXPECT_EQ(3.0f, s.items[0].value);
    EXPECT_TRUE(s.put(NamedRecord("c", 4.0f)));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), names(s));
    EXPECT_TRUE(s.replace(NamedRecord("b", 7.0f)));
    EXPECT_EQ(7.0f, s.items[1].value);
    EXPECT_FALSE(s.replace(NamedRecord("x", 1.0f)));
    EXPECT_FALSE(s.remove(NamedRecord("x", 1.0f)));
    EXPECT_EQ(3, s.items.getSize());

    Set<NamedRecord> other = setOf({"c", "d"});
    other.items[0].value = 9.0f;
    // c is replaced in place at index 2 with the value 9 and d is appended. Putting a set into
    // itself leaves four elements.
    s.putAll(other);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "d"}), names(s));
    EXPECT_EQ(9.0f, s.items[2].value);
    s.putAll(s);
    EXPECT_EQ(4, s.items.getSize());
}

TEST(Set, PositionalOperations)
{
    Set<NamedRecord> s = setOf({"a", "b", "c", "d", "e"});
    EXPECT_EQ("b", bytesOf(s.removeAt(1).name));
    EXPECT_EQ("a", bytesOf(s.removeFirst().name));
    EXPECT_EQ("e", bytesOf(s.removeLast().name));
    EXPECT_EQ((std::vector<std::string>{"c", "d"}), names(s));
    s.addAll(arrayOf({"f", "g"}));
    // c is taken from index 0 and reinserted at index 3, after d, f and g.
    s.move(0, 3);
    EXPECT_EQ((std::vector<std::string>{"d", "f", "g", "c"}), names(s));
    s.swap(0, 3);
    EXPECT_EQ((std::vector<std::string>{"c", "f", "g", "d"}), names(s));
    // These arguments remove f and g from c f g d.
    s.removeRange(1, 2, true);
    EXPECT_EQ((std::vector<std::string>{"c", "d"}), names(s));
    EXPECT_TRUE(s.remove(NamedRecord("c", 0)));
    EXPECT_EQ((std::vector<std::string>{"d"}), names(s));
}

TEST(Set, CopyAssignmentAndExchange)
{
    Set<NamedRecord> s;
    for (int i = 0; i < 20; ++i)
        s.add(NamedRecord(std::to_string(i).c_str(), static_cast<float>(i)));
    const Set<NamedRecord> copy(s);
    EXPECT_EQ(names(s), names(copy));
    // A copy keeps the source's capacity, and each name shares the source's text pointer.
    EXPECT_EQ(s.items.storage.capacity, copy.items.storage.capacity);
    EXPECT_EQ(s.items[0].name.text, copy.items[0].name.text);

    Set<NamedRecord> assigned = setOf({"x"});
    assigned = s;
    EXPECT_EQ(names(s), names(assigned));
    // Assignment keeps the elements but sizes the block from the element count. Self-assignment
    // keeps all 20 elements.
    EXPECT_EQ(31, assigned.items.storage.capacity); // 20 * 3 / 2 + 1
    assigned = assigned;
    EXPECT_EQ(20, assigned.items.getSize());

    Set<NamedRecord> small = setOf({"p", "q"});
    // Exchange swaps capacities along with the elements: 31 and 16 trade places.
    small.swapWith(assigned);
    EXPECT_EQ(20, small.items.getSize());
    EXPECT_EQ(31, small.items.storage.capacity);
    EXPECT_EQ((std::vector<std::string>{"p", "q"}), names(assigned));
    EXPECT_EQ(16, assigned.items.storage.capacity);
}
