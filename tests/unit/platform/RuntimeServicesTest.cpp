/*
 * Exercises the services beneath the rest of the runtime: the last-error state, the loading of
 * shared libraries and lookup of their symbols, counted heap blocks, and the message texts of
 * exceptions. Error state and heap counters outlive a single test, so the error tests clear the
 * state when done and the heap test compares differences between readings. A library or symbol
 * that cannot be found shows as an unloaded module or a null pointer, not as an exception.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "platform/ErrData.h"
#include "platform/Exceptions.h"
#include "platform/ModuleLoader.h"
#include "platform/NativeHeap.h"

namespace Tavoren {
namespace {

TEST(ErrDataTest, FileErrorsKeepTheirThreeTextsAndPlainErrorsNone) {
    ErrData::SetFileError(33, "first", "second", "third");
    EXPECT_EQ(ErrData::CurrentErrorCode(), 33);
    EXPECT_EQ(ErrData::CurrentMessage(), "first");
    EXPECT_EQ(ErrData::FileErrorText(1), "first");
    EXPECT_EQ(ErrData::FileErrorText(2), "second");
    EXPECT_EQ(ErrData::FileErrorText(3), "third");
    // Texts are numbered from 1 to 3; a number past them gives an empty text.
    EXPECT_EQ(ErrData::FileErrorText(4), "");

    // A plain error has to drop the texts of the file error before it, or code -1 would be
    // reported together with the "second" of error 33.
    ErrData::SetError(-1, "Internal Error");
    EXPECT_EQ(ErrData::CurrentErrorCode(), -1);
    EXPECT_EQ(ErrData::CurrentMessage(), "Internal Error");
    EXPECT_EQ(ErrData::FileErrorText(2), "");

    ErrData::ClearError();
    EXPECT_EQ(ErrData::CurrentErrorCode(), 0);
    EXPECT_EQ(ErrData::CurrentMessage(), "");
}

TEST(ErrDataTest, EachThreadHasItsOwnState) {
    ErrData::SetError(5, "main");
    // Starts at a value that is neither the expected 0 nor the main thread's 5, so a read that
    // never happened would show.
    int seenByOther = -1;
    std::thread other([&] {
        seenByOther = ErrData::CurrentErrorCode();
        ErrData::SetError(7, "other");
    });
    // The join makes the other thread's write to seenByOther visible here; reading it earlier
    // would be a data race.
    other.join();
    EXPECT_EQ(seenByOther, 0);
    EXPECT_EQ(ErrData::CurrentErrorCode(), 5);
    EXPECT_EQ(ErrData::CurrentMessage(), "main");
    ErrData::ClearError();
}

TEST(ModuleLoaderTest, BaseDirectoryIsTheExecutablesDirectory) {
    const std::string base = ApplicationBaseDirectory();
    ASSERT_FALSE(base.empty());
    EXPECT_EQ(base.front(), '/');
    // The closing slash matters to callers, who append a file name directly, as the check below
    // does.
    EXPECT_EQ(base.back(), '/');
    // The running test program lies in it.
    EXPECT_TRUE(std::filesystem::is_regular_file(base + "unit_platform"));
}

TEST(ModuleLoaderTest, LoadsBySearchPathAndFindsSymbols) {
    std::string error;
    LoadedModule libc = LoadedModule::OpenByName("libc.so.6", &error);
    ASSERT_TRUE(libc.IsLoaded()) << error;
    EXPECT_NE(libc.Symbol("strlen"), nullptr);
    EXPECT_EQ(libc.Symbol("no_such_symbol_anywhere"), nullptr);

    // The move hands the library over and leaves the source unloaded, so the two objects never
    // both hold it.
    LoadedModule moved = std::move(libc);
    EXPECT_FALSE(libc.IsLoaded());  // NOLINT(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
    EXPECT_TRUE(moved.IsLoaded());
    moved.Close();
    EXPECT_FALSE(moved.IsLoaded());
    // After Close a lookup answers null, just as for an unknown symbol.
    EXPECT_EQ(moved.Symbol("strlen"), nullptr);
}

TEST(ModuleLoaderTest, FailedLoadsSayWhy) {
    std::string error;
    EXPECT_FALSE(LoadedModule::Open("/nonexistent/dir/libNothing.so", &error).IsLoaded());
    EXPECT_NE(error.find("libNothing.so"), std::string::npos);
    // Emptied so that the last check cannot pass on the text left by the first failure.
    error.clear();
    // A name with a directory part would resolve against the working
    // directory, which is never searched.
    EXPECT_FALSE(LoadedModule::OpenByName("./libc.so.6", &error).IsLoaded());
    EXPECT_FALSE(error.empty());
}

TEST(ModuleLoaderTest, ProcessSymbolsAreFound) {
    EXPECT_NE(ProcessSymbol("malloc"), nullptr);
    EXPECT_EQ(ProcessSymbol("no_such_symbol_anywhere"), nullptr);
}

TEST(NativeHeapTest, CountersMoveWithEachBlock) {
    const NativeHeap::Counters before = NativeHeap::Read();
    // A request for zero bytes still gives a block of its own, which counts as an allocation and
    // has to be freed.
    void* empty = NativeHeap::Alloc(0);
    ASSERT_NE(empty, nullptr);
    auto* zeroed = static_cast<unsigned char*>(NativeHeap::AllocZeroed(64));
    ASSERT_NE(zeroed, nullptr);
    EXPECT_TRUE(std::all_of(zeroed, zeroed + 64, [](unsigned char c) { return c == 0; }));
    struct Record {
        int a;
        char b[7];
    };
    // The record is read before anything is written to it: its memory must arrive zeroed. It is
    // the third allocation counted.
    Record* record = NativeHeap::AllocRecord<Record>();
    EXPECT_EQ(record->a, 0);
    const NativeHeap::Counters during = NativeHeap::Read();
    EXPECT_EQ(during.allocations - before.allocations, 3U);
    EXPECT_EQ(during.frees, before.frees);

    NativeHeap::Free(empty);
    NativeHeap::Free(zeroed);
    NativeHeap::Free(record);
    // Freeing null is allowed and not counted: four calls, but three frees.
    NativeHeap::Free(nullptr);
    const NativeHeap::Counters after = NativeHeap::Read();
    EXPECT_EQ(after.frees - before.frees, 3U);
    EXPECT_EQ(after.allocations, during.allocations);
}

// Adds to the base text by calling the method it overrides. The test calls it through a base
// reference, so "base File:X" appears only if the call is dispatched to the derived class.
class DetailedException : public InvalidTavorenOperationException {
public:
    DetailedException() : InvalidTavorenOperationException("base") {}
    std::string MessageDetails() const override {
        return InvalidTavorenOperationException::MessageDetails() + " File:X";
    }
};

TEST(ExceptionsTest, OperationExceptionMessages) {
    EXPECT_STREQ(InvalidTavorenOperationException().what(), "Operation is not valid.");
    EXPECT_EQ(InvalidTavorenOperationException("custom").MessageDetails(), "custom");
    const DetailedException derived;
    const InvalidTavorenOperationException& asBase = derived;
    EXPECT_EQ(asBase.MessageDetails(), "base File:X");
    EXPECT_STREQ(NotSupportedException("Serialization for the GROUP not supported").what(),
                 "Serialization for the GROUP not supported");
}

}  // namespace
}  // namespace Tavoren
