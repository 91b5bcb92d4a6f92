// The structure description of a view (TavView.pStruct): the primary file's
// projection and the tree of joins. The description carries no length of its
// own; the Open request hands over its byte count, and the reader checks every
// count, length and text against those bytes before it takes them. A random,
// truncated or overlong description is an InvalidView error, never a read
// outside the bytes handed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace TavorenDrv {

struct ViewJoin {
    bool bKeyJoin = false;
    std::vector<int32_t> aLinks;  // key join: linking field numbers of the parent file
    std::string sExpression;      // file join: the join expression
    bool bInner = false;
    std::vector<int32_t> aProject;  // empty: every field
    std::vector<ViewJoin> aJoins;
    int32_t nComponent = 0;  // its place in the view's component list
    int32_t nParent = 0;     // the component whose record it joins to
    int32_t nSubtree = 1;    // components of the join and its nested joins
};

struct ViewStructure {
    static constexpr size_t kMaxBytes = size_t{1024} * 1024;
    static constexpr int32_t kMaxComponents = 1000;

    std::vector<int32_t> aProject;
    std::vector<ViewJoin> aJoins;
    int32_t nComponents = 1;

    // The description must fill `bytes` exactly, and hold at most kMaxBytes
    // (the view writer's own limit).
    static ViewStructure Parse(std::span<const uint8_t> bytes);
};

}  // namespace TavorenDrv
