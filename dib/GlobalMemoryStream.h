#pragma once
// A memory stream that reads a global memory block in place.
#include "platform/core/Stream.h"
#include "platform/system/GlobalMemory.h"

class TGlobalMemoryStream : public TMemoryStream {
public:
    // Locks the block and uses its memory and size (a block that cannot be locked reads as
    // an empty stream).
    explicit TGlobalMemoryStream(HGLOBAL block);
    // Unlocks the block and lets go of it without freeing it.
    ~TGlobalMemoryStream() override;

    HGLOBAL GlobalHandle() const { return FGlobalHandle; }

private:
    HGLOBAL FGlobalHandle;
    bool FLocked = false;
};
