// `tavoren gen decl.toml -o DIR`: the C++ classes of a declaration file.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "declarations/DeclarationSet.h"
#include "declarations/Generator.h"
#include "tools/tavoren/Commands.h"

namespace TavorenTool {

namespace {

struct GenOptions {
    std::string declaration;
    std::string directory;
    std::string nameSpace = "Declared";
    bool list = false;
};

void RunGen(const GenOptions& options) {
    const auto set = TavorenDeclarations::DeclarationSet::Load(options.declaration);
    TavorenDeclarations::GeneratorOptions generator;
    generator.nameSpace = options.nameSpace;
    generator.sourceName = std::filesystem::path(options.declaration).filename().string();
    const auto files = TavorenDeclarations::Generate(set, generator);
    if (options.list) {
        for (const auto& file : files) std::cout << file.name << '\n';
        return;
    }
    TavorenDeclarations::WriteGenerated(files, options.directory);
}

}  // namespace

void AddGenCommand(CLI::App& app) {
    auto options = std::make_shared<GenOptions>();
    CLI::App* gen = app.add_subcommand(
        "gen",
        "Generate C++ classes from a declaration file: for each file a record and a file class,\n"
        "for each view a view class, each as a header and a source named after its class\n"
        "(CustomerFile.h, CustomerFile.cpp, OrderCustomerView.h ...). Files whose text is\n"
        "unchanged are not rewritten.");
    gen->add_option("declaration", options->declaration, "The declaration file (TOML)")
        ->required()
        ->check(CLI::ExistingFile);
    gen->add_option("-o,--output", options->directory, "Directory the classes are written to");
    gen->add_option("-n,--namespace", options->nameSpace,
                    "C++ namespace of the classes (default Declared)");
    gen->add_flag("--list", options->list, "Print the names of the files instead of writing them");
    gen->callback([options] {
        if (!options->list && options->directory.empty()) {
            throw CLI::RequiredError("--output");
        }
        RunGen(*options);
    });
}

}  // namespace TavorenTool
