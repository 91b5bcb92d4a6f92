// The view-descriptor writer: lays out a VIEW declaration's blob and
// announces the view's components to the view, in component order.
#pragma once

#include <cstdint>
#include <vector>

#include "descriptors/BlobWriter.h"
#include "descriptors/IASTView.h"

namespace TavorenCompilerFile {

class CViewInfo {
public:
    // Throws std::invalid_argument before announcing any component, and
    // leaves no blob, when the view does not fit the format: more than 1000
    // components, more than 255 joins in one list or linking fields in one
    // join, projection counts or field numbers outside 16 bits.
    explicit CViewInfo(IASTView& pView);

    std::vector<uint8_t> m_arrViewInfo;

private:
    void CopyTypeDesc(IASTView& view);
    void AddJoin(IASTView& view, const IASTViewJoin& join, uint8_t n);
    void AddJoinList(IASTView& view, const Collection<IASTViewJoin>& joins);
    void AddProject(const IASTViewProject* proj);
    void RecordComponent(uint8_t kind);

    BlobWriter m_writer;
    // Kinds of the components, 0 file, 1 key.
    std::vector<uint8_t> m_Comps;
};

}  // namespace TavorenCompilerFile
