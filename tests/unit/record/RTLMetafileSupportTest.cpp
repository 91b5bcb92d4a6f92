// Saving metafile pictures and the native file-name text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/NativeHeap.h"
#include "record/RTLMetafileSupport.h"

namespace {

using namespace Tavoren;
namespace fs = std::filesystem;

// Each test gets its own scratch directory under the system temp path. The process id in the name
// keeps test processes running at the same time apart.
class RTLMetafileSupportTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("tavoren-metafile-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    // Tests within one process reuse the same path, so whatever is left here would be visible to
    // the next test.
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
};

// Binary mode keeps the bytes untranslated. A file that cannot be opened reads as an empty vector
// rather than an error.
std::vector<std::uint8_t> ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
}

TEST_F(RTLMetafileSupportTest, SavesThePictureBytes) {
    // The zeros and the 0xFF would expose a save that treated the picture as text or stopped at a
    // terminator.
    const std::vector<std::uint8_t> emf = {0x01, 0x00, 0x00, 0x00, 0x6C,
                                           0x00, 0x00, 0x00, 0x00, 0xFF};
    const MetafilePicture picture(emf);
    const fs::path target = m_dir / "chart.emf";
    ASSERT_TRUE(RTLMetafileSupport::SaveMetaAs(picture, target.string()));
    EXPECT_EQ(ReadFile(target), emf);
    EXPECT_EQ(picture.GetEnhMetafile(), emf) << "the picture stays usable";

    // Saving again replaces the file.
    ASSERT_TRUE(RTLMetafileSupport::SaveMetaAs(MetafilePicture({0x42}), target.string()));
    // One byte replaces ten, so an overwrite without truncation would leave nine old bytes behind
    // it.
    EXPECT_EQ(ReadFile(target), (std::vector<std::uint8_t>{0x42}));
}

TEST_F(RTLMetafileSupportTest, AMissingFolderIsReportedAsFailure) {
    const fs::path target = m_dir / "no-such-folder" / "chart.emf";
    EXPECT_FALSE(RTLMetafileSupport::SaveMetaAs(MetafilePicture({1, 2, 3}), target.string()));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(target.parent_path()));
}

TEST(RTLMetafileSupport, StrSetNarrowsAndTerminates) {
    struct Case {
        const char* in;
        std::vector<std::uint8_t> out;
    };
    const Case cases[] = {
        {"\u0141", {0x41, 0}},              // low 8 bits of the code
        {"ab  ", {'a', 'b', ' ', ' ', 0}},  // trailing blanks stay
        {"", {0}},
        {"\u00E9t\u00E9", {0xE9, 't', 0xE9, 0}},
    };
    for (const Case& c : cases) {
        char* text = RTLMetafileSupport::StrSet(c.in);
        // Viewed as unsigned bytes so that 0xE9 compares as 233 where char is signed.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
        EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + c.out.size()), c.out) << c.in;
        // The caller owns the returned text and must give it back to NativeHeap.
        NativeHeap::Free(text);
    }
}

}  // namespace
