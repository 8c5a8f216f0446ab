#include "gif/Extension.h"

#include <algorithm>
#include <cstring>

void TExtension::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TExtension*>(source);
    if (other == nullptr) {
        TPersistent::Assign(source);
        return;
    }
    if (other == this)
        return;
    FBlockKind = other->FBlockKind;
    FFixedPart = other->FFixedPart;
    if (other->FSubBlocks) {
        if (!FSubBlocks)
            FSubBlocks = std::make_unique<TStringList>();
        *FSubBlocks = *other->FSubBlocks;
    }
}

void DisposeExtensions(std::unique_ptr<TExtensionList>& list) {
    list.reset();
}

TExtension* LastExtensionOfKind(const TExtensionList* list, TExtensionKind kind) {
    if (list == nullptr)
        return nullptr;
    for (auto it = list->rbegin(); it != list->rend(); ++it)
        if (*it && (*it)->FBlockKind == kind)
            return it->get();
    return nullptr;
}

bool IsLoopExtension(const TExtension& extension) {
    if (extension.FBlockKind != ekApplication || !extension.FSubBlocks ||
        extension.FSubBlocks->empty())
        return false;
    // The identifier is compared over the block-size byte's count. The fixed part holds 12
    // bytes after that byte, the last of which an application block never fills, so a count
    // of 12 compares the terminating zero too and larger counts are held to the fixed part.
    const size_t compared = std::min<size_t>(extension.FFixedPart[0], 12);
    const uint8_t* identifier = extension.FFixedPart.data() + 1;
    static constexpr char netscape[13] = "NETSCAPE2.0";
    static constexpr char animexts[13] = "ANIMEXTS1.0";
    if (std::memcmp(identifier, netscape, compared) != 0 &&
        std::memcmp(identifier, animexts, compared) != 0)
        return false;
    const std::string& first = extension.FSubBlocks->front();
    return first.size() >= 3 && uint8_t(first[0]) == 1;
}
