// Starts the driver engine the way an application does, makes this thread's
// engine context, tells what it loaded, asks the engine one question and
// stops it again. Exits non-zero when no engine can be reached or the engine
// does not answer.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "bridge/CLegacyEvaluate.h"
#include "bridge/EngineModule.h"
#include "bridge/Termination.h"
#include "files/CFile.h"
#include "platform/ErrData.h"
#include "platform/ModuleLoader.h"

namespace {

void Line(const std::string& label, const std::string& value) {
    std::printf("%-28s%s\n", (label + ":").c_str(), value.c_str());
}

int Run() {
    const std::string module = Tavoren::EngineModule::DefaultPath();
    Line("Application base directory", Tavoren::ApplicationBaseDirectory());
    Line("Engine module", module + (std::filesystem::exists(module) ? " (present)" : " (absent)"));

    Tavoren::CFile::InitRTL();
    Tavoren::CLegacyEvaluate& context = Tavoren::CLegacyEvaluate::Evaluator();
    Line("Engine context",
         context.Entry() != nullptr ? "entry resolved, callback registered" : "no entry");

    const std::string expression = "1 + 2";
    const std::string answer = context.Evaluate(expression);
    const int32_t code = Tavoren::ErrData::CurrentErrorCode();
    if (code == 0) {
        Line("Evaluate(" + expression + ")", answer);
    } else {
        Line("Evaluate(" + expression + ") failed",
             std::to_string(code) + " " + Tavoren::ErrData::CurrentMessage());
    }

    Tavoren::Termination::TerminateRTL();
    return code == 0 ? 0 : 1;
}

}  // namespace

int main() {
    try {
        return Run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "engine_info: %s\n", e.what());
        return 2;
    }
}
