// tavoren check DECLARATIONS FILE [--driver D] [--owner O | --owner-env V]:
// lists every difference between the columns the declaration stores and the
// stored table's. Exit code 0 when they match, 1 when they differ, 2 when
// they could not be compared.
//
// The engine answers both column lists (file property 29493), so the tool
// knows nothing of a driver's column names and types; an Open then confirms
// a match, and a mismatch the columns do not show (a MEMORY table's layout,
// say) is reported as the engine words it.
#include <iostream>
#include <memory>

#include "tools/tavoren/ColumnDifferences.h"
#include "tools/tavoren/Commands.h"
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

void Run(const CheckOptions& options) {
    const DeclaredFile declared(options.file);
    const EngineRun engine;
    const std::unique_ptr<Tavoren::CDescribedFile> file = declared.Open(options.store);
    const std::vector<std::string> secrets = {options.store.Owner()};
    const std::vector<Column> declaredColumns = ColumnsOf(*file, 0, secrets);
    const std::vector<Column> storedColumns = ColumnsOf(*file, 1, secrets);
    const std::vector<ColumnDifference> differences =
        CompareColumns(declaredColumns, storedColumns);
    for (const ColumnDifference& d : differences) std::cout << d.Describe() << '\n';
    if (!differences.empty()) {
        throw CommandFailed(kDiffer, std::to_string(differences.size()) +
                                         " difference(s) between the declaration of " +
                                         options.file.sFile + " and the stored table");
    }
    file->Open(kReadShared);
    if (LastRequestFailed()) {
        throw CommandFailed(kDiffer, EngineErrorText("opening " + options.file.sFile, secrets));
    }
    file->Close();
    std::cout << "ok: " << options.file.sFile << " matches the stored table ("
              << storedColumns.size() << " columns)\n";
}

}  // namespace

void AddCheckCommand(CLI::App& app) {
    auto options = std::make_shared<CheckOptions>();
    CLI::App* command = app.add_subcommand(
        "check",
        "Compare a declared file with its stored table and list every difference "
        "(exit code 0 same, 1 different, 2 cannot compare)");
    AddDeclaredFileOptions(*command, options->file);
    AddStoreOptions(*command, options->store);
    command->callback([options] { Run(*options); });
}

}  // namespace TavorenTool
