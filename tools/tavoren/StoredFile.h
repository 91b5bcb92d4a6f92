// What the data commands (check, dump, copy) share: the options that name a
// declared file and where it is stored, the OWNER text taken from the
// command line or from an environment variable, the described file object
// built from the declaration, and engine errors turned into messages.
//
// OWNER may carry a password. It goes to the engine and nowhere else: no
// message, summary or error text of the tool contains it, and an engine text
// that happens to hold it has it masked.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "declarations/DeclarationSet.h"
#include "files/CDescribedFile.h"

namespace TavorenTool {

// Open modes: read only or read/write, each sharing with everyone.
constexpr std::int32_t kReadShared = 0x40;
constexpr std::int32_t kReadWriteShared = 0x42;

// Where a file is stored: a driver and its OWNER text.
struct StoreOptions {
    std::string sDriver;
    std::string sOwner;
    std::string sOwnerEnv;  // names the environment variable holding OWNER

    // The OWNER to use: --owner, else the variable --owner-env names.
    // CommandFailed when both are given or the variable is not set.
    std::string Owner() const;
};

// The declaration file and the label of one of its files.
struct DeclaredFileOptions {
    std::string sDeclarations;
    std::string sFile;
};

// Adds the positional DECLARATIONS and FILE arguments.
void AddDeclaredFileOptions(CLI::App& command, DeclaredFileOptions& options);
// Adds --driver, --owner and --owner-env.
void AddStoreOptions(CLI::App& command, StoreOptions& options);

// "SQLITE:data/shop.db" is the SQLITE driver with that OWNER; "MEMORY" has
// none. CommandFailed for a text that starts with no driver name.
StoreOptions ParseStoreSpec(std::string_view spec);

// A loaded declaration file and one file declared in it.
class DeclaredFile {
public:
    // CommandFailed when the file declares no such label; DeclarationError
    // for a declaration file that cannot be read.
    explicit DeclaredFile(const DeclaredFileOptions& options);

    const TavorenCompilerFile::FileDeclaration& Declaration() const { return *m_pFile; }
    // A new file object stored where `store` says (the declaration's driver
    // when it names none). Without `create` an Open never makes a missing
    // table, whatever the declaration says.
    std::unique_ptr<Tavoren::CDescribedFile> Open(const StoreOptions& store,
                                                  bool create = false) const;

private:
    TavorenDeclarations::DeclarationSet m_set;
    const TavorenCompilerFile::FileDeclaration* m_pFile;
};

// Starts the engine for the command and stops it at the end.
class EngineRun {
public:
    EngineRun();
    ~EngineRun();
    EngineRun(const EngineRun&) = delete;
    EngineRun& operator=(const EngineRun&) = delete;
};

// The last engine error as one line: what was being done, the message, the
// file and the driver's detail. `secrets` are masked wherever they occur.
std::string EngineErrorText(std::string_view doing, const std::vector<std::string>& secrets);
// Throws CommandFailed(exitCode) with EngineErrorText when the last request
// failed.
void ThrowOnEngineError(std::string_view doing, const std::vector<std::string>& secrets,
                        int exitCode = 1);
bool LastRequestFailed();

// The key of the file with that label (CommandFailed when there is none), or
// the first unique key (PRIMARY first) when the label is empty; null when the
// file has none.
Tavoren::CKey* ChooseKey(const Tavoren::CDescribedFile& file, std::string_view label);
// The record fields a key's components name, in component order.
std::vector<const Tavoren::RecordField*> KeyFields(const Tavoren::CDescribedFile& file,
                                                   const Tavoren::CKey& key);
bool IsUniqueKey(const Tavoren::CDescribedFile& file, const Tavoren::CKey& key);

}  // namespace TavorenTool
