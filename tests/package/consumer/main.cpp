// A small program against the installed library: its file comes from a
// declaration file (items.toml) whose classes the installed tool generates; it keeps
// a few records in it on the MEMORY driver, reads one back by key, evaluates
// an expression and uses a field codec directly. The engine module comes
// from the installation, found through the library's own lookup; the
// program checks which module answered.
//
// Usage: consumer [expected engine module path]
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "ItemFile.h"
#include "bridge/CLegacyEvaluate.h"
#include "bridge/EngineModule.h"
#include "bridge/Termination.h"
#include "platform/ErrData.h"
#include "record/codecs/FieldCodecs.h"

#ifndef TAVOREN_INSTALLED_ENGINE
#define TAVOREN_INSTALLED_ENGINE ""
#endif

namespace {

using namespace Tavoren;

bool Failed(const char* statement) {
    if (ErrData::CurrentErrorCode() == 0) return false;
    std::fprintf(stderr, "consumer: %s failed: %d %s\n", statement, ErrData::CurrentErrorCode(),
                 ErrData::CurrentMessage().c_str());
    return true;
}

std::string Trimmed(const TavString& s) {
    std::string text = s.ToString();
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

int Run(const std::string& expectedEngine) {
    CFile::InitRTL();
    CLegacyEvaluate& eval = CLegacyEvaluate::Evaluator();

    // Which module the entry lives in.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(eval.Entry()), &info) == 0 || info.dli_fname == nullptr) {
        std::fprintf(stderr, "consumer: the engine entry lies in no module\n");
        return 1;
    }
    const std::filesystem::path engine = std::filesystem::canonical(info.dli_fname);
    std::printf("engine module: %s\n", engine.c_str());
    std::printf("base directory: %s (engine there: %s)\n", ApplicationBaseDirectory().c_str(),
                std::filesystem::exists(EngineModule::DefaultPath()) ? "yes" : "no");
    if (!expectedEngine.empty() && engine != std::filesystem::canonical(expectedEngine)) {
        std::fprintf(stderr, "consumer: expected the engine %s\n", expectedEngine.c_str());
        return 1;
    }

    int status = 0;
    {
        Consumer::ItemFile items;
        items.Create();
        if (Failed("CREATE")) return 1;
        items.Open(0x42);
        if (Failed("OPEN")) return 1;
        const char* labels[] = {"first", "second", "third"};
        for (int i = 0; i < 3; ++i) {
            items.Record.Id = i + 1;
            items.Record.Label.AssignString(labels[i]);
            items.Add();
            if (Failed("ADD")) return 1;
        }
        items.Record.Id = 2;
        items.Record.Label.AssignString("");
        items.Get(&items.IdKey);
        if (Failed("GET")) return 1;
        std::printf("item 2: %s\n", Trimmed(items.Record.Label).c_str());
        if (Trimmed(items.Record.Label) != "second") status = 1;
        const std::int32_t records = items.Records();
        if (Failed("RECORDS")) return 1;
        if (records != 3) status = 1;
        items.Close();
        if (Failed("CLOSE")) return 1;
    }

    const std::string sum = eval.Evaluate("40 + 2");
    if (Failed("EVALUATE")) return 1;
    std::printf("40 + 2 = %s\n", sum.c_str());
    if (sum != "42") status = 1;

    std::uint8_t bytes[4] = {};
    Codecs::WriteInt32(bytes, -123456);
    if (Codecs::ReadInt32(bytes) != -123456 || bytes[0] != 0xC0) {
        std::fprintf(stderr, "consumer: the field codecs do not round-trip\n");
        status = 1;
    }

    Termination::TerminateRTL();
    std::printf("%s\n", status == 0 ? "consumer: all good" : "consumer: wrong answers");
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc > 1 ? argv[1] : TAVOREN_INSTALLED_ENGINE);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "consumer: %s\n", e.what());
        return 1;
    }
}
