// Writes the C++ classes of a declaration set: for each file a header and
// a source with its record class (typed members at the offsets the
// descriptor lays out, checked against the descriptor reader before a line
// is written) and its file class (keys, memos and blobs as members, the
// descriptor built at run time with the project's own writer); for each
// view a header and a source with its view class.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "declarations/DeclarationSet.h"

namespace TavorenDeclarations {

struct GeneratedFile {
    std::string name;  // "CustomerFile.h"
    std::string text;
};

struct GeneratorOptions {
    // The namespace the classes are declared in.
    std::string nameSpace = "Declared";
    // The declaration file as the header comments name it.
    std::string sourceName;
};

// Throws std::logic_error when a layout differs from the descriptor
// reader's and std::invalid_argument for a namespace that is no C++ name.
std::vector<GeneratedFile> Generate(const DeclarationSet& set, const GeneratorOptions& options);

// Writes each file into `directory` (created when missing), leaving a file
// whose text is unchanged untouched so that builds do not redo its users.
// Throws std::runtime_error naming the file that could not be written.
void WriteGenerated(const std::vector<GeneratedFile>& files,
                    const std::filesystem::path& directory);

// The names Generate gives a file's and a view's classes and files.
std::string FileClassName(const std::string& label);
std::string RecordClassName(const std::string& label);
std::string ViewClassName(const std::string& label);

}  // namespace TavorenDeclarations
