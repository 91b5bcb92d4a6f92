/*
 * Checks how EngineModule::Resolve finds the engine's entry point: in a module file under a given
 * directory, otherwise among the functions linked into the program, and with an exception when
 * neither has it. The tests steer it through the three strings they pass: directory, module name
 * and entry name. EmptyDirectory supplies a place where the module file is missing, so that the
 * fallback and the failure can be reached.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "bridge/EngineModule.h"
#include "bridge/TavorenDrv.h"
#include "platform/ModuleLoader.h"

namespace {

using Tavoren::EngineModule;

// A directory that holds no engine module.
class EmptyDirectory {
public:
    EmptyDirectory() {
        // The object's address makes the name differ between two instances alive in the same
        // process.
        m_path = std::filesystem::temp_directory_path() /
                 ("tavoren-no-engine-" +
                  std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(m_path);
    }
    ~EmptyDirectory() { std::filesystem::remove_all(m_path); }
    // The trailing slash is needed because directory and module name are joined as plain text,
    // without a separator.
    std::string Text() const { return m_path.string() + "/"; }

private:
    std::filesystem::path m_path;
};

TEST(EngineModule, LoadsTheModuleOfTheApplicationsBaseDirectory) {
    const std::string path = EngineModule::DefaultPath();
    EXPECT_EQ(path, Tavoren::ApplicationBaseDirectory() + "libTavorenDrv.so");
    ASSERT_TRUE(std::filesystem::exists(path))
        << "the unit tests' base directory holds the fake engine";

    const EngineModule engine = EngineModule::Resolve();
    EXPECT_TRUE(engine.module.IsLoaded());
    // The module is the fake engine this program links, loaded once.
    EXPECT_EQ(engine.entry, &TavorenDrv);
    EXPECT_EQ(EngineModule::ProcessEntry(), &TavorenDrv);
}

TEST(EngineModule, FallsBackToAnEngineLinkedIntoTheProgram) {
    const EmptyDirectory dir;
    const EngineModule engine =
        EngineModule::Resolve({dir.Text(), "libTavorenNoEngine.so", "TavorenDrv"});
    EXPECT_FALSE(engine.module.IsLoaded());
    EXPECT_EQ(engine.entry, &TavorenDrv);
}

TEST(EngineModule, NoPlaceWithTheEntryThrowsNamingThePathTried) {
    const EmptyDirectory dir;
    struct Case {
        std::string directory;
        std::string module;
    };
    // Nothing to load at all; and a module that loads but lacks the entry.
    for (const Case& c : {Case{dir.Text(), "libTavorenNoEngine.so"},
                          Case{Tavoren::ApplicationBaseDirectory(), "libTavorenDrv.so"}}) {
        try {
            EngineModule::Resolve({c.directory, c.module, "TavorenNoSuchEntry"});
            ADD_FAILURE() << "resolved " << c.module;
        } catch (const std::runtime_error& e) {
            // In the second case the module file exists, so it is the unknown entry name that
            // makes Resolve throw; the message must still hold the joined path.
            EXPECT_NE(std::string(e.what()).find(c.directory + c.module), std::string::npos)
                << e.what();
        }
    }
}

}  // namespace
