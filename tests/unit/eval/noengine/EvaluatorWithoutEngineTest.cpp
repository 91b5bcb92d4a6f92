// This program links no engine and runs from a directory that holds none, so
// the engine context can be seen failing: it must say which path it tried,
// leave the thread without a context, and succeed on a later use once a
// module has appeared there.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "bridge/CLegacyEvaluate.h"
#include "bridge/EngineModule.h"
#include "platform/ErrData.h"

#ifndef TAVOREN_FAKE_ENGINE_FILE
#error "TAVOREN_FAKE_ENGINE_FILE must name the fake engine module"
#endif

namespace {

using Tavoren::CLegacyEvaluate;

// Takes the module away again whatever the test's outcome.
class ModuleLink {
public:
    ModuleLink(const std::filesystem::path& target, std::filesystem::path link)
        : m_link(std::move(link)) {
        std::filesystem::create_symlink(target, m_link);
    }
    ~ModuleLink() {
        std::error_code ignored;
        std::filesystem::remove(m_link, ignored);
    }
    ModuleLink(const ModuleLink&) = delete;
    ModuleLink& operator=(const ModuleLink&) = delete;

private:
    std::filesystem::path m_link;
};

TEST(EvaluatorWithoutEngineTest, FailsNamingThePathTriedAndTriesAgainOnTheNextUse) {
    const std::string path = Tavoren::EngineModule::DefaultPath();
    ASSERT_FALSE(std::filesystem::exists(path)) << path << " must not exist for this test";

    for (int attempt = 1; attempt <= 2; ++attempt) {
        try {
            CLegacyEvaluate::Evaluator();
            ADD_FAILURE() << "attempt " << attempt << " made a context without an engine";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }

    const ModuleLink module(TAVOREN_FAKE_ENGINE_FILE, path);
    CLegacyEvaluate& ev = CLegacyEvaluate::Evaluator();
    EXPECT_NE(ev.Entry(), nullptr);
    EXPECT_EQ(&CLegacyEvaluate::Evaluator(), &ev);
    ev.Commit();
    EXPECT_EQ(Tavoren::ErrData::CurrentErrorCode(), 0);
}

}  // namespace
