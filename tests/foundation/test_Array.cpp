/*
 * Tests Array's growth rule, element lifetimes, value and range removals, self-referencing
 * arguments, copies and which virtual primitives the compound operations reach. The helpers read
 * the live elements through getData and getSize, and the spare capacity through storage.capacity.
 * RecordingArray overrides removeAt, insert and set to log calls and then defers to the base
 * class, so the last test can watch how the other operations are built on them.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StandIns.h"
#include "TestSupport.h"
#include "foundation/Array.h"
#include "foundation/String.h"

// The static counter declared with Counted needs this one definition. The lifetime test zeroes it
// before use because it is shared by the whole program.
int Counted::alive = 0;

namespace
{

// Copies only the live elements and never the spare capacity.
template <typename T>
std::vector<T> contents(const Array<T>& a)
{
    return std::vector<T>(a.getData(), a.getData() + a.getSize());
}

std::vector<std::string> texts(const Array<String>& a)
{
    // Null elements come out as "<null String>" through bytesOf, so they stay visible in
    // comparisons.
    std::vector<std::string> out;
    for (int i = 0; i < a.getSize(); ++i)
        out.push_back(bytesOf(a[i]));
    return out;
}

template <typename T>
Array<T> arrayOf(std::initializer_list<T> values)
{
    // Built by repeated add, so the capacity follows the growth rule from the default of 16.
    Array<T> a;
    for (const T& v : values)
        a.add(v);
    return a;
}

Array<String> strings(std::initializer_list<const char*> values)
{
    Array<String> a;
    for (const char* v : values)
        a.add(String(v));
    return a;
}

// True when every slot from size to the end of the block is zero bytes.
template <typename T>
bool slotsBeyondSizeAreEmpty(const Array<T>& a)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(a.getData());
    // Scans raw bytes from the first free slot to the end of the block. With capacity 0 the loop
    // never runs, so a null data pointer is never read.
    for (size_t i = static_cast<size_t>(a.getSize()) * sizeof(T); i < static_cast<size_t>(a.storage.capacity) * sizeof(T); ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

// An array that records which operations reach removeAt, insert and set.
class RecordingArray : public Array<int>
{
public:
    std::vector<std::string> calls;

    int removeAt(int index) override
    {
        calls.push_back("removeAt " + std::to_string(index));
        // Delegating after logging leaves the behaviour unchanged; only the record is added.
        return Array<int>::removeAt(index);
    }
    void insert(int index, const int& value) override
    {
        calls.push_back("insert " + std::to_string(index));
        Array<int>::insert(index, value);
    }
    void set(int index, const int& value) override
    {
        calls.push_back("set " + std::to_string(index));
        Array<int>::set(index, value);
    }
};

} // namespace

TEST(Array, GrowthRule)
{
    Array<int> a;
    EXPECT_EQ(0, a.getSize());
    // A default-constructed array already reserves 16 slots before any add.
    EXPECT_EQ(16, a.storage.capacity);
    // Capacity after each growth when adding one element at a time from 16.
    const int expected[] = {16, 26, 41, 64, 98, 149, 226, 341, 514};
    // Each growth sets capacity to need * 3 / 2 + 1 with integer division, where need is the new
    // size. The 17th add gives 17 * 3 / 2 + 1 = 26, the 27th gives 41 and the 42nd gives 64.
    int step = 0;
    for (int i = 0; i < 514; ++i)
    {
        const int64_t before = a.storage.capacity;
        a.add(i);
        if (a.storage.capacity != before)
        {
            // The pre-increment skips expected[0], which is the starting capacity, so the first
            // growth is compared with 26.
            EXPECT_EQ(expected[++step], a.storage.capacity) << "after " << i + 1 << " additions";
        }
    }
    // The 514th add fills the last capacity exactly, so only 8 growths happen. The 515th add is
    // what grows the block to 773.
    EXPECT_EQ(8, step);
    for (int i = 0; i < 514; ++i)
        ASSERT_EQ(i, a[i]);
    a.add(0);
    EXPECT_EQ(773, a.storage.capacity); // 515 * 3 / 2 + 1

    // From capacity 0 the 1st, 3rd, 6th and 11th additions grow the block.
    a.clear();
    // clear releases the block completely: size 0, capacity 0 and a null data pointer.
    EXPECT_EQ(0, a.getSize());
    EXPECT_EQ(0, a.storage.capacity);
    EXPECT_EQ(nullptr, a.getData());
    std::vector<int64_t> capacities;
    for (int i = 0; i < 11; ++i)
    {
        a.add(i);
        capacities.push_back(a.storage.capacity);
    }
    // From empty: need 1 gives 1 * 3 / 2 + 1 = 2, need 3 gives 5, need 6 gives 10 and need 11
    // gives 17.
    EXPECT_EQ((std::vector<int64_t>{2, 2, 5, 5, 5, 10, 10, 10, 10, 10, 17}), capacities);

    // An explicit capacity of 0 behaves like a cleared array.
    Array<int> zero(0);
    EXPECT_EQ(0, zero.storage.capacity);
    zero.add(7);
    EXPECT_EQ(2, zero.storage.capacity);

    // The need is the size being reached, never the old capacity.
    Array<int> sized;
    // setSize(20) needs 20 and so gets 31. Growing to 31 fits without growth, and shrinking to 5
    // keeps the block.
    sized.setSize(20);
    EXPECT_EQ(31, sized.storage.capacity);
    sized.setSize(31);
    EXPECT_EQ(31, sized.storage.capacity);
    sized.setSize(5);
    EXPECT_EQ(31, sized.storage.capacity);
    Array<int> many;
    many.addAll(sized); // need 5
    EXPECT_EQ(16, many.storage.capacity);
    Array<int> big;
    big.setSize(17);
    // Size 5 plus 17 makes a need of 22, which exceeds 16 and gives 22 * 3 / 2 + 1 = 34.
    many.insertAll(0, big); // need 22
    EXPECT_EQ(34, many.storage.capacity);
    EXPECT_EQ(22, many.getSize());
}

TEST(Array, ElementsAreCreatedAndDestroyedOnce)
{
    Counted::alive = 0;
    {
        Array<Counted> a;
        for (int i = 0; i < 40; ++i)
            a.add(Counted(i));
        EXPECT_EQ(40, Counted::alive);
        a.removeAt(3);
        a.removeRange(0, 5, false);
        a.removeFirstValue(Counted(20));
        a.removeAllValues(Counted(30));
        a.insert(2, Counted(99));
        // Inserting and adding the array into itself exercise arguments that alias the block being
        // rewritten.
        a.insertAll(1, a);
        a.addAll(a);
        a.move(0, 5);
        a.swap(1, 2);
        a.fill(Counted(7), 50);
        a.setSize(10);
        a.setSize(12);
        a.resetElements();
        // The live count equals the size, so no element leaked or was destroyed twice.
        EXPECT_EQ(a.getSize(), Counted::alive);
        Array<Counted> copy(a);
        EXPECT_EQ(2 * a.getSize(), Counted::alive);
        copy = a;
        // Retaining against an empty array destroys every element of copy.
        copy.retainValues(Array<Counted>());
        EXPECT_EQ(a.getSize(), Counted::alive);
        a.clear();
        EXPECT_EQ(0, Counted::alive);
    }
    EXPECT_EQ(0, Counted::alive);
}

TEST(Array, RemovalsKeepSlotsBeyondTheSizeEmpty)
{
    Array<String> a = strings({"a", "b", "c", "d", "e", "f"});
    a.removeAt(1);
    EXPECT_TRUE(slotsBeyondSizeAreEmpty(a));
    // Inclusive 0..2 removes three elements, leaving "d", "e" before removeLast.
    a.removeRange(0, 2, true);
    EXPECT_TRUE(slotsBeyondSizeAreEmpty(a));
    a.removeLast();
    EXPECT_TRUE(slotsBeyondSizeAreEmpty(a));
    EXPECT_EQ((std::vector<std::string>{"e"}), texts(a));
    a.setSize(0);
    EXPECT_TRUE(slotsBeyondSizeAreEmpty(a));
}

TEST(Array, ValueRemovals)
{
    {
        Array<int> a = arrayOf({5});
        EXPECT_TRUE(a.removeLastValue(5));
        EXPECT_EQ(0, a.getSize());
    }
    {
        Array<String> a = strings({"v", "w", "v"});
        EXPECT_TRUE(a.removeLastValue(String("v")));
        EXPECT_EQ((std::vector<std::string>{"v", "w"}), texts(a));
        EXPECT_TRUE(a.removeFirstValue(String("v")));
        EXPECT_EQ((std::vector<std::string>{"w"}), texts(a));
        EXPECT_FALSE(a.removeFirstValue(String("x")));
        EXPECT_FALSE(a.removeLastValue(String("x")));
    }
    {
        Array<String> a = strings({"v", "w", "v", "v"});
        EXPECT_TRUE(a.removeAllValues(String("v")));
        EXPECT_EQ((std::vector<std::string>{"w"}), texts(a));
        // Returns false and changes nothing once no match is left.
        EXPECT_FALSE(a.removeAllValues(String("v")));
        EXPECT_EQ((std::vector<std::string>{"w"}), texts(a));
    }
    {
        Array<String> a = strings({"x", "y"});
        a.retainValues(strings({"y"}));
        EXPECT_EQ((std::vector<std::string>{"y"}), texts(a));
        Array<String> b = strings({"a", "b", "c"});
        b.retainValues(Array<String>());
        EXPECT_EQ(0, b.getSize());
        Array<String> c = strings({"a", "b", "a"});
        // Retaining against itself keeps every element, duplicates included.
        c.retainValues(c);
        EXPECT_EQ((std::vector<std::string>{"a", "b", "a"}), texts(c));
    }
    {
        Array<String> a = strings({"a", "b", "c", "b", "d"});
        a.removeValues(strings({"b", "d", "zz"}));
        EXPECT_EQ((std::vector<std::string>{"a", "c"}), texts(a));
        // Removing its own values empties the array.
        a.removeValues(a);
        EXPECT_EQ(0, a.getSize());
    }
    {
        // A null String equals no element.
        Array<String> a = strings({"a"});
        a.add(String());
        EXPECT_EQ(0, a.count(String()));
        EXPECT_FALSE(a.removeFirstValue(String()));
        // The null element is still present, so the size stays 2.
        EXPECT_EQ(2, a.getSize());
        EXPECT_EQ(1, a.count(String("a")));
    }
}

TEST(Array, RangeOperations)
{
    struct FillCase
    {
        int from, to;
        bool inclusive;
        std::vector<int> expected;
    };
    // The end is exclusive unless inclusive is set. 3..3 exclusive fills nothing, and a reversed
    // range such as 4..2 fills nothing even when inclusive.
    const FillCase fills[] = {
        {2, 4, false, {0, 0, 9, 9, 0, 0}},
        {2, 4, true, {0, 0, 9, 9, 9, 0}},
        {3, 3, false, {0, 0, 0, 0, 0, 0}},
        {3, 3, true, {0, 0, 0, 9, 0, 0}},
        {4, 2, true, {0, 0, 0, 0, 0, 0}},
        {0, 5, true, {9, 9, 9, 9, 9, 9}},
    };
    for (const FillCase& c : fills)
    {
        Array<int> a;
        a.setSize(6);
        a.fillRange(9, c.from, c.to, c.inclusive);
        EXPECT_EQ(c.expected, contents(a)) << c.from << ".." << c.to << (c.inclusive ? " inclusive" : "");
    }
    {
        Array<int> a = arrayOf({1, 2, 3, 4});
        // fill(v, start) writes from start to the end. Starting at the size, as fill(8, 4) does,
        // writes nothing.
        a.fill(7, 2);
        EXPECT_EQ((std::vector<int>{1, 2, 7, 7}), contents(a));
        a.fill(8, 4);
        EXPECT_EQ((std::vector<int>{1, 2, 7, 7}), contents(a));
        // Filling with one of its own elements.
        a.fill(a[0], 0);
        EXPECT_EQ((std::vector<int>{1, 1, 1, 1}), contents(a));
    }
    struct RemoveCase
    {
        int from, to;
        bool inclusive;
        std::vector<std::string> expected;
    };
    // 2..2 exclusive is empty, and 3..4 inclusive takes the last two elements.
    const RemoveCase removals[] = {
        {1, 3, false, {"a", "d", "e"}},
        {1, 3, true, {"a", "e"}},
        {2, 2, false, {"a", "b", "c", "d", "e"}},
        {0, 4, true, {}},
        {3, 4, true, {"a", "b", "c"}},
    };
    for (const RemoveCase& c : removals)
    {
        Array<String> a = strings({"a", "b", "c", "d", "e"});
        a.removeRange(c.from, c.to, c.inclusive);
        EXPECT_EQ(c.expected, texts(a)) << c.from << ".." << c.to;
        EXPECT_TRUE(slotsBeyondSizeAreEmpty(a));
    }
}

TEST(Array, MoveAndSwap)
{
    struct Case
    {
        int from, to;
        std::vector<std::string> expected;
    };
    // The element leaves from and lands at to, so 0 to 3 carries "a" to the end.
    const Case cases[] = {
        {0, 3, {"b", "c", "d", "a"}},
        {3, 0, {"d", "a", "b", "c"}},
        {1, 2, {"a", "c", "b", "d"}},
        {2, 2, {"a", "b", "c", "d"}},
    };
    for (const Case& c : cases)
    {
        Array<String> a = strings({"a", "b", "c", "d"});
        a.move(c.from, c.to);
        EXPECT_EQ(c.expected, texts(a)) << c.from << " -> " << c.to;
    }
    Array<String> a = strings({"a", "b", "c"});
    a.swap(0, 2);
    EXPECT_EQ((std::vector<std::string>{"c", "b", "a"}), texts(a));
    a.swap(1, 1);
    EXPECT_EQ((std::vector<std::string>{"c", "b", "a"}), texts(a));
}

TEST(Array, SizesAndEmptyElements)
{
    Array<float> a = arrayOf({1.0f, 2.0f, 3.0f});
    a.setSize(5);
    // Growing by setSize pads with zero values.
    EXPECT_EQ((std::vector<float>{1, 2, 3, 0, 0}), contents(a));
    Array<float> b = arrayOf({1.0f, 2.0f, 3.0f});
    b.removeAt(0);
    // The slot freed by removeAt reads back as 0, not the old 3, when setSize exposes it again.
    b.setSize(3);
    EXPECT_EQ((std::vector<float>{2, 3, 0}), contents(b));
    Array<double> c = arrayOf({1.5, 2.5});
    c.resetElements();
    EXPECT_EQ(2, c.getSize());
    EXPECT_EQ((std::vector<double>{0, 0}), contents(c));
    c.resize(1);
    EXPECT_EQ(1, c.getSize());

    // Empty String elements read as null Strings.
    Array<String> s = strings({"x"});
    s.setSize(3);
    EXPECT_TRUE(s[1].isNull());
    EXPECT_TRUE(s[2].isNull());
    s[2] = String("y");
    s.resetElements();
    EXPECT_TRUE(s[0].isNull());
    EXPECT_TRUE(s[2].isNull());
    EXPECT_EQ(3, s.getSize());
}

TEST(Array, Equality)
{
    const float nan = std::nanf("");
    // A NaN element makes equals false, even when an array is compared with itself.
    EXPECT_FALSE(arrayOf({1.0f, nan}).equals(arrayOf({1.0f, nan})));
    Array<float> withNan = arrayOf({nan});
    EXPECT_FALSE(withNan.equals(withNan));
    EXPECT_TRUE(arrayOf({0.0f}).equals(arrayOf({-0.0f})));
    // Capacity is ignored: a default array of 16 slots equals one of 0.
    EXPECT_TRUE(Array<float>().equals(Array<float>(0)));
    EXPECT_FALSE(arrayOf({1.0f}).equals(arrayOf({1.0f, 2.0f})));
    EXPECT_TRUE(strings({"a", "b"}).equals(strings({"a", "b"})));
    Array<String> withNull = strings({"a"});
    withNull.add(String());
    // A null element never compares equal, so an array holding one is unequal to itself.
    EXPECT_FALSE(withNull.equals(withNull));
}

TEST(Array, AddingArrays)
{
    Array<String> a = strings({"a", "b"});
    // Adding itself doubles the array once rather than chasing its own growth.
    a.addAll(a);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "a", "b"}), texts(a));
    Array<String> b = strings({"x", "y"});
    b.insertAll(0, strings({"p", "q"}));
    EXPECT_EQ((std::vector<std::string>{"p", "q", "x", "y"}), texts(b));
    // Inserting at the size appends, and inserting an empty array is a no-op.
    b.insertAll(4, strings({"z"}));
    b.insertAll(1, Array<String>());
    b.insertAll(2, strings({"m", "n", "o"}));
    EXPECT_EQ((std::vector<std::string>{"p", "q", "m", "n", "o", "x", "y", "z"}), texts(b));
    EXPECT_TRUE(slotsBeyondSizeAreEmpty(b));
    // Inserting an array into itself inserts its former elements once.
    Array<String> c = strings({"a", "b"});
    c.insertAll(1, c);
    EXPECT_EQ((std::vector<std::string>{"a", "a", "b", "b"}), texts(c));
}

TEST(Array, RemovedElementOutlivesTheArray)
{
    String kept;
    {
        Array<String> a = strings({"first", "second"});
        kept = a.removeAt(0);
        // The array released its element; the returned copy holds the text.
        EXPECT_EQ(1, kept.text->referenceCount);
        EXPECT_EQ((std::vector<std::string>{"second"}), texts(a));
        // removeFirst hands back the element it took out.
        EXPECT_EQ("second", bytesOf(a.removeFirst()));
    }
    EXPECT_EQ("first", bytesOf(kept));
}

// Inserting one of the array's own elements: the reference would point into the block
// that growing reallocates and shifting rewrites, so the value is copied first.
TEST(Array, InsertingOwnElementWhileGrowing)
{
    Array<String> a;
    for (int i = 0; i < 16; ++i)
        a.add(String(std::to_string(i).c_str()));
    // The array must be full so that the next insert has to grow the block.
    ASSERT_EQ(a.storage.capacity, a.getSize());
    a.insert(0, a[5]);
    EXPECT_EQ("5", bytesOf(a[0]));
    EXPECT_EQ("0", bytesOf(a[1]));
    // 16 full slots plus one makes a need of 17, which gives 26.
    EXPECT_EQ(26, a.storage.capacity);
    // After the insert the size is 17, so insertLast lands at index 17.
    a.insertLast(a[0]);
    EXPECT_EQ("5", bytesOf(a[17]));
    // Shifting without growing moves the referenced element too.
    a.insert(1, a[3]);
    EXPECT_EQ("2", bytesOf(a[1]));
    EXPECT_EQ("0", bytesOf(a[2]));
    a.add(a[a.getSize() - 1]);
    EXPECT_EQ("5", bytesOf(a[a.getSize() - 1]));

    Array<int> numbers;
    for (int i = 0; i < 16; ++i)
        numbers.add(100 + i);
    // The same aliasing case for ints at a full capacity of 16.
    numbers.insertFirst(numbers[15]);
    EXPECT_EQ(115, numbers[0]);
    EXPECT_EQ(100, numbers[1]);

    // Removing by a reference to one of its own elements.
    Array<String> r = strings({"v", "w", "v"});
    // r[0] refers to a slot that the removal shifts, yet every "v" must still go.
    EXPECT_TRUE(r.removeAllValues(r[0]));
    EXPECT_EQ((std::vector<std::string>{"w"}), texts(r));
}

TEST(Array, CopyAndAssignment)
{
    Array<String> a(40);
    a.add(String("x"));
    a.add(String("y"));
    Array<String> copy(a);
    // The copy keeps the source's capacity of 40, not just its size.
    EXPECT_EQ(40, copy.storage.capacity);
    EXPECT_EQ(texts(a), texts(copy));
    // The copy shares each String's text pointer instead of holding new text.
    EXPECT_EQ(a[0].text, copy[0].text);

    Array<String> target(4);
    target = a; // need 2: no growth
    EXPECT_EQ(4, target.storage.capacity);
    Array<String> five = strings({"1", "2", "3", "4", "5"});
    target = five; // need 5: 5 * 3 / 2 + 1
    EXPECT_EQ(8, target.storage.capacity);
    EXPECT_EQ(texts(five), texts(target));
    target = a;
    EXPECT_EQ(8, target.storage.capacity); // never shrinks
    EXPECT_EQ(texts(a), texts(target));
    // Self-assignment leaves the contents intact.
    target = target;
    EXPECT_EQ(texts(a), texts(target));

    const String values[] = {String("p"), String(), String("q")};
    // Built from a pointer and a count, the array gets exactly that capacity and keeps the null
    // String.
    const Array<String> fixed(values, 3);
    EXPECT_EQ(3, fixed.getSize());
    EXPECT_EQ(3, fixed.storage.capacity);
    EXPECT_TRUE(fixed[1].isNull());

    Array<String> other = strings({"o"});
    Array<String> mine = strings({"m", "n"});
    // swapWith exchanges whole contents, sizes included.
    mine.swapWith(other);
    EXPECT_EQ((std::vector<std::string>{"o"}), texts(mine));
    EXPECT_EQ((std::vector<std::string>{"m", "n"}), texts(other));
}

TEST(Array, BuiltOperationsDispatchVirtually)
{
    RecordingArray a;
    a.insertFirst(1);
    a.insertLast(2);
    a.add(3);
    a.setFirst(4);
    a.setLast(5);
    // insertLast and add both insert at the current size, 1 and then 2, and setFirst and setLast
    // use set 0 and set 2.
    EXPECT_EQ((std::vector<std::string>{"insert 0", "insert 1", "insert 2", "set 0", "set 2"}), a.calls);
    a.calls.clear();
    a.add(4);
    a.add(4);
    a.calls.clear();
    // Starting from [4, 2, 5, 4, 4]: removeFirst removes at 0 and removeLast at 3.
    // removeFirstValue(2) removes at 0, 77 is absent, and removing all 4s removes at 1, leaving
    // [5].
    a.removeFirst();
    a.removeLast();
    a.removeFirstValue(2);
    a.removeLastValue(77);
    a.removeAllValues(4);
    EXPECT_EQ((std::vector<std::string>{"removeAt 0", "removeAt 3", "removeAt 0", "removeAt 1"}), a.calls);
    EXPECT_EQ((std::vector<int>{5}), contents(a));
    a.calls.clear();
    a.add(6);
    a.add(7);
    a.calls.clear();
    // From [5, 6, 7], retaining {7} removes 5 and then 6 at index 0, and removing {7} takes the
    // last element at 0.
    a.retainValues(arrayOf({7}));
    a.removeValues(arrayOf({7}));
    EXPECT_EQ((std::vector<std::string>{"removeAt 0", "removeAt 0", "removeAt 0"}), a.calls);
    EXPECT_EQ(0, a.getSize());
}
