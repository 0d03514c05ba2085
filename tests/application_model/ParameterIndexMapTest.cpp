/*
 * Checks the five parameter index maps, which pair each application parameter index with a
 * section's local index in two hash tables, one per direction. Every index from 0 to 24 must
 * belong to exactly one map and come back unchanged through the reverse table, and each map must
 * hold exactly its listed pairs.
 */
#include "application/ParameterIndexMap.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Pairs the name used in failure messages with the map it names and the pairs that map must hold.
struct NamedMap
{
    const char* name;
    ParameterIndexMap* map;
    // (application index, local index), as the section or the top bar numbers them.
    std::vector<std::pair<int, int>> pairs;
};

std::vector<NamedMap> allMaps()
{
    return {
        {"top bar", &applicationParameterMap(), {{0, 0}, {22, 1}, {23, 2}, {24, 3}}},
        {"VOR-1E", &vor1eParameterMap(), {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 6}, {8, 7}, {9, 8}}},
        {"RAD-5", &rad5ParameterMap(), {{10, 0}, {11, 1}, {12, 2}, {13, 3}, {14, 4}, {15, 5}, {16, 6}}},
        {"DIV-3U", &div3uParameterMap(), {{17, 0}, {18, 1}, {19, 2}}},
        {"tube stage", &tubeStageParameterMap(), {{20, 0}, {21, 1}}},
    };
}

} // namespace

TEST(ParameterIndexMap, EveryApplicationIndexBelongsToExactlyOneMap)
{
    // The range runs from below 0 to well past 24, so keys outside 0..24 are checked to be absent
    // from every map.
    for (int g = -3; g < 40; ++g)
    {
        int holders = 0;
        for (const NamedMap& m : allMaps())
        {
            if (!m.map->globalToLocal.containsKey(g))
                continue;
            ++holders;
            const int local = m.map->globalToLocal.get(g);
            // Round trip: a local index found for g must map back to g itself.
            ASSERT_TRUE(m.map->localToGlobal.containsKey(local)) << m.name << " " << g;
            EXPECT_EQ(m.map->localToGlobal.get(local), g) << m.name;
        }
        EXPECT_EQ(holders, g >= 0 && g <= 24 ? 1 : 0) << g;
    }
}

TEST(ParameterIndexMap, PairsAsTheSectionsNumberTheirParameters)
{
    for (const NamedMap& m : allMaps())
    {
        EXPECT_EQ(m.map->globalToLocal.count, static_cast<int>(m.pairs.size())) << m.name;
        EXPECT_EQ(m.map->localToGlobal.count, static_cast<int>(m.pairs.size())) << m.name;
        // Both tables have 16 buckets whatever their entry count, which here runs from 2 to 9.
        EXPECT_EQ(m.map->globalToLocal.buckets.getSize(), 16) << m.name;
        EXPECT_EQ(m.map->localToGlobal.buckets.getSize(), 16) << m.name;
        for (const auto& pair : m.pairs)
        {
            ASSERT_TRUE(m.map->globalToLocal.containsKey(pair.first)) << m.name;
            EXPECT_EQ(m.map->globalToLocal.get(pair.first), pair.second) << m.name;
            EXPECT_EQ(m.map->localToGlobal.get(pair.second), pair.first) << m.name;
        }
        // A local index beyond the section's controls maps to nothing.
        EXPECT_FALSE(m.map->localToGlobal.containsKey(static_cast<int>(m.pairs.size()))) << m.name;
        EXPECT_FALSE(m.map->localToGlobal.containsKey(-1)) << m.name;
    }
    // The accessor hands out one shared map, not a fresh one per call.
    EXPECT_EQ(&applicationParameterMap(), &applicationParameterMap());
}
