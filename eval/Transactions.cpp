// Requests that belong to no single file or view: transactions, file-system
// commands on files named by text, and locale settings for the engine.
#include "bridge/CLegacyEvaluate.h"
#include "bridge/LibraryErrors.h"
#include "files/CFile.h"
#include "platform/ErrData.h"

namespace Tavoren {

void CLegacyEvaluate::Logout(std::int32_t nTimeout, std::span<CFile* const> Files) {
    // Sending only the first hundred would start a transaction over fewer
    // files than the program asked for.
    if (Files.size() > TAV_MAX_BLOCK_FILES) {
        ErrData::SetError(LibraryErrors::kTooManyTransactionFiles,
                          LibraryErrors::kTooManyTransactionFilesText);
        return;
    }
    TavData block;
    InitParams(&block, TAV_OP_LOGOUT);
    block.nParam1 = nTimeout;
    block.nParam2 = static_cast<std::int32_t>(Files.size());
    for (std::size_t i = 0; i < Files.size(); ++i) {
        block.pFiles[i] = Files[i] != nullptr ? Files[i]->GetTavFile() : nullptr;
    }
    TavCall(&block);
}

void CLegacyEvaluate::Logout(std::int32_t nTimeout, std::initializer_list<CFile*> Files) {
    Logout(nTimeout, std::span<CFile* const>(Files.begin(), Files.size()));
}

void CLegacyEvaluate::Logout(std::int32_t nTimeout) { Logout(nTimeout, std::span<CFile* const>()); }

void CLegacyEvaluate::Commit() { SendCommand(TAV_OP_COMMIT); }

void CLegacyEvaluate::Rollback() { SendCommand(TAV_OP_ROLLBACK); }

void CLegacyEvaluate::Copy(std::string_view s1, std::string_view s2) {
    SendCommand(TAV_OP_COPY_FILE, {s1, s2});
}

void CLegacyEvaluate::Rename(std::string_view s1, std::string_view s2) {
    SendCommand(TAV_OP_RENAME_FILE, {s1, s2});
}

void CLegacyEvaluate::Remove(std::string_view s) { SendCommand(TAV_OP_REMOVE_FILE, {s}); }

void CLegacyEvaluate::Locale(std::string_view parameter, std::string_view value) {
    SendCommand(TAV_OP_LOCALE, {parameter, value});
}

}  // namespace Tavoren
