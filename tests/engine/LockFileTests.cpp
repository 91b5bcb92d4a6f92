// The lock file's byte-range locks: two objects on one file conflict as two
// processes would, one object's locks never conflict with each other, and a
// timed wait ends when the other side unlocks or when its time is up.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/LockFile.h"

namespace TavorenDrv {
namespace {

using namespace std::chrono_literals;
using Mode = LockFile::Mode;

class LockFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tavoren-lockfile-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        m_a = LockFile::Open((m_dir / "db-locks").string());
        m_b = LockFile::Open((m_dir / "db-locks").string());
        ASSERT_NE(m_a, nullptr);
        ASSERT_NE(m_b, nullptr);
    }
    void TearDown() override {
        m_a.reset();
        m_b.reset();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    std::filesystem::path m_dir;
    std::unique_ptr<LockFile> m_a;
    std::unique_ptr<LockFile> m_b;
};

TEST_F(LockFileTest, ExclusiveKeepsOutEveryoneSharedOnlyTheExclusive) {
    constexpr off_t kByte = off_t{1} << 40;  // far beyond the file's end
    ASSERT_TRUE(m_a->TryLock(kByte, Mode::Shared));
    EXPECT_TRUE(m_b->TryLock(kByte, Mode::Shared));
    EXPECT_FALSE(m_b->TryLock(kByte, Mode::Exclusive));
    EXPECT_TRUE(m_b->HeldElsewhere(kByte, Mode::Exclusive));
    EXPECT_FALSE(m_b->HeldElsewhere(kByte, Mode::Shared));
    m_b->Unlock(kByte);
    // One object's own locks: a shared lock turns exclusive.
    EXPECT_TRUE(m_a->TryLock(kByte, Mode::Exclusive));
    EXPECT_FALSE(m_a->HeldElsewhere(kByte, Mode::Exclusive));
    EXPECT_TRUE(m_b->HeldElsewhere(kByte, Mode::Shared));
    m_a.reset();  // closing drops every lock of the object
    EXPECT_FALSE(m_b->HeldElsewhere(kByte, Mode::Exclusive));
}

TEST_F(LockFileTest, ATimedWaitEndsAtTheUnlockOrAtItsTime) {
    ASSERT_TRUE(m_a->TryLock(7, Mode::Exclusive));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(m_b->Lock(7, Mode::Exclusive, 150ms));
    EXPECT_GE(std::chrono::steady_clock::now() - before, 150ms);

    std::thread unlocker([this] {
        std::this_thread::sleep_for(100ms);
        m_a->Unlock(7);
    });
    EXPECT_TRUE(m_b->Lock(7, Mode::Exclusive, 10s));
    unlocker.join();
    EXPECT_TRUE(m_a->HeldElsewhere(7, Mode::Shared));
}

TEST_F(LockFileTest, NoLockFileWhereItCannotBeMade) {
    EXPECT_EQ(LockFile::Open((m_dir / "missing" / "db-locks").string()), nullptr);
}

}  // namespace
}  // namespace TavorenDrv
