/*
 * Turns command-line options into a described file object. The Add functions bind option fields to
 * the parser, DeclaredFile loads the declarations and finds the wanted label, and OpenDescribed
 * joins that declaration with a store's driver, name and OWNER. A store can also come from a
 * single text through ParseStoreText. Wrong options found here are thrown as CommandFailed with
 * exit code 2.
 */
#include "tools/tavoren/StoredFile.h"

#include <cstdlib>

#include "tools/tavoren/Commands.h"

namespace TavorenTool {

using Tavoren::CDescribedFile;

std::string StoreOptions::Owner() const {
    if (sOwnerEnv.empty()) return sOwner;
    if (!sOwner.empty()) {
        throw CommandFailed(2, "give the OWNER either on the command line or in --owner-env");
    }
    // The tool reads its environment on its only thread.
    const char* value = std::getenv(sOwnerEnv.c_str());  // NOLINT(concurrency-mt-unsafe)
    // Null means the variable is not set; one that is set but empty is accepted and gives an empty
    // OWNER.
    if (value == nullptr) {
        throw CommandFailed(2, "the environment variable " + sOwnerEnv + " is not set");
    }
    return value;
}

// The parser keeps references to the fields of `options`, so the object must still exist when the
// command line is parsed.
void AddDeclaredFileOptions(CLI::App& command, DeclaredFileOptions& options, bool fileRequired) {
    command.add_option("declarations", options.sDeclarations, "The declaration file (TOML)")
        ->required()
        ->check(CLI::ExistingFile);
    command.add_option("file", options.sFile, "The label of a file declared in it")
        ->required(fileRequired);
}

void AddStoreOptions(CLI::App& command, StoreOptions& options) {
    command.add_option("--driver", options.sDriver,
                       "The driver (MEMORY, SQLITE ...); default: the declaration's");
    command.add_option("--name", options.sName,
                       "The table's NAME (a text driver's file ...); default: the declaration's");
    command.add_option("--owner", options.sOwner,
                       "The OWNER text (an SQLITE database file ...); never printed");
    command.add_option("--owner-env", options.sOwnerEnv,
                       "The environment variable that holds the OWNER text");
}

// Splits at the first colon, so OWNER may hold more of them: "SQLITE:C:/shop.db" gives SQLITE and
// "C:/shop.db". Without a colon the whole text is the driver and OWNER stays empty.
StoreOptions ParseStoreText(std::string_view text) {
    const std::size_t colon = text.find(':');
    StoreOptions store;
    store.sDriver = std::string(text.substr(0, colon));
    if (colon != std::string_view::npos) store.sOwner = std::string(text.substr(colon + 1));
    if (!Tavoren::CFile::IsValidDriverName(store.sDriver)) {
        // A mistyped store text may be all OWNER, a password perhaps: it is not echoed.
        throw CommandFailed(2,
                            "a store is DRIVER[:OWNER] and starts with a driver name "
                            "(MEMORY, SQLITE, POSTGRESQL ...)");
    }
    return store;
}

// The label is looked up in m_set, so m_set must stay declared before m_pFile: members are
// initialised in the order of their declaration.
DeclaredFile::DeclaredFile(const DeclaredFileOptions& options)
    : m_set(TavorenDeclarations::DeclarationSet::Load(options.sDeclarations)),
      m_pFile(m_set.FindFile(options.sFile)) {
    if (m_pFile == nullptr) {
        throw CommandFailed(2, options.sDeclarations + " declares no file " + options.sFile);
    }
}

std::unique_ptr<CDescribedFile> OpenDescribed(
    const TavorenCompilerFile::FileDeclaration& declaration, const StoreOptions& store,
    bool create) {
    Tavoren::DescribedFileLocation where;
    where.sDriver = store.sDriver;
    where.sName = store.sName;
    where.sOwner = store.Owner();
    where.bCreate = create;
    try {
        return std::make_unique<CDescribedFile>(declaration, where);
    } catch (const std::invalid_argument& e) {
        throw CommandFailed(2, e.what());
    }
}

}  // namespace TavorenTool
