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

int Run() {
    const std::string module = Tavoren::EngineModule::DefaultPath();
    std::printf("Application base directory: %s\n", Tavoren::ApplicationBaseDirectory().c_str());
    std::printf("Engine module:              %s (%s)\n", module.c_str(),
                std::filesystem::exists(module) ? "present" : "absent");

    Tavoren::CFile::InitRTL();
    Tavoren::CLegacyEvaluate& context = Tavoren::CLegacyEvaluate::Evaluator();
    std::printf("Engine context:             entry %s, callback registered\n",
                context.Entry() != nullptr ? "resolved" : "missing");

    const std::string expression = "1 + 2";
    const std::string answer = context.Evaluate(expression);
    const int32_t code = Tavoren::ErrData::CurrentErrorCode();
    if (code == 0) {
        std::printf("Evaluate(%s):              %s\n", expression.c_str(), answer.c_str());
    } else {
        std::printf("Evaluate(%s) failed:       %d %s\n", expression.c_str(), code,
                    Tavoren::ErrData::CurrentMessage().c_str());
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
