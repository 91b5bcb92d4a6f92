// tavoren eval 'EXPRESSION' [--bind NAME=VALUE ...]: evaluates an expression
// on the engine, with each bound name standing for its text, and prints the
// value's text.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "bridge/CLegacyEvaluate.h"
#include "platform/TavString.h"
#include "tools/tavoren/Commands.h"
#include "tools/tavoren/EngineRun.h"

namespace TavorenTool {

namespace {

struct EvalOptions {
    std::string sExpression;
    std::vector<std::string> aBindings;
};

// Splits at the first '=': "A=B=C" binds A to "B=C", and "A=" binds A to an empty text. A missing
// '=' or an empty name ends the command with exit code 2; bindings before the bad one have been
// made by then.
void BindAll(const std::vector<std::string>& bindings) {
    Tavoren::CLegacyEvaluate& evaluator = Tavoren::CLegacyEvaluate::Evaluator();
    for (const std::string& binding : bindings) {
        const std::size_t equals = binding.find('=');
        if (equals == 0 || equals == std::string::npos) {
            throw CommandFailed(2, "--bind takes NAME=VALUE, not '" + binding + "'");
        }
        evaluator.Bind(binding.substr(0, equals),
                       std::make_shared<Tavoren::TavString>(binding.substr(equals + 1)));
    }
}

void Run(const EvalOptions& options) {
    // Declared first so that it is destroyed last: the engine runs through binding, evaluating and
    // printing, and is stopped also when one of them throws.
    const EngineRun engine;
    BindAll(options.aBindings);
    const std::string value = Tavoren::CLegacyEvaluate::Evaluator().Evaluate(options.sExpression);
    // Checked before printing, so a failed evaluation writes no value to the output.
    ThrowOnEngineError("evaluating the expression", {});
    std::cout << value << '\n';
}

}  // namespace

void AddEvalCommand(CLI::App& app) {
    // The parser keeps references to these fields and fills them after this function has returned;
    // the callback's copy of the pointer keeps them alive until then.
    auto options = std::make_shared<EvalOptions>();
    CLI::App* command =
        app.add_subcommand("eval", "Evaluate an expression on the engine and print its value");
    command->add_option("expression", options->sExpression, "The expression, e.g. 'UPPER(NAME)'")
        ->required();
    // Each --bind takes exactly one value, so an expression written after it is not swallowed as
    // another binding; repeated options add up in the vector.
    command
        ->add_option("--bind", options->aBindings,
                     "NAME=VALUE: bind NAME to the text VALUE (repeatable)")
        ->take_all()
        ->allow_extra_args(false);
    command->callback([options] { Run(*options); });
}

}  // namespace TavorenTool
