/*
 * Checks the chained hash map's table arithmetic by reading its buckets, count and threshold
 * directly. Capacities round up to a power of two, the threshold is buckets times the load factor
 * truncated, and the table doubles when an insertion would take the count past the threshold.
 * HookedMap counts the virtual hooks so tests can see which operations fire them and when.
 * traversal and bucketOf walk the buckets in index order and each chain from its head, which fixes
 * the order the tests compare. Hash codes of strings and ints, copying, assignment and the linked
 * list's links are covered too.
 */
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "foundation/HashMap.h"
#include "foundation/LinkedList.h"

namespace
{

typedef HashMap<int, int, DefaultHashGenerator> IntMap;
typedef HashMap<String, String, DefaultHashGenerator> StringMap;

// A map that counts its hook calls.
class HookedMap : public IntMap
{
public:
    // countWhenAdded records count inside onEntryAdded, showing whether the hook runs before the
    // count changes; -1 means the hook never ran.
    int accessed = 0, added = 0, updated = 0, removed = 0, countWhenAdded = -1;
    HookedMap() : IntMap(16, 0.75f) {}
    void onEntryAccessed(Entry*) override { ++accessed; }
    void onEntryAdded(Entry*) override
    {
        ++added;
        countWhenAdded = count;
    }
    void onEntryUpdated(Entry*) override { ++updated; }
    void onEntryRemoved(Entry*) override { ++removed; }
};

// Lists entries bucket by bucket, each chain from its head along next, so the result reflects the
// chain order.
std::vector<std::pair<int, int>> traversal(const IntMap& m)
{
    std::vector<std::pair<int, int>> out;
    for (int b = 0; b < m.buckets.getSize(); ++b)
        for (const IntMap::Entry* e = m.buckets[b]; e != nullptr; e = e->next)
            out.push_back({e->key, e->value});
    return out;
}

// The bucket that holds key, or -1.
int bucketOf(const IntMap& m, int key)
{
    for (int b = 0; b < m.buckets.getSize(); ++b)
        for (const IntMap::Entry* e = m.buckets[b]; e != nullptr; e = e->next)
            if (e->key == key)
                return b;
    return -1;
}

} // namespace

TEST(HashMap, BucketCountAndThreshold)
{
    struct Case
    {
        int capacity;
        float loadFactor;
        int buckets;
        int threshold;
    };
    // Capacity 17 rounds up to 32 buckets, and 32 × 0.75 gives a threshold of 24. Capacities 0 and
    // 1 both give 1 bucket, where 0.75 truncates to 0.
    const Case cases[] = {{16, 0.75f, 16, 12}, {17, 0.75f, 32, 24}, {1, 0.75f, 1, 0},
                          {0, 0.75f, 1, 0},    {1000, 0.5f, 1024, 512}, {2, 1.0f, 2, 2}};
    for (const Case& c : cases)
    {
        const IntMap m(c.capacity, c.loadFactor);
        EXPECT_EQ(c.buckets, m.buckets.getSize()) << c.capacity;
        EXPECT_EQ(c.threshold, m.threshold) << c.capacity;
        EXPECT_EQ(0, m.count);
        for (int b = 0; b < m.buckets.getSize(); ++b)
            EXPECT_EQ(nullptr, m.buckets[b]);
    }
    // One bucket and threshold 0: the first insertion doubles the table.
    IntMap one(1, 0.75f);
    // 2 buckets × 0.75 = 1.5, truncated to a threshold of 1.
    one.put(3, 4);
    EXPECT_EQ(2, one.buckets.getSize());
    EXPECT_EQ(1, one.threshold);
    EXPECT_TRUE(one.contains(3));
}

TEST(HashMap, GrowthByDoubling)
{
    IntMap m(16, 0.75f);
    // Twelve keys reach the threshold of 12 exactly without growth; the 13th passes it.
    for (int k = 0; k < 12; ++k)
        m.put(k * 7, k);
    EXPECT_EQ(16, m.buckets.getSize());
    m.put(1000, 12);
    EXPECT_EQ(32, m.buckets.getSize());
    EXPECT_EQ(24, m.threshold);
    EXPECT_EQ(13, m.count);
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(k, m.get(k * 7));
    EXPECT_EQ(12, m.get(1000));
    for (int k = 13; k < 24; ++k)
        m.put(5000 + k, k);
    EXPECT_EQ(32, m.buckets.getSize());
    // 24 entries sit at the threshold of 24, so this key doubles the table to 64 buckets with a
    // threshold of 48.
    m.put(9999, 0); // the 25th key
    EXPECT_EQ(64, m.buckets.getSize());
    EXPECT_EQ(48, m.threshold);
    EXPECT_EQ(25, m.count);
}

TEST(HashMap, HooksAroundAccessInsertionUpdateAndRemoval)
{
    HookedMap m;
    m.put(1, 10);
    EXPECT_EQ(1, m.added);
    EXPECT_EQ(0, m.countWhenAdded); // called before the count rises
    // Putting the same key replaces its value and fires the update hook; neither count nor added
    // changes.
    m.put(1, 11);
    EXPECT_EQ(1, m.added);
    EXPECT_EQ(1, m.updated);
    EXPECT_EQ(1, m.count);
    // contains and containsKey fire no access hook; only get on a present key does.
    EXPECT_FALSE(m.contains(2));
    EXPECT_TRUE(m.contains(1));
    EXPECT_TRUE(m.containsKey(1));
    EXPECT_EQ(0, m.accessed);
    EXPECT_EQ(11, m.get(1));
    EXPECT_EQ(1, m.accessed);
    // A key that is not there gives the empty value and no hook.
    EXPECT_EQ(0, m.get(2));
    EXPECT_EQ(1, m.accessed);
    // Keys 2 to 19 bring the total to 19 entries. Passing threshold 12 doubles the table to 32
    // buckets.
    for (int k = 2; k < 20; ++k)
        m.put(k, k);
    EXPECT_EQ(19, m.added); // the rehash runs no hook of this map
    // clear fires the removal hook once per entry and keeps the grown table and its threshold.
    m.clear();
    EXPECT_EQ(19, m.removed);
    EXPECT_EQ(0, m.count);
    EXPECT_EQ(32, m.buckets.getSize());
    EXPECT_EQ(24, m.threshold);
    EXPECT_TRUE(traversal(m).empty());
    // Putting a stored value back onto itself.
    m.put(5, 50);
    // 5 is the only entry after the clear, so it heads its bucket's chain.
    IntMap::Entry* e = m.buckets[m.indexFor(5)];
    // The new value is a reference into the stored entry itself, and the stored 50 must survive
    // the put.
    m.put(5, e->value);
    EXPECT_EQ(50, m.get(5));
}

TEST(HashMap, StringHashCodesAndBuckets)
{
    struct Case
    {
        const char* key;
        int hash;
        int bucketsOf16, bucketsOf32, bucketsOf64;
    };
    // "abc" gives 97·31² + 98·31 + 99 = 96354. The é bytes count as signed chars, -61·31 + -87 =
    // -1978.
    const Case cases[] = {
        {"abc", 96354, 2, 2, 32},
        {"", 0, 0, 0, 0},
        {"\xC3\xA9", -1978, 6, 7, 5},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.hash, DefaultHashGenerator::hashCode(String(c.key))) << c.key;
        EXPECT_EQ(c.bucketsOf16, StringMap(16, 0.75f).indexFor(String(c.key))) << c.key;
        EXPECT_EQ(c.bucketsOf32, StringMap(32, 0.75f).indexFor(String(c.key))) << c.key;
        EXPECT_EQ(c.bucketsOf64, StringMap(64, 0.75f).indexFor(String(c.key))) << c.key;
    }
    // A long key wraps around in 32 bits without overflow faults.
    std::string longKey(200, '\xFF');
    longKey += "zz";
    const int h = DefaultHashGenerator::hashCode(String(longKey.c_str()));
    (void)h;
    // The null String hashes to 0, like the empty string.
    EXPECT_EQ(0, DefaultHashGenerator::hashCode(String()));
}

TEST(HashMap, IntKeyBuckets)
{
    struct Case
    {
        int key;
        int hash;
        int bucketOf16;
        int bucketOf32;
    };
    // The int hash is the absolute value: -5 gives 5 and INT_MIN + 1 gives INT_MAX.
    const Case cases[] = {
        {5, 5, 5, 5},          {-5, 5, 5, 5},    {21, 21, 5, 20}, {17, 17, 1, 16},
        {16, 16, 0, 17},       {0, 0, 0, 0},     {INT_MAX, INT_MAX, 15, 30},
        {INT_MIN, INT_MIN, 0, 0}, // the most negative int has no absolute value: it hashes to itself
        {INT_MIN + 1, INT_MAX, 15, 30},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.hash, DefaultHashGenerator::hashCode(c.key)) << c.key;
        EXPECT_EQ(c.bucketOf16, IntMap(16, 0.75f).indexFor(c.key)) << c.key;
        EXPECT_EQ(c.bucketOf32, IntMap(32, 0.75f).indexFor(c.key)) << c.key;
    }
    IntMap m(16, 0.75f);
    m.put(INT_MIN, 1);
    m.put(0, 2);
    m.put(INT_MAX, 3);
    EXPECT_EQ(1, m.get(INT_MIN));
    EXPECT_EQ(2, m.get(0));
    EXPECT_EQ(3, m.get(INT_MAX));
    // INT_MIN still stores and reads back, and it lands in bucket 0 as the table above says.
    EXPECT_EQ(0, bucketOf(m, INT_MIN));
}

TEST(HashMap, TraversalOrder)
{
    IntMap m(16, 0.75f);
    // 5, 21 and -5 all take bucket 5 of 16, and 3 sits in an earlier bucket. Each new entry goes
    // to the head of its chain, so bucket 5 lists -5, 21, 5.
    m.put(5, 1);
    m.put(21, 2);
    m.put(3, 3);
    m.put(-5, 4);
    // Buckets in order, newest first within a bucket.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{3, 3}, {-5, 4}, {21, 2}, {5, 1}}), traversal(m));

    // A rehash re-inserts in traversal order, so entries that still share a bucket come out
    // reversed.
    IntMap r(16, 0.75f);
    // Twelve keys reach the threshold without growing. 1, 33 and 65 share a bucket, with 65, the
    // last added, at its head.
    for (int k : {1, 33, 65, 2, 4, 6, 8, 10, 12, 14, 15, 13})
        r.put(k, k);
    EXPECT_EQ(16, r.buckets.getSize());
    const int bucket = r.indexFor(1);
    EXPECT_EQ(65, r.buckets[bucket]->key);
    // The 13th key doubles the table. Re-inserting from each chain's head puts 65 in before 1, so
    // 1 ends at the head.
    r.put(99, 99);
    ASSERT_EQ(32, r.buckets.getSize());
    EXPECT_EQ(r.indexFor(1), r.indexFor(65));
    EXPECT_EQ(1, r.buckets[r.indexFor(1)]->key);
}

TEST(HashMap, CopyAndAssignment)
{
    IntMap source(16, 0.75f);
    // 20 keys pass the threshold of 12 once, growing the table to 32 buckets.
    for (int k = 0; k < 20; ++k)
        source.put(k * 16, k);
    ASSERT_EQ(32, source.buckets.getSize());
    const IntMap copy(source);
    EXPECT_EQ(source.buckets.getSize(), copy.buckets.getSize());
    EXPECT_EQ(source.count, copy.count);
    EXPECT_EQ(source.threshold, copy.threshold);
    EXPECT_EQ(traversal(source), traversal(copy));

    IntMap target(16, 0.75f);
    target.put(-1, -1);
    target = source;
    EXPECT_EQ(16, target.buckets.getSize());
    EXPECT_EQ(24, target.threshold);
    EXPECT_EQ(20, target.count);
    EXPECT_FALSE(target.contains(-1));
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ(k, target.get(k * 16));
    // Self-assignment leaves all 20 entries in place.
    target = target;
    EXPECT_EQ(20, target.count);
}

TEST(HashMap, StringKeysAndValues)
{
    StringMap metadata(16, 0.75f);
    metadata.put(String("Author"), String("someone"));
    metadata.put(String("Comment"), String("a\nb"));
    // Re-putting Author replaces its value, so the count stays at 2.
    metadata.put(String("Author"), String("someone else"));
    EXPECT_EQ(2, metadata.count);
    EXPECT_EQ("someone else", bytesOf(metadata.get(String("Author"))));
    // Lookups are case-sensitive, and the null String is not a key here.
    EXPECT_FALSE(metadata.contains(String()));
    EXPECT_FALSE(metadata.contains(String("author")));
    // The copy is independent: adding to it leaves the original at 2 entries.
    StringMap copy(metadata);
    copy.put(String("Extra"), String("x"));
    EXPECT_EQ(2, metadata.count);
    EXPECT_EQ(3, copy.count);
    metadata = copy;
    EXPECT_EQ(3, metadata.count);
    // 40 more keys bring 43 entries. Passing thresholds 12 and 24 takes the table to 64 buckets
    // with a threshold of 48.
    for (int i = 0; i < 40; ++i)
        metadata.put(String(std::to_string(i).c_str()), String("v"));
    EXPECT_EQ(43, metadata.count);
    EXPECT_EQ(64, metadata.buckets.getSize());
    EXPECT_EQ("x", bytesOf(metadata.get(String("Extra"))));
}

TEST(LinkedList, NodesAndWalk)
{
    LinkedList<int*> empty;
    EXPECT_EQ(0, empty.count);
    EXPECT_EQ(nullptr, empty.head);

    int a = 1, b = 2, c = 3;
    LinkedList<int*> list;
    // add appends at the tail, so head stays the first value added and the forward walk sees 1, 2,
    // 3.
    list.add(&a);
    list.add(&b);
    list.add(&c);
    EXPECT_EQ(3, list.count);
    // Forward along next to the last node, then back along previous to head.
    std::vector<int> seen;
    LinkedList<int*>::Node* node = list.head;
    EXPECT_EQ(nullptr, node->previous);
    for (; node->next != nullptr; node = node->next)
        seen.push_back(*node->value);
    seen.push_back(*node->value);
    // Starting from the node before the last keeps the last value from being counted twice.
    for (node = node->previous; node != nullptr; node = node->previous)
        seen.push_back(*node->value);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 2, 1}), seen);
}
