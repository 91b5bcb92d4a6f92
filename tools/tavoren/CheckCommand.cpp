// tavoren check DECLARATIONS [FILE] [--driver D] [--owner O | --owner-env V]:
// lists every difference between the columns the declaration stores and the
// stored table's, for one file or every file the declarations hold. Exit
// code 0 when they match, 1 when one differs, 2 when one could not be
// compared.
//
// The engine answers both column lists (file property 29493), so the tool
// knows nothing of a driver's column names and types; an Open then confirms
// a match, and a mismatch the columns do not show (a MEMORY table's layout,
// say) is reported as the engine words it.
#include <algorithm>
#include <iostream>
#include <memory>

#include "declarations/DeclarationError.h"
#include "tools/tavoren/ColumnDifferences.h"
#include "tools/tavoren/Commands.h"
#include "tools/tavoren/EngineRun.h"
#include "tools/tavoren/StoredFile.h"

namespace TavorenTool {

namespace {

constexpr std::int32_t kPropColumns = 29493;
constexpr int kDiffer = 1;
constexpr int kCannotCompare = 2;

struct CheckOptions {
    DeclaredFileOptions file;
    StoreOptions store;
};

std::vector<Column> ColumnsOf(Tavoren::CDescribedFile& file, std::int32_t which,
                              const std::vector<std::string>& secrets) {
    const Tavoren::Value answer = file.GetProperty(kPropColumns, which);
    ThrowOnEngineError("reading the stored table's columns", secrets, kCannotCompare);
    return ParseColumnLines(answer.IsText() ? answer.Text() : std::string());
}

struct Outcome {
    int code = 0;  // 0, kDiffer or kCannotCompare
    std::string message;
};

Outcome CheckFile(const TavorenCompilerFile::FileDeclaration& declaration,
                  const StoreOptions& store) {
    const std::string label = declaration.GetLabel().value_or("");
    try {
        const std::unique_ptr<Tavoren::CDescribedFile> file = OpenDescribed(declaration, store);
        const std::vector<std::string> secrets = {store.Owner()};
        const std::vector<Column> declaredColumns = ColumnsOf(*file, 0, secrets);
        const std::vector<Column> storedColumns = ColumnsOf(*file, 1, secrets);
        const std::vector<ColumnDifference> differences =
            CompareColumns(declaredColumns, storedColumns);
        for (const ColumnDifference& d : differences) {
            std::cout << label << ": " << d.Describe() << '\n';
        }
        if (!differences.empty()) {
            return {kDiffer, std::to_string(differences.size()) +
                                 " difference(s) between the declaration of " + label +
                                 " and the stored table"};
        }
        file->Open(kReadShared);
        if (LastRequestFailed()) return {kDiffer, EngineErrorText("opening " + label, secrets)};
        file->Close();
        std::cout << "ok: " << label << " matches the stored table (" << storedColumns.size()
                  << " columns)\n";
        return {};
    } catch (const CommandFailed& e) {
        return {kCannotCompare, label + ": " + e.what()};
    }
}

void Run(const CheckOptions& options) {
    const auto set = TavorenDeclarations::DeclarationSet::Load(options.file.sDeclarations);
    std::vector<const TavorenCompilerFile::FileDeclaration*> files;
    if (options.file.sFile.empty()) {
        for (const auto& file : set.Files()) files.push_back(file.get());
    } else if (const auto* file = set.FindFile(options.file.sFile)) {
        files.push_back(file);
    } else {
        throw CommandFailed(kCannotCompare,
                            options.file.sDeclarations + " declares no file " + options.file.sFile);
    }
    const EngineRun engine;
    std::vector<Outcome> failed;
    for (const auto* file : files) {
        Outcome outcome = CheckFile(*file, options.store);
        if (outcome.code != 0) failed.push_back(std::move(outcome));
    }
    if (failed.empty()) return;
    int worst = 0;
    for (const Outcome& outcome : failed) worst = std::max(worst, outcome.code);
    if (files.size() == 1) throw CommandFailed(worst, failed.front().message);
    for (const Outcome& outcome : failed) std::cerr << "tavoren: " << outcome.message << '\n';
    throw CommandFailed(worst, std::to_string(failed.size()) + " of " +
                                   std::to_string(files.size()) +
                                   " files differ from their stored tables or could not be "
                                   "compared");
}

}  // namespace

void AddCheckCommand(CLI::App& app) {
    auto options = std::make_shared<CheckOptions>();
    CLI::App* command = app.add_subcommand(
        "check",
        "Compare a declared file (without FILE: every file of the declarations) with its "
        "stored table and list every difference (exit code 0 same, 1 different, 2 cannot "
        "compare)");
    AddDeclaredFileOptions(*command, options->file, false);
    AddStoreOptions(*command, options->store);
    command->callback([options] {
        try {
            Run(*options);
        } catch (const TavorenDeclarations::DeclarationError& e) {
            throw CommandFailed(kCannotCompare, e.what());
        }
    });
}

}  // namespace TavorenTool
