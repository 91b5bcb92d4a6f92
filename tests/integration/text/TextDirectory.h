// A temporary directory for the files of one text-file test, removed with
// everything in it when the test ends; the thread's engine context made
// first.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace TavorenText {

class TextDirectory {
public:
    // Fails the test when the engine or the directory cannot be had.
    void Make();
    void Remove();
    const std::filesystem::path& Path() const { return m_dir; }
    std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }

private:
    std::filesystem::path m_dir;
};

}  // namespace TavorenText
