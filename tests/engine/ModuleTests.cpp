// The built module, loaded the way the library loads it, exports the entry.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "bridge/TavWire.h"

namespace {

using Entry = int32_t (*)(TavData*, TavCB);

TEST(Module, ExportsTheEntryAndAnswersARequest) {
    void* module = dlopen(TAVOREN_ENGINE_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto entry = reinterpret_cast<Entry>(dlsym(module, "TavorenDrv"));
    ASSERT_NE(entry, nullptr);
    TavData d{};
    d.nOp = TAV_OP_START;
    EXPECT_EQ(entry(&d, nullptr), 0);
    // A request the engine does not know fails with a code and texts, and
    // a null block is an internal failure, not a crash.
    char text[3][64] = {};
    d.nOp = 4242;
    for (int k = 0; k < 3; ++k) {
        d.aSlot[k].pBuf = text[k];
        d.aSlot[k].nCap = 63;
    }
    EXPECT_EQ(entry(&d, nullptr), 403);
    EXPECT_EQ(d.nParam1, 403);
    EXPECT_STREQ(text[0], "Operation not supported");
    EXPECT_EQ(entry(nullptr, nullptr), -1);
    dlclose(module);
}

}  // namespace
