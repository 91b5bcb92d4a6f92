/*
 * Describes a bound function to the engine by request number and type name, calls it with text
 * arguments, and turns its result into text.
 */
#include "eval/BoundFunction.h"

#include "bridge/TavWire.h"
#include "eval/ValueText.h"

namespace Tavoren {

std::string BoundFunction::TypeName() const {
    if (m_cResult == 0) return {};
    // Result letter, then arity as one digit: 'N' with 2 arguments gives "N2".
    return std::string(1, m_cResult) + static_cast<char>('0' + m_nArity);
}

std::int32_t BoundFunction::Registration() const {
    // An arity from 1 to kMaxArity is added to the request number; others use the plain one.
    const bool counted = m_nArity >= 1 && m_nArity <= kMaxArity;
    return TAV_OP_BIND_NAME + (counted ? m_nArity : 0);
}

std::optional<std::string> BoundFunction::Invoke(std::span<const TavString> args) const {
    // An empty function or a wrong argument count gives no result rather than a call.
    if (!m_pInvoke || static_cast<int>(args.size()) != m_nArity) return std::nullopt;
    return (*m_pInvoke)(args);
}

std::string BoundFunction::ResultText(bool v) { return v ? "True" : "False"; }

std::string BoundFunction::ResultText(std::int32_t v) { return std::to_string(v); }

std::string BoundFunction::ResultText(std::uint32_t v) { return std::to_string(v); }

std::string BoundFunction::ResultText(double v) { return RealText(v); }

// The engine gets the string's bytes.
std::string BoundFunction::ResultText(const TavString& v) { return v.WireText(); }

}  // namespace Tavoren
