/*
 * Ties the engine's lifetime to an object and turns its error state into exceptions. EngineRun
 * starts the runtime in its constructor and ends it in its destructor, so engine work belongs
 * inside its scope. The error functions read the current state of ErrData, so they must be called
 * right after the request they judge.
 */
#include "tools/tavoren/EngineRun.h"

#include "bridge/Termination.h"
#include "files/CFile.h"
#include "platform/ErrData.h"
#include "tools/tavoren/Commands.h"

namespace TavorenTool {

using Tavoren::ErrData;

namespace {

std::string Masked(std::string text, const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets) {
        // An empty secret would be found at every position, and the loop below would never end.
        if (secret.empty()) continue;
        for (std::size_t at = text.find(secret); at != std::string::npos;
             at = text.find(secret, at)) {
            text.replace(at, secret.size(), "<owner>");
        }
    }
    return text;
}

}  // namespace

EngineRun::EngineRun() { Tavoren::CFile::InitRTL(); }

EngineRun::~EngineRun() { Tavoren::Termination::TerminateRTL(); }

bool LastRequestFailed() { return ErrData::CurrentErrorCode() != 0; }

std::string EngineErrorText(std::string_view doing, const std::vector<std::string>& secrets) {
    std::string text = std::string(doing) + ": " + ErrData::CurrentMessage() + " (" +
                       std::to_string(ErrData::CurrentErrorCode()) + ")";
    if (!ErrData::FileErrorText(2).empty()) text += ", file " + ErrData::FileErrorText(2);
    if (!ErrData::FileErrorText(3).empty()) text += ": " + ErrData::FileErrorText(3);
    // Masking comes last, over the joined text, so a secret is caught in the message, the file
    // name or the driver's detail alike.
    return Masked(std::move(text), secrets);
}

void ThrowOnEngineError(std::string_view doing, const std::vector<std::string>& secrets,
                        int exitCode) {
    if (LastRequestFailed()) throw CommandFailed(exitCode, EngineErrorText(doing, secrets));
}

}  // namespace TavorenTool
