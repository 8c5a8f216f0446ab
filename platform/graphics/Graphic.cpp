/*
 * Holds the behaviour shared by every picture class. The file, clipboard and stored-form routines
 * all route through the subclass's LoadFromStream and SaveToStream. Every change notification goes
 * through Changed, which sets the modified flag before OnChange runs. Two graphics are equal when
 * they have the same class name and their SaveToStream output is the same bytes.
 */
#include "platform/graphics/Graphic.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Filer.h"
#include "platform/core/Stream.h"

#include <algorithm>

void TGraphic::SetTransparent(bool value) {
    // Returning on an unchanged value keeps Changed, and so OnChange, from firing when nothing
    // changed.
    if (value == FTransparent)
        return;
    FTransparent = value;
    Changed(this);
}

bool TGraphic::Equals(TGraphic* other) {
    // The class name is checked first, so graphics of different classes are never equal even if
    // they save the same bytes. The same object answers true without saving anything.
    if (other == nullptr || other->ClassName() != ClassName())
        return false;
    if (other == this)
        return true;
    TMemoryStream mine, theirs;
    SaveToStream(mine);
    other->SaveToStream(theirs);
    // The sizes are compared first because three-argument std::equal reads mine.Size() bytes from
    // theirs.
    return mine.Size() == theirs.Size() &&
           std::equal(mine.Memory(), mine.Memory() + mine.Size(), theirs.Memory());
}

void TGraphic::LoadFromFile(const std::string& fileName) {
    TFileStream stream(fileName, fmOpenRead);
    LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& fileName) {
    TSafeFileWriter writer(fileName);
    SaveToStream(writer.Stream());
    writer.Commit();
}

void TGraphic::LoadFromClipboardFormat(uint16_t, HGLOBAL, HPALETTE) {
    RaiseInvalidGraphic("Unsupported clipboard format");
}

void TGraphic::SaveToClipboardFormat(uint16_t&, HGLOBAL&, HPALETTE&) {
    RaiseInvalidGraphic("Unsupported clipboard format");
}

void TGraphic::ReadData(TStream& stream) { LoadFromStream(stream); }

void TGraphic::WriteData(TStream& stream) { SaveToStream(stream); }

void TGraphic::DefineProperties(TFiler& filer) {
    filer.DefineBinaryProperty(
        "Data", [this](TStream& stream) { ReadData(stream); },
        [this](TStream& stream) { WriteData(stream); }, !Empty());
}

void TGraphic::Changed(TPersistent*) {
    // The flag is set before the handler runs, so a handler that reads Modified() already sees
    // true.
    FModified = true;
    if (OnChange)
        OnChange(this);
}

void TGraphic::Progress(TPersistent* sender, TProgressStage stage, uint8_t percentDone,
                        bool redrawNow, const TRect& rect, const std::string& message) {
    if (OnProgress)
        OnProgress(sender, stage, percentDone, redrawNow, rect, message);
}
