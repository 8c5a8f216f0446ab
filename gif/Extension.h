#pragma once
// TExtension: one extension block of a GIF stream, kept as read so that it can be written back.
#include "gif/GIFTypes.h"
#include "platform/core/Persistent.h"
#include "platform/core/StringList.h"

#include <array>
#include <memory>
#include <vector>

class TExtension : public TPersistent {
  public:
    TExtension() = default;
    explicit TExtension(TExtensionKind kind) : FBlockKind(kind) {}

    std::string ClassName() const override { return "TExtension"; }

    // From another extension: the kind, the fixed part and, when the source has sub-blocks,
    // their lines (replacing this extension's lines; its list is made when it has none).
    // Any other source fails with the impossible-assignment error.
    void Assign(TPersistent* source) override;

    // The record is shared by the unit's reader and writer, so its fields are open.
    TExtensionKind FBlockKind = ekGraphicControl;
    // One string per data sub-block, bytes unchanged; null for a graphic control extension.
    std::unique_ptr<TStringList> FSubBlocks;
    // Byte 0 is the block-size byte, then the block's fixed content; bytes not read stay 0.
    std::array<uint8_t, 13> FFixedPart{};
};

// A list of extensions that may be absent (null) as a whole.
using TExtensionList = std::vector<std::unique_ptr<TExtension>>;

// Frees every extension of the list and the list itself; a null list does nothing.
void DisposeExtensions(std::unique_ptr<TExtensionList>& list);
// The last extension of the kind, searching from the end; null when there is none or the
// list is null.
TExtension* LastExtensionOfKind(const TExtensionList* list, TExtensionKind kind);
// An application extension that asks for looping: identifier "NETSCAPE2.0" or "ANIMEXTS1.0"
// over as many bytes as its block-size byte gives, and a first sub-block of at least three
// bytes that starts with 1.
bool IsLoopExtension(const TExtension& extension);
