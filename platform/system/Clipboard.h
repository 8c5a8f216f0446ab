#pragma once
// The in-process clipboard with numbered formats. Formats below 0xC000 are standard ones;
// RegisterClipboardFormat hands out numbers from 0xC000 for names (the same name always gets
// the same number). Data is held in global memory blocks that the clipboard owns once set.
#include "platform/system/GlobalMemory.h"

#include <functional>
#include <string>
#include <vector>

constexpr uint16_t CF_BITMAP = 2;
constexpr uint16_t CF_DIB = 8;
constexpr uint16_t CF_PALETTE = 9;

uint16_t RegisterClipboardFormat(const std::string& name);
// The registered name of a format ("" for standard or unknown formats).
std::string ClipboardFormatName(uint16_t format);

// The clipboard must be opened before it is read or changed, and closed afterwards.
bool OpenClipboard();
bool CloseClipboard();
bool IsClipboardOpen();
// Frees every block on the clipboard.
bool EmptyClipboard();
// Puts a block under a format; the clipboard owns it from then on (an older block of the same
// format is freed). Returns the block, or 0 when the clipboard is not open.
HGLOBAL SetClipboardData(uint16_t format, HGLOBAL data);
// The block under a format, or 0; the clipboard keeps owning it.
HGLOBAL GetClipboardData(uint16_t format);
bool IsClipboardFormatAvailable(uint16_t format);
std::vector<uint16_t> ClipboardFormats();

// Called after every CloseClipboard that follows a change, so that a bridge can offer the
// clipboard's contents to the desktop.
void SetClipboardChangedHandler(std::function<void()> handler);
