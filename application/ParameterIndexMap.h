#pragma once

// Two-way translation between the application's parameter indices (the host's 0..24) and the
// local indices of one section, or of the editor's top bar. The five maps are built once when
// the code is loaded and only read afterwards, so their readers need no lock. Users hold them
// by pointer and never free them.

#include <initializer_list>
#include <utility>

#include "foundation/HashMap.h"

struct ParameterIndexMap
{
    // Puts each pair (application index, local index) into both maps, in the given order.
    ParameterIndexMap(std::initializer_list<std::pair<int, int>> pairs);

    // Application index to local index; test containsKey before get.
    HashMap<int, int> globalToLocal;
    // Local index to application index; test containsKey before get.
    HashMap<int, int> localToGlobal;
};

// The editor's top bar: 0 input level, 1 output level, 2 oversampling, 3 routing.
ParameterIndexMap& applicationParameterMap();
// The sections: the local index is the section processor's own parameter index.
ParameterIndexMap& vor1eParameterMap();
ParameterIndexMap& rad5ParameterMap();
ParameterIndexMap& div3uParameterMap();
ParameterIndexMap& tubeStageParameterMap();
