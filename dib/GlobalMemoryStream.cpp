/*
 * Reads a global memory block in place: it stays locked while the stream lives and is unlocked on
 * destruction.
 */
#include "dib/GlobalMemoryStream.h"

TGlobalMemoryStream::TGlobalMemoryStream(HGLOBAL block) : FGlobalHandle(block) {
    auto* memory = static_cast<uint8_t*>(GlobalLock(block));
    FLocked = memory != nullptr;
    SetPointer(memory, FLocked ? int64_t(GlobalSize(block)) : 0);
}

TGlobalMemoryStream::~TGlobalMemoryStream() {
    // Drops the borrowed memory from the stream before unlocking.
    SetPointer(nullptr, 0);
    if (FLocked)
        GlobalUnlock(FGlobalHandle);
}
