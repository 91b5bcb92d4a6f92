/*
 * Checks a VIEW declaration against the limits of the format, then writes a header, the filter and
 * order texts, a struct part and a list of component kinds. The struct part comes from a
 * depth-first walk of the join tree, in which AddJoin and AddJoinList call each other. The same
 * walk registers the files and keys with the view and notes their kinds in m_Comps, which keeps
 * both in one order. ViewLimits has to finish its own walk before that one starts, since
 * registration reaches the caller's view.
 */
#include "descriptors/CViewInfo.h"

#include <limits>
#include <stdexcept>
#include <string>

#include "descriptors/RtlRecords.h"

namespace TavorenCompilerFile {

namespace {

constexpr uint8_t kFileComponent = 0;
constexpr uint8_t kKeyComponent = 1;
constexpr uint8_t kFileJoinMarker = 0xFF;
// Stands where the field count would be. Counts run from 0 to 32767, so it cannot be mistaken for
// one.
constexpr int16_t kNoProjection = -1;
constexpr int32_t kMax16 = std::numeric_limits<int16_t>::max();
constexpr int32_t kMin16 = std::numeric_limits<int16_t>::min();
constexpr std::size_t kMaxList = 255;

std::vector<const IASTViewJoin*> Joins(const Collection<IASTViewJoin>& joins) {
    return joins ? *joins : std::vector<const IASTViewJoin*>();
}

std::vector<int32_t> ProjectedFields(const IASTViewProject* proj) {
    if (proj == nullptr) return {};
    IntArray fields = proj->GetFields();
    return fields ? std::move(*fields) : std::vector<int32_t>();
}

std::vector<int32_t> LinkingFields(const IASTViewJoin& join) {
    IntArray fields = join.GetFields();
    return fields ? std::move(*fields) : std::vector<int32_t>();
}

[[noreturn]] void Reject(const std::string& what) { throw std::invalid_argument("view: " + what); }

// Everything the format cannot hold is found before the first component is
// announced, so a rejected view leaves the compiler's component list alone.
class ViewLimits {
public:
    // The total is tested last because CheckList raises m_nComps while it walks the tree. The
    // count is not reset, so an instance serves for one view.
    void Check(const IASTView& view) {
        CheckProject(view.GetProj(), "the primary file's projection");
        CheckList(view.GetJoins(), "the view's join list");
        if (m_nComps > static_cast<std::size_t>(Tavoren::kMaxViewComponents)) {
            Reject("has " + std::to_string(m_nComps) +
                   " components (the primary file and one per join); at most " +
                   std::to_string(Tavoren::kMaxViewComponents) + " fit the descriptor");
        }
    }

private:
    void CheckList(const Collection<IASTViewJoin>& joins, const std::string& where) {
        const std::vector<const IASTViewJoin*> list = Joins(joins);
        if (list.size() > kMaxList) {
            Reject(where + " has " + std::to_string(list.size()) +
                   " joins; at most 255 fit the descriptor");
        }
        for (const IASTViewJoin* join : list) {
            // At this point m_nComps counts the components before this join, so the first join is
            // reported as join 1 and the numbers run on through nested lists.
            CheckJoin(*join, "join " + std::to_string(m_nComps));
        }
    }

    void CheckJoin(const IASTViewJoin& join, const std::string& where) {
        ++m_nComps;
        // Links are checked only for a join with a key, as AddJoin writes them only then.
        if (join.GetKey() != nullptr) {
            const std::vector<int32_t> links = LinkingFields(join);
            if (links.size() > kMaxList) {
                Reject(where + " has " + std::to_string(links.size()) +
                       " linking fields; at most 255 fit the descriptor");
            }
            for (const int32_t link : links) {
                // A link is stored as one signed value, so -32768 passes here. In a projection it
                // is refused, because there the magnitude 32768 would have to fit.
                if (link < kMin16 || link > kMax16) {
                    Reject(where + " links field number " + std::to_string(link) +
                           ", which does not fit 16 bits");
                }
            }
        }
        CheckProject(join.GetProj(), where + "'s projection");
        CheckList(join.GetJoins(), where + "'s nested join list");
    }

    static void CheckProject(const IASTViewProject* proj, const std::string& where) {
        const std::vector<int32_t> fields = ProjectedFields(proj);
        if (fields.size() > static_cast<std::size_t>(kMax16)) {
            Reject(where + " has " + std::to_string(fields.size()) +
                   " fields; at most 32767 fit the descriptor");
        }
        for (const int32_t f : fields) {
            // A negative number is stored as -1 and its magnitude.
            if (f > kMax16 || f < -kMax16) {
                Reject(where + " names field number " + std::to_string(f) +
                       ", which does not fit 16 bits");
            }
        }
    }

    // The primary file is the first component.
    std::size_t m_nComps = 1;
};

}  // namespace

CViewInfo::CViewInfo(IASTView& pView) {
    ViewLimits().Check(pView);

    Tavoren::RtlView header{};
    m_writer.Reserve(sizeof header);
    if (const Text filter = pView.GetFilter()) {
        header.nFilterOffset = m_writer.Position();
        m_writer.StrCopy(*filter);
    }
    if (const Text order = pView.GetOrder()) {
        header.nOrderOffset = m_writer.Position();
        m_writer.StrCopy(*order);
    }
    header.nStructOffset = m_writer.Position();
    CopyTypeDesc(pView);
    // Measured before the component kinds are appended, so the length covers the struct part
    // alone.
    header.nStructLen = m_writer.Position() - header.nStructOffset;

    header.nComps = static_cast<int32_t>(m_Comps.size());
    header.nCompsOffset = m_writer.Position();
    for (const uint8_t kind : m_Comps) {
        m_writer.AppendByte(kind);
    }
    m_writer.Store(0, header);
    m_arrViewInfo = m_writer.ArrayCopy();
}

void CViewInfo::RecordComponent(uint8_t kind) { m_Comps.push_back(kind); }

void CViewInfo::CopyTypeDesc(IASTView& view) {
    m_writer.AppendInt16(0);
    // Registered ahead of the joins, which makes the primary file the first component, as the
    // starting count in ViewLimits assumes.
    view.RegisterFile(view.GetPrimary());
    RecordComponent(kFileComponent);
    AddProject(view.GetProj());
    AddJoinList(view, view.GetJoins());
    m_writer.AppendInt16(0);
}

void CViewInfo::AddJoinList(IASTView& view, const Collection<IASTViewJoin>& joins) {
    const std::vector<const IASTViewJoin*> list = Joins(joins);
    // Only the first entry of a list carries the list's length.
    uint8_t n = static_cast<uint8_t>(list.size());
    // A list of three joins gets the leading bytes 3, 0 and 0, and an empty list writes nothing at
    // all. The cast above is lossless because CheckList refused longer lists.
    for (const IASTViewJoin* join : list) {
        AddJoin(view, *join, n);
        n = 0;
    }
}

void CViewInfo::AddJoin(IASTView& view, const IASTViewJoin& join, uint8_t n) {
    m_writer.AppendByte(n);
    if (const IASTFileKey* key = join.GetKey()) {
        view.RegisterKey(*key);
        RecordComponent(kKeyComponent);
        const std::vector<int32_t> links = LinkingFields(join);
        m_writer.AppendByte(static_cast<uint8_t>(links.size()));
        for (const int32_t link : links) {
            m_writer.AppendInt16(static_cast<int16_t>(link));
        }
    } else {
        view.RegisterFile(join.GetFile());
        RecordComponent(kFileComponent);
        m_writer.AppendByte(kFileJoinMarker);
        // An absent expression is written as an empty text, a single zero byte, so the inner flag
        // still follows a terminator.
        m_writer.StrCopy(join.GetExpr().value_or(std::string()));
    }
    m_writer.AppendByte(join.IsInner() ? 1 : 0);
    AddProject(join.GetProj());
    // Nested joins land directly behind their parent and before its next sibling, the order in
    // which ViewLimits counted them.
    AddJoinList(view, join.GetJoins());
}

void CViewInfo::AddProject(const IASTViewProject* proj) {
    const std::vector<int32_t> fields = ProjectedFields(proj);
    // A missing projection and one with an empty field list are written alike.
    if (fields.empty()) {
        m_writer.AppendInt16(kNoProjection);
        return;
    }
    // The count is of fields, not of 16-bit values, and a negative field takes two of those.
    // Fields 2 and -5 are written as 2, 2, -1, 5.
    m_writer.AppendInt16(static_cast<int16_t>(fields.size()));
    for (const int32_t f : fields) {
        if (f >= 0) {
            m_writer.AppendInt16(static_cast<int16_t>(f));
        } else {
            m_writer.AppendInt16(-1);
            m_writer.AppendInt16(static_cast<int16_t>(-f));
        }
    }
}

}  // namespace TavorenCompilerFile
