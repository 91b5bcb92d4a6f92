/*
 * Turns a view's byte description into a ViewStructure in one forward pass. Parse checks the
 * frame: two zero bytes, the primary projection, an optional join list, two zero bytes and nothing
 * after them. Projection and Builder share one Reader, so calls must follow the order of the
 * bytes, while Builder also keeps the running component number. Any mismatch throws InvalidView,
 * so no partly filled structure reaches the caller.
 */
#include "engine/views/ViewStructure.h"

#include <cstring>

#include "engine/core/EngineError.h"

namespace TavorenDrv {

namespace {

// List and Join call each other once per nesting level, so this bounds the stack use. The top list
// has depth 1: level 64 passes, level 65 fails.
constexpr int kMaxDepth = 64;

class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    uint8_t Byte() {
        Need(1);
        return m_bytes[m_n++];
    }

    int16_t Word() {
        Need(2);
        int16_t v = 0;
        // Copied rather than read through a pointer cast, because a text or a single byte before
        // it can leave the word at an odd position.
        std::memcpy(&v, m_bytes.data() + m_n, sizeof v);
        m_n += 2;
        return v;
    }

    uint8_t Peek() {
        Need(1);
        return m_bytes[m_n];
    }

    // Takes the closing zero but does not store it. A text without one runs into the check in Byte
    // and fails there.
    std::string Text() {
        std::string s;
        for (uint8_t c = Byte(); c != 0; c = Byte()) {
            s.push_back(static_cast<char>(c));
        }
        return s;
    }

    size_t Left() const { return m_bytes.size() - m_n; }

    [[noreturn]] void Fail(const std::string& what) const {
        throw EngineError(ErrorCode::InvalidView, "byte " + std::to_string(m_n) + ": " + what);
    }

private:
    // The position moves only after this check, so it never passes the end and Left cannot wrap
    // around.
    void Need(size_t n) const {
        if (n > Left()) {
            Fail("the structure ends after " + std::to_string(m_bytes.size()) + " bytes");
        }
    }

    std::span<const uint8_t> m_bytes;
    size_t m_n = 0;
};

// Count -1 means every field and gives an empty list. An entry of -1 is a marker dropped in favour
// of the number after it: the words 2, 5, -1, 7 give fields 5 and 7.
std::vector<int32_t> Projection(Reader& in) {
    std::vector<int32_t> fields;
    const int16_t count = in.Word();
    if (count == -1) {
        return fields;
    }
    if (count < 0) {
        in.Fail("impossible projection count " + std::to_string(count));
    }
    for (int16_t i = 0; i < count; ++i) {
        int16_t f = in.Word();
        if (f == -1) {
            f = in.Word();
            if (f <= 0) {
                in.Fail("impossible projection entry");
            }
        } else if (f < 0) {
            in.Fail("impossible projection entry");
        }
        fields.push_back(f);
    }
    return fields;
}

class Builder {
public:
    explicit Builder(Reader& in) : m_in(in) {}

    std::vector<ViewJoin> List(int32_t parent, int depth) {
        if (depth > kMaxDepth) {
            m_in.Fail("joins nest too deeply");
        }
        std::vector<ViewJoin> joins;
        const uint8_t count = m_in.Byte();
        for (uint8_t i = 0; i < count; ++i) {
            if (i > 0 && m_in.Byte() != 0) {
                m_in.Fail("a later join of a list must start with 0");
            }
            joins.push_back(Join(parent, depth));
        }
        return joins;
    }

    int32_t Components() const { return m_nComponents; }

private:
    ViewJoin Join(int32_t parent, int depth) {
        ViewJoin j;
        // Numbers are handed out before the nested joins are read, so a parent's number is lower
        // than its children's.
        j.nComponent = m_nComponents++;
        j.nParent = parent;
        if (m_nComponents > ViewStructure::kMaxComponents) {
            m_in.Fail("more than " + std::to_string(ViewStructure::kMaxComponents) + " components");
        }
        const uint8_t links = m_in.Byte();
        // 0xFF announces an expression instead of a link count, so a key join has at most 254
        // links.
        if (links == 0xFF) {
            j.sExpression = m_in.Text();
        } else {
            j.bKeyJoin = true;
            for (uint8_t i = 0; i < links; ++i) {
                const int16_t f = m_in.Word();
                if (f <= 0) {
                    m_in.Fail("impossible linking field " + std::to_string(f));
                }
                j.aLinks.push_back(f);
            }
        }
        const uint8_t inner = m_in.Byte();
        if (inner > 1) {
            m_in.Fail("the inner flag is " + std::to_string(inner));
        }
        j.bInner = inner == 1;
        j.aProject = Projection(m_in);
        // A zero is only peeked at: it is the lead byte of the next join, here or in an enclosing
        // list, or the start of the closing word.
        if (m_in.Peek() != 0) {
            j.aJoins = List(j.nComponent, depth + 1);
        }
        // A subtree's numbers are consecutive. If component 1 has two nested joins, they take 2
        // and 3, the counter stands at 4, and 4 - 1 gives 3.
        j.nSubtree = m_nComponents - j.nComponent;
        return j;
    }

    Reader& m_in;
    // Starts at 1 because 0 is the primary file, which thus counts towards kMaxComponents.
    int32_t m_nComponents = 1;
};

}  // namespace

ViewStructure ViewStructure::Parse(std::span<const uint8_t> bytes) {
    if (bytes.data() == nullptr || bytes.empty()) {
        throw EngineError(ErrorCode::InvalidView, "the view has no structure");
    }
    if (bytes.size() > kMaxBytes) {
        throw EngineError(ErrorCode::InvalidView, "a structure of " + std::to_string(bytes.size()) +
                                                      " bytes (at most " +
                                                      std::to_string(kMaxBytes) + ")");
    }
    Reader in(bytes);
    if (in.Word() != 0) {
        in.Fail("the structure does not start with two zero bytes");
    }
    ViewStructure s;
    s.aProject = Projection(in);
    Builder b(in);
    if (in.Peek() != 0) {
        s.aJoins = b.List(0, 1);
    }
    s.nComponents = b.Components();
    if (in.Word() != 0) {
        in.Fail("the structure does not end with two zero bytes");
    }
    if (in.Left() != 0) {
        in.Fail(std::to_string(in.Left()) + " bytes follow the closing zero bytes");
    }
    return s;
}

}  // namespace TavorenDrv
