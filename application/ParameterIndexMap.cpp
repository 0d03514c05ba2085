/*
 * Fixed two-way maps between the host's global parameter indices and each module's local ones.
 * Every global index from 0 to 24 appears in exactly one of the five maps, and local indices start
 * at 0 in each map.
 */
#include "application/ParameterIndexMap.h"

ParameterIndexMap::ParameterIndexMap(std::initializer_list<std::pair<int, int>> pairs)
    : globalToLocal(16, 0.75f), localToGlobal(16, 0.75f)
{
    // Each pair is stored both ways, so lookups run in either direction.
    for (const std::pair<int, int>& pair : pairs)
    {
        globalToLocal.put(pair.first, pair.second);
        localToGlobal.put(pair.second, pair.first);
    }
}

ParameterIndexMap& applicationParameterMap()
{
    static ParameterIndexMap map{{0, 0}, {22, 1}, {23, 2}, {24, 3}};
    return map;
}

ParameterIndexMap& vor1eParameterMap()
{
    static ParameterIndexMap map{{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 6}, {8, 7}, {9, 8}};
    return map;
}

ParameterIndexMap& rad5ParameterMap()
{
    static ParameterIndexMap map{{10, 0}, {11, 1}, {12, 2}, {13, 3}, {14, 4}, {15, 5}, {16, 6}};
    return map;
}

ParameterIndexMap& div3uParameterMap()
{
    static ParameterIndexMap map{{17, 0}, {18, 1}, {19, 2}};
    return map;
}

ParameterIndexMap& tubeStageParameterMap()
{
    static ParameterIndexMap map{{20, 0}, {21, 1}};
    return map;
}

namespace {

// Builds the five maps while the code is loaded, before any host thread can read them.
[[maybe_unused]] const bool builtAtLoad = (applicationParameterMap(), vor1eParameterMap(), rad5ParameterMap(),
                                           div3uParameterMap(), tubeStageParameterMap(), true);

} // namespace
