/*
 * These tests check that OwnedPointersArray deletes the objects it holds when it is destroyed,
 * cleared or loses entries through removal calls. set, swapWith and removeRange with a false last
 * argument delete nothing. They also check the pointer rearrangement done by PointersArray::move.
 * Section objects log their names to a shared static vector on destruction, so each test clears
 * that log first and then compares which objects died and in what order. Letter arrays are
 * rendered as strings so that each move case can state its expected layout compactly.
 */
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/PointersArray.h"

namespace
{

// A polymorphic element that records its deletion by name, like a filter section, a
// parameter or a slave editor deleted through a base pointer.
class Section
{
public:
    // Names are recorded in destruction order and shared across tests, so each test clears the
    // list before use.
    static std::vector<std::string> deleted;
    std::string name;
    explicit Section(const char* n) : name(n) {}
    virtual ~Section() { deleted.push_back(name); }
};
std::vector<std::string> Section::deleted;

class DerivedSection : public Section
{
public:
    static int derivedDestructions;
    explicit DerivedSection(const char* n) : Section(n) {}
    // Counting here shows that deleting through a Section pointer also ran the derived destructor.
    ~DerivedSection() override { ++derivedDestructions; }
};
int DerivedSection::derivedDestructions = 0;

struct Letter
{
    char c;
};

// Renders each slot as its letter, or '_' for a null slot, giving expected layouts such as
// "DABC_".
std::string lettersOf(const Array<Letter*>& a)
{
    std::string out;
    for (int i = 0; i < a.getSize(); ++i)
        out += a[i] == nullptr ? '_' : a[i]->c;
    return out;
}

} // namespace

TEST(OwnedPointersArray, DestructionDeletesEveryObjectOnce)
{
    Section::deleted.clear();
    DerivedSection::derivedDestructions = 0;
    {
        OwnedPointersArray<Section> owned;
        owned.add(new Section("p"));
        // The null entry is kept but deletes nothing. Only p and q are recorded, in index order.
        owned.add(nullptr);
        owned.add(new DerivedSection("q"));
    }
    EXPECT_EQ((std::vector<std::string>{"p", "q"}), Section::deleted);
    EXPECT_EQ(1, DerivedSection::derivedDestructions);

    // A heap-allocated owning array deleted through its base type deletes the objects too.
    Section::deleted.clear();
    Array<Section*>* base = new OwnedPointersArray<Section>(0);
    base->add(new Section("r"));
    delete base;
    EXPECT_EQ((std::vector<std::string>{"r"}), Section::deleted);
}

TEST(OwnedPointersArray, RemovalsDelete)
{
    Section::deleted.clear();
    OwnedPointersArray<Section> owned;
    Section* p = new Section("p");
    Section* q = new Section("q");
    Section* r = new Section("r");
    owned.add(p);
    owned.add(q);
    owned.add(r);
    // An owning removeAt deletes the object and returns nullptr rather than the pointer. The later
    // entry r shifts down to index 1.
    EXPECT_EQ(nullptr, owned.removeAt(1));
    EXPECT_EQ((std::vector<std::string>{"q"}), Section::deleted);
    ASSERT_EQ(2, owned.getSize());
    EXPECT_EQ(p, owned[0]);
    EXPECT_EQ(r, owned[1]);
    EXPECT_EQ(nullptr, owned.removeLast());
    EXPECT_EQ((std::vector<std::string>{"q", "r"}), Section::deleted);
    EXPECT_EQ(nullptr, owned[1]);

    Section* s = new Section("s");
    owned.add(s);
    // removeFirstValue deletes p, so removeLastValue then finds no p. removeAllValues deletes s
    // once.
    EXPECT_TRUE(owned.removeFirstValue(p));
    EXPECT_FALSE(owned.removeLastValue(p));
    EXPECT_TRUE(owned.removeAllValues(s));
    EXPECT_EQ((std::vector<std::string>{"q", "r", "p", "s"}), Section::deleted);
    EXPECT_EQ(0, owned.getSize());
}

TEST(OwnedPointersArray, ClearDeletesAndKeepsTheBlock)
{
    Section::deleted.clear();
    // The capacity of 4 survives clear. After setSize(2) the slots that come back read null, not
    // the deleted pointers.
    OwnedPointersArray<Section> owned(4);
    owned.add(new Section("a"));
    owned.add(new Section("b"));
    owned.add(new Section("c"));
    owned.clear();
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), Section::deleted);
    EXPECT_EQ(0, owned.getSize());
    EXPECT_EQ(4, owned.storage.capacity);
    owned.setSize(2);
    EXPECT_EQ(nullptr, owned[0]);
    EXPECT_EQ(nullptr, owned[1]);
}

TEST(OwnedPointersArray, ValueRemovalsAgainstOtherArrays)
{
    Section::deleted.clear();
    OwnedPointersArray<Section> owned;
    Section* p = new Section("p");
    Section* q = new Section("q");
    owned.add(p);
    owned.add(q);
    PointersArray<Section> other;
    other.add(p);
    other.add(p);
    // p appears twice in other but is deleted once, because each owned entry is checked against
    // the values listed there.
    owned.removeValues(other);
    EXPECT_EQ((std::vector<std::string>{"p"}), Section::deleted);
    ASSERT_EQ(1, owned.getSize());
    EXPECT_EQ(q, owned[0]);

    owned.add(new Section("r"));
    // Retaining against an empty array removes and deletes every entry.
    owned.retainValues(PointersArray<Section>());
    EXPECT_EQ((std::vector<std::string>{"p", "q", "r"}), Section::deleted);
    EXPECT_EQ(0, owned.getSize());

    Section* keep = new Section("keep");
    Section* drop = new Section("drop");
    owned.add(drop);
    owned.add(keep);
    PointersArray<Section> keepers;
    keepers.add(keep);
    // Only drop, which is absent from keepers, is deleted.
    owned.retainValues(keepers);
    EXPECT_EQ("drop", Section::deleted.back());
    ASSERT_EQ(1, owned.getSize());
    EXPECT_EQ(keep, owned[0]);
}

TEST(OwnedPointersArray, AddAllTakesOwnership)
{
    Section::deleted.clear();
    PointersArray<Section> built;
    built.add(new Section("a"));
    built.add(new Section("b"));
    {
        OwnedPointersArray<Section> cascade(16);
        // The pointers are copied as they are, so cascade deletes a and b when its scope ends,
        // while built still lists them.
        cascade.addAll(built);
        EXPECT_EQ(2, cascade.getSize());
        EXPECT_EQ(built[0], cascade[0]);
        // Adding itself lists nothing twice.
        cascade.addAll(cascade);
        EXPECT_EQ(2, cascade.getSize());
        EXPECT_TRUE(Section::deleted.empty());
    }
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), Section::deleted);
    // The source still lists the (now deleted) pointers; it never deletes them.
    EXPECT_EQ(2, built.getSize());
}

TEST(OwnedPointersArray, OverwritingDeletesNothing)
{
    Section::deleted.clear();
    // Built from a block of null pointers, then filled entry by entry.
    Section* nulls[3] = {nullptr, nullptr, nullptr};
    OwnedPointersArray<Section> parameters(nulls, 3);
    EXPECT_EQ(3, parameters.getSize());
    Section* first = new Section("first");
    // Overwriting slot 0 leaves the first object alive, as the empty deletion log then shows.
    parameters.set(0, first);
    parameters.set(0, new Section("second"));
    EXPECT_TRUE(Section::deleted.empty());
    delete first; // the overwritten object is the caller's
    Section* second = parameters[0];
    // Slot 0 is dropped without deletion. The only logged name is "first", deleted by the caller
    // above.
    parameters.removeRange(0, 1, false);
    EXPECT_EQ((std::vector<std::string>{"first"}), Section::deleted);
    EXPECT_EQ(2, parameters.getSize());
    delete second; // so is one dropped by removeRange
}

TEST(OwnedPointersArray, ExchangeMovesOwnership)
{
    Section::deleted.clear();
    OwnedPointersArray<Section> filters;
    OwnedPointersArray<Section> previous;
    filters.add(new Section("old"));
    previous.add(new Section("older"));
    // The swap moves ownership along with the contents, so clearing previous deletes "old".
    filters.swapWith(previous);
    EXPECT_EQ("older", filters[0]->name);
    previous.clear();
    EXPECT_EQ((std::vector<std::string>{"old"}), Section::deleted);
}

TEST(PointersArray, MoveWithEmptySlot)
{
    Letter A{'A'}, B{'B'}, C{'C'}, D{'D'};
    struct Case
    {
        std::vector<Letter*> start;
        int from, to;
        bool useEmptySlot;
        const char* expected;
    };
    // With an empty slot, the expected layouts match taking the null out, moving among the rest
    // and leaving the null at the source index. For ABxCD moving 4 to 0, ABCD becomes DABC and the
    // null lands at index 4, giving "DABC_". Without an empty slot, or with false, it is a plain
    // move, giving "DAB_C". Moving an index onto itself changes nothing.
    const Case cases[] = {
        {{&A, &B, nullptr, &C, &D}, 4, 0, true, "DABC_"},
        {{&A, nullptr, &B, &C, &D}, 0, 4, true, "_BCDA"},
        {{&A, &B, &C, &D}, 3, 1, true, "ADBC"},
        {{&A, &B, &C, &D}, 3, 1, false, "ADBC"},
        {{nullptr, &A, &B}, 2, 0, true, "BA_"},
        {{&A, &B, nullptr, &C, &D}, 4, 0, false, "DAB_C"},
        {{&A, &B, &C}, 1, 1, true, "ABC"},
        {{&A, &B, nullptr}, 0, 2, true, "_BA"},
    };
    for (const Case& c : cases)
    {
        PointersArray<Letter> a;
        for (Letter* l : c.start)
            a.add(l);
        a.move(c.from, c.to, c.useEmptySlot);
        EXPECT_EQ(c.expected, lettersOf(a)) << c.from << " -> " << c.to << (c.useEmptySlot ? " using an empty slot" : "");
        EXPECT_EQ(static_cast<int>(c.start.size()), a.getSize());
    }
    // The two-argument move stays reachable.
    PointersArray<Letter> a;
    a.add(&A);
    a.add(&B);
    // With two entries, moving index 0 to index 1 gives "BA".
    a.move(0, 1);
    EXPECT_EQ("BA", lettersOf(a));
}
