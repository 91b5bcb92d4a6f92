// tavoren dump DECLARATIONS FILE [--driver D] [--owner O | --owner-env V]
//     [--key K] [--from VALUE ...] [--limit N] [--format table|csv|json]
// lists records in a key's order (the PRIMARY or first unique key when --key
// is not given; record order for a file without one), from the first record
// at or after the --from values of the key's components.
#include <iostream>
#include <memory>

#include "platform/ErrData.h"
#include "tools/tavoren/Commands.h"
#include "tools/tavoren/EngineRun.h"
#include "tools/tavoren/KeyOrder.h"
#include "tools/tavoren/RecordValues.h"
#include "tools/tavoren/StoredFile.h"

namespace TavorenTool {

namespace {

struct DumpOptions {
    DeclaredFileOptions file;
    StoreOptions store;
    std::string sKey;
    // Values for the key's components, in key order from the first; there may be fewer than the
    // key has.
    std::vector<std::string> aFrom;
    std::int64_t nLimit = 0;
    std::string sFormat = "table";
};

// Positions the file before the first record to list.
void Position(Tavoren::CDescribedFile& file, Tavoren::CKey* key, const DumpOptions& options) {
    const std::vector<std::string>& from = options.aFrom;
    if (from.empty()) {
        SetOrder(file, key, !options.sKey.empty());
        return;
    }
    // KeyFields needs a real key, so null stops here, although Run already refuses that case
    // before the file is opened.
    if (key == nullptr) {
        throw CommandFailed(2, "--from needs a key, and the file has none");
    }
    const std::vector<const Tavoren::RecordField*> fields = KeyFields(file, *key);
    // Fewer values than components are fine; more would index past `fields` in the loop below.
    // With two components, one value passes and three are refused.
    if (from.size() > fields.size()) {
        throw CommandFailed(2, "the key has " + std::to_string(fields.size()) +
                                   " components, --from gives " + std::to_string(from.size()));
    }
    // Comes before the loop, since clearing later would wipe the values it sets.
    file.ClearRec();
    for (std::size_t i = 0; i < from.size(); ++i) {
        try {
            file.Field(fields[i]->sLabel).SetText(from[i]);
        } catch (const std::exception& e) {
            throw CommandFailed(2, std::string("--from: ") + e.what());
        }
    }
    // Takes the start from the key fields just filled in the record, so it has to follow the loop.
    file.Set(key, key);
}

void Run(const DumpOptions& options) {
    const DeclaredFile declared(options.file);
    // Declared before the file, so the file is destroyed first, also when an exception leaves Run.
    const EngineRun engine;
    const std::unique_ptr<Tavoren::CDescribedFile> file = declared.Open(options.store);
    const std::vector<std::string> secrets = {options.store.Owner()};
    Tavoren::CKey* key = ChooseKey(*file, options.sKey);
    if (key == nullptr && !options.aFrom.empty()) {
        throw CommandFailed(2,
                            "--from needs a key: the file has no unique key, name one with --key");
    }
    file->Open(kReadShared);
    ThrowOnEngineError("opening " + options.file.sFile, secrets);
    Position(*file, key, options);
    ThrowOnEngineError("positioning " + options.file.sFile, secrets);

    const std::unique_ptr<RecordWriter> writer =
        RecordWriter::For(options.sFormat, std::cout, RecordColumns(*file));
    // With a limit of 2 the passes n = 0 and n = 1 read, and n = 2 ends the loop before a third
    // Next.
    for (std::int64_t n = 0; options.nLimit <= 0 || n < options.nLimit; ++n) {
        file->Next();
        // The end of the records also arrives as an error code, so it is tested before the check
        // that throws.
        if (Tavoren::ErrData::CurrentErrorCode() == kRecordNotAvailable) break;
        ThrowOnEngineError("reading " + options.file.sFile, secrets);
        // Belongs to the record just read, so it is fetched anew on each pass.
        const std::string nulls = file->GetNulls();
        writer->Row(RecordValues(*file, nulls));
    }
    // Reached after the last record, at the limit or with no rows at all, but not when a read
    // throws.
    writer->Finish();
    file->Close();
}

}  // namespace

void AddDumpCommand(CLI::App& app) {
    // The options are bound by reference and filled during parsing, after this function has
    // returned; the callback's copy of the pointer keeps them alive.
    auto options = std::make_shared<DumpOptions>();
    CLI::App* command =
        app.add_subcommand("dump", "List the records of a declared file in a key's order");
    AddDeclaredFileOptions(*command, options->file);
    AddStoreOptions(*command, options->store);
    command->add_option("--key", options->sKey,
                        "The key whose order to list in; default: the PRIMARY or first unique key");
    // Each --from takes exactly one value and repeats are gathered in order: --from 5 --from Smith
    // gives {"5", "Smith"}, and a word after the value is not swallowed.
    command
        ->add_option("--from", options->aFrom,
                     "Start at the first record at or after these values of the key's "
                     "components (one --from per component)")
        ->take_all()
        ->allow_extra_args(false);
    command->add_option("--limit", options->nLimit, "List at most N records (0: all)")
        ->check(CLI::NonNegativeNumber);
    // An unlisted format is refused during parsing, before Run opens anything.
    command->add_option("--format", options->sFormat, "table (default), csv or json")
        ->check(CLI::IsMember(RecordWriter::FormatNames()));
    command->callback([options] { Run(*options); });
}

}  // namespace TavorenTool
