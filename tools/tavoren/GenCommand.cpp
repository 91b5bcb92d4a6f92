// `tavoren gen decl.toml -o DIR`: the C++ classes of a declaration file.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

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
    // The file names a build expects; empty when nobody expects any.
    std::vector<std::string> expected;
};

// A build lists the generated files before they exist (read from the
// declaration's label lines); a list that differs would leave it waiting
// for a file that never comes, so it is refused here with the reason.
void CheckExpected(const std::vector<TavorenDeclarations::GeneratedFile>& files,
                   const std::vector<std::string>& expected) {
    std::vector<std::string> names;
    names.reserve(files.size());
    for (const auto& file : files) names.push_back(file.name);
    if (expected.empty() || names == expected) return;
    auto join = [](const std::vector<std::string>& list) {
        std::string text;
        for (const auto& name : list) text += (text.empty() ? "" : " ") + name;
        return text;
    };
    throw CommandFailed(1, "the build expects " + join(expected) + " but the declaration gives " +
                               join(names) +
                               "; give each [[file]] and [[view]] table its label on a line of "
                               "its own (label = \"Name\")");
}

void RunGen(const GenOptions& options) {
    const auto set = TavorenDeclarations::DeclarationSet::Load(options.declaration);
    TavorenDeclarations::GeneratorOptions generator;
    generator.nameSpace = options.nameSpace;
    generator.sourceName = std::filesystem::path(options.declaration).filename().string();
    const auto files = TavorenDeclarations::Generate(set, generator);
    CheckExpected(files, options.expected);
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
    gen->add_option("--expect", options->expected,
                    "The file names the build expects, in order; any other list is refused");
    gen->callback([options] {
        if (!options->list && options->directory.empty()) {
            throw CLI::RequiredError("--output");
        }
        RunGen(*options);
    });
}

}  // namespace TavorenTool
