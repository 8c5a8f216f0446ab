#pragma once
// Pictures to and from the clipboard, as the platform's clipboard object does it for
// "Clipboard.Assign(picture)" and "picture.Assign(Clipboard)". Each call opens the clipboard,
// does its work through the picture's clipboard operations and closes it again, also when the
// picture fails. Opening fails with EInvalidOperation "Cannot open clipboard" while the
// clipboard is already open.
//
// Palettes do not travel: the bitmap formats carry their colour tables in the block.
#include "platform/graphics/Graphic.h"

class TPicture;

// Empties the clipboard, then asks the picture for one format and data block and puts the
// block on under that format. The picture may put further formats on while it is asked (a GIF
// picture adds its GIF stream before its bitmap). An empty picture leaves the clipboard empty.
void CopyGraphicToClipboard(TGraphic& graphic);

// Fills the container from the first format on the clipboard (in the order they were put on)
// that the picture registry knows; the registry chooses the picture class. False, and the
// container unchanged, when there is none.
bool PastePictureFromClipboard(TPicture& picture);

// Fills a picture of a given class: from the first format on the clipboard that is registered
// for the picture's class, else from the standard bitmap formats (CF_DIB, CF_BITMAP), which
// every picture class takes through its own clipboard operation. False, and the picture
// unchanged, when the clipboard holds neither.
bool PasteGraphicFromClipboard(TGraphic& graphic);

// Whether the clipboard holds a format that the picture registry knows.
bool ClipboardHasPicture();
