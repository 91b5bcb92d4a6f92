// What the data commands (check, dump, copy) share: the options that name a
// declared file and where it is stored, the OWNER text taken from the
// command line or from an environment variable, and the described file
// object built from the declaration.
//
// OWNER may carry a password. It goes to the engine and nowhere else: no
// message, summary or error text of the tool contains it (EngineRun.h masks
// it in engine texts).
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
    std::string sName;  // the table's NAME; empty: the declaration's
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

// Adds the positional DECLARATIONS and FILE arguments; FILE may be left out
// unless `fileRequired`.
void AddDeclaredFileOptions(CLI::App& command, DeclaredFileOptions& options,
                            bool fileRequired = true);
// Adds --driver, --name, --owner and --owner-env.
void AddStoreOptions(CLI::App& command, StoreOptions& options);

// "SQLITE:data/shop.db" is the SQLITE driver with that OWNER; "MEMORY" has
// none. CommandFailed, without the text, for one that starts with no driver
// name.
StoreOptions ParseStoreText(std::string_view text);

// A file object for `declaration`, stored where `store` says (the
// declaration's driver when it names none). Without `create` an Open never
// makes a missing table, whatever the declaration says.
std::unique_ptr<Tavoren::CDescribedFile> OpenDescribed(
    const TavorenCompilerFile::FileDeclaration& declaration, const StoreOptions& store,
    bool create = false);

// A loaded declaration file and one file declared in it.
class DeclaredFile {
public:
    // CommandFailed when the file declares no such label; DeclarationError
    // for a declaration file that cannot be read.
    explicit DeclaredFile(const DeclaredFileOptions& options);

    const TavorenCompilerFile::FileDeclaration& Declaration() const { return *m_pFile; }
    std::unique_ptr<Tavoren::CDescribedFile> Open(const StoreOptions& store,
                                                  bool create = false) const {
        return OpenDescribed(*m_pFile, store, create);
    }

private:
    TavorenDeclarations::DeclarationSet m_set;
    const TavorenCompilerFile::FileDeclaration* m_pFile;
};

}  // namespace TavorenTool
