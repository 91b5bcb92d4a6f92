// An expression text, parsed once and evaluated as often as needed (a view
// filter once per row).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/expr/EvalScope.h"
#include "engine/expr/Node.h"

namespace TavorenDrv {

class Expression {
public:
    // Throws EngineError(InvalidExpression): text 3 names the position.
    static Expression Parse(std::string_view text);

    // Resolves the field names against `scope` and checks each call: a bound
    // name, or a built-in with a fitting number of arguments. Throws
    // UnknownName / InvalidExpression with the position.
    void Bind(IEvalScope& scope);
    Value Evaluate(IEvalScope& scope) const;
    const std::string& Source() const { return m_sSource; }

private:
    std::string m_sSource;
    std::shared_ptr<Node> m_pRoot;  // shared: copies of an expression share their tree
};

}  // namespace TavorenDrv
