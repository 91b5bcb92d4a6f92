/*
 * Checks the commands that carry no expression: commit, rollback, file copy, rename and remove,
 * locale, and logout with a list of files. Each call is made on a fresh context and then compared
 * with the block FakeEngine recorded, field by field or as raw bytes. Texts travel in the slots in
 * argument order, while logout puts its timeout in nParam1, the file count in nParam2 and the
 * descriptors in pFiles. Failures are not returned to the caller but left in the thread's error
 * state.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CustomerFile.h"
#include "EvalFixture.h"
#include "bridge/LegacySystem.h"
#include "bridge/LibraryErrors.h"
#include "platform/ErrData.h"

namespace {

using EvalTest::EvaluatorTest;
using EvalTest::InFreshContext;
using EvalTest::RequestsAfterRegistration;
using Tavoren::CLegacyEvaluate;
using Tavoren::ErrData;
using Tavoren::LegacySystem;
using TavorenTest::CustomerFile;
using TavorenTest::FakeAnswer;
using TavorenTest::FakeEngine;
using TavorenTest::FakeRequest;
namespace LibraryErrors = Tavoren::LibraryErrors;

struct CommandCase {
    const char* what;
    std::function<void(CLegacyEvaluate&)> send;
    std::int32_t nOp;
    std::vector<std::string> texts;  // slots 1, 2 ...; the others stay at capacity
};

TEST_F(EvaluatorTest, CommandsSendTheirNumberAndTextsInArgumentOrder) {
    // The operation numbers are written out rather than taken from the TAV_OP constants, so a
    // changed constant makes this test fail. The empty Copy shows that an empty text is still
    // sent, with length 0, and is not treated as a missing argument.
    const std::vector<CommandCase> cases = {
        {"Commit", [](CLegacyEvaluate& ev) { ev.Commit(); }, 8, {}},
        {"Rollback", [](CLegacyEvaluate& ev) { ev.Rollback(); }, 40, {}},
        {"Copy",
         [](CLegacyEvaluate& ev) { ev.Copy("from.dat", "to.dat"); },
         1018,
         {"from.dat", "to.dat"}},
        {"Copy empty", [](CLegacyEvaluate& ev) { ev.Copy("", ""); }, 1018, {"", ""}},
        {"Rename", [](CLegacyEvaluate& ev) { ev.Rename("old", "new"); }, 1019, {"old", "new"}},
        {"Remove", [](CLegacyEvaluate& ev) { ev.Remove("gone.dat"); }, 1020, {"gone.dat"}},
        {"Locale",
         [](CLegacyEvaluate& ev) { ev.Locale("COLLATION", "\u00E9"); },
         1021,
         {"COLLATION", "\xE9"}},
    };
    InFreshContext([&](CLegacyEvaluate& ev) {
        for (const CommandCase& c : cases) {
            c.send(ev);
            const FakeRequest r = FakeEngine::LastRequest();
            EXPECT_EQ(r.nOp, c.nOp) << c.what;
            for (std::size_t k = 0; k < 3; ++k) {
                if (k < c.texts.size()) {
                    EXPECT_EQ(r.slots[k].contents, c.texts[k]) << c.what;
                    EXPECT_EQ(r.slots[k].nLen, static_cast<std::int32_t>(c.texts[k].size()))
                        << c.what;
                    // The buffer belongs to the context and is read after the call, so this must
                    // happen inside the body and before the next command writes to it.
                    EXPECT_EQ(r.slots[k].pBuf[c.texts[k].size()], '\0') << c.what;
                } else {
                    // An unused slot keeps its full capacity as its length, which tells it apart
                    // from a slot holding an empty text.
                    EXPECT_EQ(r.slots[k].nLen, LegacySystem::kInitialCapacity) << c.what;
                }
            }
            EXPECT_EQ(r.nParam1, 0) << c.what;
            EXPECT_EQ(r.nParam2, 0) << c.what;
            EXPECT_EQ(r.pFile, nullptr) << c.what;
        }
        // One request per command: none was skipped, and none sent extra work such as a second
        // registration.
        EXPECT_EQ(RequestsAfterRegistration().size(), cases.size());
    });
}

TEST_F(EvaluatorTest, CommandFailuresEndInTheErrorState) {
    InFreshContext([](CLegacyEvaluate& ev) {
        FakeEngine::AnswerNext(FakeAnswer::Failure(5, 33, "cannot", "a.dat", "detail"));
        ev.Remove("a.dat");
        EXPECT_EQ(ErrData::CurrentErrorCode(), 33);
        EXPECT_EQ(ErrData::FileErrorText(2), "a.dat");
        FakeEngine::AnswerNext(EvalTest::Result(-1));
        ev.Commit();
        EXPECT_EQ(ErrData::CurrentErrorCode(), -1);
        ev.Rollback();
        // No answer was scripted for Rollback, so it succeeds and clears the -1 that Commit left.
        EXPECT_EQ(ErrData::CurrentErrorCode(), 0);
    });
}

TEST_F(EvaluatorTest, LogoutWithoutFilesSendsTheTimeoutAndACountOfZero) {
    InFreshContext([](CLegacyEvaluate& ev) {
        ev.Logout(5);
        const FakeRequest bare = FakeEngine::LastRequest();
        ev.Logout(5, {});
        const FakeRequest empty = FakeEngine::LastRequest();
        EXPECT_EQ(bare.nOp, TAV_OP_LOGOUT);
        EXPECT_EQ(bare.nParam1, 5);
        EXPECT_EQ(bare.nParam2, 0);
        // Comparing the whole block shows that leaving the list out and passing an empty one
        // cannot be told apart by the engine.
        EXPECT_EQ(bare.raw, empty.raw);
        for (std::size_t i = offsetof(TavData, pFiles); i < sizeof(TavData); ++i)
            ASSERT_EQ(bare.raw[i], 0u) << i;
    });
}

// Size of one entry, found by dividing the array by its count; FileAt uses it both as the step
// between entries and as the number of bytes to copy.
constexpr std::size_t kFileEntry = sizeof(TavData::pFiles) / TAV_MAX_BLOCK_FILES;

// The descriptor pointer stored at pFiles[i] of a recorded block.
TavFile* FileAt(const FakeRequest& r, std::size_t i) {
    TavFile* file = nullptr;
    // The recorded block is a plain byte array, so the pointer is copied out instead of being read
    // through a cast.
    std::memcpy(&file, r.raw.data() + offsetof(TavData, pFiles) + i * kFileEntry, kFileEntry);
    return file;
}

// Keeps n files alive together with the pointer list that Logout takes. Each file is allocated on
// its own, so its address in list stays valid while owned grows, and a Files object must outlive
// any use of its list.
struct Files {
    explicit Files(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            owned.push_back(std::make_unique<CustomerFile>());
            list.push_back(owned.back().get());
        }
    }
    std::vector<std::unique_ptr<CustomerFile>> owned;
    std::vector<Tavoren::CFile*> list;
};

TEST_F(EvaluatorTest, LogoutListsEveryFilesDescriptorInOrder) {
    // Since no field follows the list, an entry beyond TAV_MAX_BLOCK_FILES would be written
    // outside the block, which is why the count has an upper limit.
    static_assert(offsetof(TavData, pFiles) + sizeof(TavData::pFiles) == sizeof(TavData),
                  "the file list fills the block to its end");
    InFreshContext([](CLegacyEvaluate& ev) {
        // Two files leave the rest of the list to be checked for null; the full count reaches the
        // last entry and must still be accepted.
        for (std::size_t n : {std::size_t{2}, std::size_t{TAV_MAX_BLOCK_FILES}}) {
            const Files files(n);
            ev.Logout(0, files.list);
            const FakeRequest r = FakeEngine::LastRequest();
            EXPECT_EQ(r.nOp, TAV_OP_LOGOUT);
            EXPECT_EQ(r.nParam1, 0);
            EXPECT_EQ(r.nParam2, static_cast<std::int32_t>(n));
            for (std::size_t i = 0; i < TAV_MAX_BLOCK_FILES; ++i) {
                TavFile* expected = i < n ? files.list[i]->GetTavFile() : nullptr;
                ASSERT_EQ(FileAt(r, i), expected) << n << " files, entry " << i;
            }
            // Guards the comparison above, which would also pass if the files shared one
            // descriptor or had none.
            EXPECT_NE(FileAt(r, 0), FileAt(r, 1));
            EXPECT_NE(FileAt(r, 0), nullptr);
        }
        CustomerFile a;
        CustomerFile b;
        ev.Logout(0, {&a, &b});
        const FakeRequest braced = FakeEngine::LastRequest();
        EXPECT_EQ(braced.files, (std::vector<TavFile*>{a.GetTavFile(), b.GetTavFile()}));
    });
}

TEST_F(EvaluatorTest, LogoutOfMoreFilesThanABlockHoldsSendsNothingAndSaysWhy) {
    InFreshContext([](CLegacyEvaluate& ev) {
        // One file over the limit is the smallest list that must be refused.
        const Files files(TAV_MAX_BLOCK_FILES + 1);
        const std::size_t before = FakeEngine::RequestCount();
        ev.Logout(5, files.list);
        // The list is refused as a whole before anything is sent; it is not cut to the number that
        // fits, so the engine never starts a transaction on part of it.
        EXPECT_EQ(FakeEngine::RequestCount(), before);
        EXPECT_EQ(ErrData::CurrentErrorCode(), LibraryErrors::kTooManyTransactionFiles);
        EXPECT_EQ(ErrData::CurrentMessage(), LibraryErrors::kTooManyTransactionFilesText);
    });
}

}  // namespace
