#pragma once
// The common file dialogs as non-visual components: TOpenDialog and TSaveDialog (and, in
// PictureDialogs.h, their picture-previewing forms). Execute goes through the application's
// modal service, so tests answer the dialogs as a user would.
#include "platform/core/Component.h"

#include <set>
#include <string>
#include <vector>

enum TOpenOption {
    ofReadOnly,
    ofOverwritePrompt,  // the dialog itself asks before replacing a file
    ofHideReadOnly,     // no read-only check box
    ofNoChangeDir,
    ofPathMustExist,
    ofFileMustExist,
    ofEnableSizing,     // the dialog can be resized
};
using TOpenOptions = std::set<TOpenOption>;

class TOpenDialog : public TComponent {
public:
    std::string ClassName() const override { return "TOpenDialog"; }

    // Shows the dialog modally; true when the user chose a file. FileName then holds its full
    // path; a name given without an extension gets DefaultExt (in the open dialog only when
    // no file of the name as given exists).
    virtual bool Execute();
    // True for the picture dialogs, whose real form shows a preview pane.
    virtual bool HasPreview() const { return false; }
    bool HasOption(TOpenOption option) const { return Options.count(option) != 0; }

    std::string Title;
    std::string DefaultExt;  // without the dot
    // Pairs of description and mask separated by "|": "GIF image (*.gif)|*.gif|".
    std::string Filter;
    int FilterIndex = 1;  // 1-based
    std::string FileName;
    std::string InitialDir;
    TOpenOptions Options{ofHideReadOnly, ofEnableSizing};

protected:
    // Appends DefaultExt to a chosen name whose last part has no extension.
    void ApplyDefaultExt();
};

class TSaveDialog : public TOpenDialog {
public:
    std::string ClassName() const override { return "TSaveDialog"; }
    bool Execute() override;
};

// One entry of a dialog filter.
struct TFileFilter {
    std::string Description;
    std::vector<std::string> Masks;  // "*.gif"
};
// Splits a filter text "Desc|*.a;*.b|Desc2|*.c|" into its entries; a trailing separator and an
// entry without masks are ignored.
std::vector<TFileFilter> ParseFileFilter(const std::string& filter);
// A name filter as Qt's dialogs read it: the description, followed by the masks in
// parentheses unless the description already ends with exactly those.
std::string QtNameFilter(const TFileFilter& filter);
// FileName with ext ("dib", without the dot) appended when its last path part has no dot.
std::string WithDefaultExt(const std::string& fileName, const std::string& ext);
