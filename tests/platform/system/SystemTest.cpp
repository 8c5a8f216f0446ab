/*
 * Tests the global memory block calls and the clipboard built on them. Blocks come from
 * GlobalAlloc, are reached through GlobalLock and are counted by LiveGlobalBlockCount, which lets
 * the tests check that the clipboard frees the blocks it is given. The clipboard must be open to
 * be changed or read, and a change handler runs after a close that follows a change.
 * ClipboardTest's TearDown removes the handler, then empties and closes the clipboard, so tests do
 * not affect one another.
 */
#include "platform/system/Clipboard.h"
#include "platform/system/GlobalMemory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// GHND blocks start zeroed. Each GlobalLock raises the lock count and returns the same address,
// and GlobalUnlock returns true while locks remain. GlobalFree returns 0 on success and the handle
// itself if the block was already freed, after which lock and size give nullptr and 0.
TEST(GlobalMemory, AllocateLockUnlockFree) {
    const int before = LiveGlobalBlockCount();
    const HGLOBAL block = GlobalAlloc(GHND, 16);
    ASSERT_NE(block, 0u);
    EXPECT_EQ(GlobalSize(block), 16u);
    auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[15], 0) << "zero-filled";
    EXPECT_EQ(GlobalLock(block), bytes) << "the block does not move while in use";
    EXPECT_EQ(GlobalLockCount(block), 2);
    EXPECT_TRUE(GlobalUnlock(block)) << "still locked once";
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_FALSE(GlobalUnlock(block)) << "not locked at all";
    EXPECT_EQ(LiveGlobalBlockCount(), before + 1);
    EXPECT_EQ(GlobalFree(block), 0u);
    EXPECT_EQ(GlobalFree(block), block) << "already freed";
    EXPECT_EQ(GlobalLock(block), nullptr);
    EXPECT_EQ(GlobalSize(block), 0u);
    EXPECT_EQ(LiveGlobalBlockCount(), before);
}

// One byte over 1 GiB is refused with 0. A zero-size block still gets a handle and a non-null
// address.
TEST(GlobalMemory, RefusesMoreThanOneGiB) {
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, (size_t(1) << 30) + 1), 0u);
    const HGLOBAL empty = GlobalAlloc(GMEM_FIXED, 0);
    ASSERT_NE(empty, 0u);
    EXPECT_NE(GlobalLock(empty), nullptr);
    GlobalUnlock(empty);
    GlobalFree(empty);
}

// Copies text and its zero into a new, unlocked block, which the caller owns until it is handed to
// the clipboard.
HGLOBAL BlockWith(const char* text) {
    const HGLOBAL block = GlobalAlloc(GHND, std::strlen(text) + 1);
    std::memcpy(GlobalLock(block), text, std::strlen(text) + 1);
    GlobalUnlock(block);
    return block;
}

class ClipboardTest : public ::testing::Test {
protected:
    // Opens the clipboard if the test left it closed, because EmptyClipboard fails while it is
    // closed.
    void TearDown() override {
        SetClipboardChangedHandler(nullptr);
        if (!IsClipboardOpen())
            OpenClipboard();
        EmptyClipboard();
        CloseClipboard();
    }
};

// Registering the same name again gives the same number. A built-in format has no name, and an
// empty name gets 0.
TEST_F(ClipboardTest, RegisteredFormatsAreNumberedFrom0xC000) {
    const uint16_t gif = RegisterClipboardFormat("Velcor Test A");
    const uint16_t other = RegisterClipboardFormat("Velcor Test B");
    EXPECT_GE(gif, 0xC000);
    EXPECT_NE(gif, other);
    EXPECT_EQ(RegisterClipboardFormat("Velcor Test A"), gif);
    EXPECT_EQ(ClipboardFormatName(gif), "Velcor Test A");
    EXPECT_EQ(ClipboardFormatName(CF_DIB), "");
    EXPECT_EQ(RegisterClipboardFormat(""), 0);
}

// While the clipboard is closed, setting data, emptying and closing all fail. Reading data needs
// it open, but IsClipboardFormatAvailable works while it is closed.
TEST_F(ClipboardTest, MustBeOpenToChange) {
    const HGLOBAL block = BlockWith("x");
    EXPECT_EQ(SetClipboardData(CF_DIB, block), 0u) << "closed";
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_FALSE(CloseClipboard());
    ASSERT_TRUE(OpenClipboard());
    EXPECT_FALSE(OpenClipboard()) << "already open";
    EXPECT_EQ(SetClipboardData(CF_DIB, block), block);
    EXPECT_EQ(GetClipboardData(CF_DIB), block);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(GetClipboardData(CF_DIB), 0u) << "reading needs the clipboard open";
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
}

// Setting a format again frees its old block, so two live blocks remain for the two formats.
// ClipboardFormats lists them in the order they were set, and EmptyClipboard frees both.
TEST_F(ClipboardTest, OwnsItsBlocks) {
    const int before = LiveGlobalBlockCount();
    ASSERT_TRUE(OpenClipboard());
    SetClipboardData(CF_DIB, BlockWith("first"));
    const HGLOBAL second = BlockWith("second");
    SetClipboardData(CF_DIB, second);  // frees the first
    SetClipboardData(CF_BITMAP, BlockWith("bitmap"));
    EXPECT_EQ(LiveGlobalBlockCount(), before + 2);
    // GetClipboardData returns the block named second, so unlocking second balances this lock.
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(GetClipboardData(CF_DIB))), "second");
    GlobalUnlock(second);
    EXPECT_EQ(ClipboardFormats(), (std::vector<uint16_t>{CF_DIB, CF_BITMAP}));
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_EQ(LiveGlobalBlockCount(), before);
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
    CloseClipboard();
}

// The handler runs once per close that follows a change, and by then the clipboard already counts
// as closed. An open and close with no change, or with only a read, does not call it.
TEST_F(ClipboardTest, ChangedHandlerRunsAfterClosingAChangedClipboard) {
    int calls = 0;
    SetClipboardChangedHandler([&] {
        EXPECT_FALSE(IsClipboardOpen());
        ++calls;
    });
    OpenClipboard();
    CloseClipboard();
    EXPECT_EQ(calls, 0) << "nothing changed";
    OpenClipboard();
    EmptyClipboard();
    SetClipboardData(CF_DIB, BlockWith("x"));
    EXPECT_EQ(calls, 0) << "not while open";
    CloseClipboard();
    EXPECT_EQ(calls, 1);
    OpenClipboard();
    GetClipboardData(CF_DIB);
    CloseClipboard();
    EXPECT_EQ(calls, 1) << "reading is no change";
}

} // namespace
