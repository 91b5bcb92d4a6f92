#include "tools/tavoren/StoredFile.h"

#include <cstdlib>

#include "bridge/Termination.h"
#include "platform/ErrData.h"
#include "tools/tavoren/Commands.h"

namespace TavorenTool {

using Tavoren::CDescribedFile;
using Tavoren::CKey;
using Tavoren::ErrData;

namespace {

std::string Masked(std::string text, const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets) {
        if (secret.empty()) continue;
        for (std::size_t at = text.find(secret); at != std::string::npos;
             at = text.find(secret, at)) {
            text.replace(at, secret.size(), "<owner>");
        }
    }
    return text;
}

const TavKey* NativeKey(const CDescribedFile& file, const CKey& key) {
    return file.GetTavKey(&key);
}

}  // namespace

std::string StoreOptions::Owner() const {
    if (sOwnerEnv.empty()) return sOwner;
    if (!sOwner.empty()) {
        throw CommandFailed(2, "give the OWNER either on the command line or in --owner-env");
    }
    const char* value = std::getenv(sOwnerEnv.c_str());
    if (value == nullptr) {
        throw CommandFailed(2, "the environment variable " + sOwnerEnv + " is not set");
    }
    return value;
}

void AddDeclaredFileOptions(CLI::App& command, DeclaredFileOptions& options) {
    command.add_option("declarations", options.sDeclarations, "The declaration file (TOML)")
        ->required()
        ->check(CLI::ExistingFile);
    command.add_option("file", options.sFile, "The label of a file declared in it")->required();
}

void AddStoreOptions(CLI::App& command, StoreOptions& options) {
    command.add_option("--driver", options.sDriver,
                       "The driver (MEMORY, SQLITE ...); default: the declaration's");
    command.add_option("--owner", options.sOwner,
                       "The OWNER text (an SQLITE database file ...); never printed");
    command.add_option("--owner-env", options.sOwnerEnv,
                       "The environment variable that holds the OWNER text");
}

StoreOptions ParseStoreSpec(std::string_view spec) {
    const std::size_t colon = spec.find(':');
    StoreOptions store;
    store.sDriver = std::string(spec.substr(0, colon));
    if (colon != std::string_view::npos) store.sOwner = std::string(spec.substr(colon + 1));
    if (!Tavoren::CFile::IsValidDriverName(store.sDriver)) {
        // The OWNER part may be a password: only the driver part is named.
        throw CommandFailed(2, "'" + store.sDriver + "' is not a driver name (DRIVER[:OWNER])");
    }
    return store;
}

DeclaredFile::DeclaredFile(const DeclaredFileOptions& options)
    : m_set(TavorenDeclarations::DeclarationSet::Load(options.sDeclarations)),
      m_pFile(m_set.FindFile(options.sFile)) {
    if (m_pFile == nullptr) {
        throw CommandFailed(2, options.sDeclarations + " declares no file " + options.sFile);
    }
}

std::unique_ptr<CDescribedFile> DeclaredFile::Open(const StoreOptions& store, bool create) const {
    Tavoren::DescribedFileLocation where;
    where.sDriver = store.sDriver;
    where.sOwner = store.Owner();
    where.bCreate = create;
    try {
        return std::make_unique<CDescribedFile>(*m_pFile, where);
    } catch (const std::invalid_argument& e) {
        throw CommandFailed(2, e.what());
    }
}

EngineRun::EngineRun() { Tavoren::CFile::InitRTL(); }

EngineRun::~EngineRun() { Tavoren::Termination::TerminateRTL(); }

bool LastRequestFailed() { return ErrData::CurrentErrorCode() != 0; }

std::string EngineErrorText(std::string_view doing, const std::vector<std::string>& secrets) {
    std::string text = std::string(doing) + ": " + ErrData::CurrentMessage() + " (" +
                       std::to_string(ErrData::CurrentErrorCode()) + ")";
    if (!ErrData::FileErrorText(2).empty()) text += ", file " + ErrData::FileErrorText(2);
    if (!ErrData::FileErrorText(3).empty()) text += ": " + ErrData::FileErrorText(3);
    return Masked(std::move(text), secrets);
}

void ThrowOnEngineError(std::string_view doing, const std::vector<std::string>& secrets,
                        int exitCode) {
    if (LastRequestFailed()) throw CommandFailed(exitCode, EngineErrorText(doing, secrets));
}

bool IsUniqueKey(const CDescribedFile& file, const CKey& key) {
    const TavKey* native = NativeKey(file, key);
    return native != nullptr &&
           ((native->nFlags & TAV_KEY_PRIMARY) != 0 || (native->nFlags & TAV_KEY_DUP) == 0);
}

CKey* ChooseKey(const CDescribedFile& file, std::string_view label) {
    if (!label.empty()) {
        CKey* key = file.FindKey(label);
        if (key == nullptr) throw CommandFailed(2, "the file has no key " + std::string(label));
        return key;
    }
    CKey* unique = nullptr;
    for (const auto& key : file.Keys()) {
        const TavKey* native = NativeKey(file, *key);
        if (native == nullptr || native->nComps == 0) continue;
        if ((native->nFlags & TAV_KEY_PRIMARY) != 0) return key.get();
        if (unique == nullptr && IsUniqueKey(file, *key)) unique = key.get();
    }
    return unique;
}

std::vector<const Tavoren::RecordField*> KeyFields(const CDescribedFile& file, const CKey& key) {
    std::vector<const Tavoren::RecordField*> fields;
    const TavKey* native = NativeKey(file, key);
    for (std::uint8_t i = 0; native != nullptr && i < native->nComps; ++i) {
        const std::int32_t number = std::abs(native->pComps[i]);
        for (const Tavoren::RecordField& field : file.Layout().Fields()) {
            if (field.nNumber == number) fields.push_back(&field);
        }
    }
    return fields;
}

}  // namespace TavorenTool
