#pragma once
// A modal service for tests: it answers file dialogs and message boxes from a script, as a
// user would, and logs what was shown. An answer can keep its box "open" for a while: it runs
// a nested event loop meanwhile, as a real modal box does, so timer ticks arrive.
#include "platform/ui/Application.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/ModalService.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TScriptedModalService : public TModalService {
public:
    struct TFileAnswer {
        std::optional<std::string> FileName;  // none: the user cancels
        int HoldMs = 0;
        std::function<void()> WhileOpen;  // runs inside the open dialog, before the hold
    };
    struct TBoxAnswer {
        TModalResult Result = mrOk;
        int HoldMs = 0;
        std::function<void()> WhileOpen;
    };
    enum TShownKind { skOpenDialog, skSaveDialog, skMessageBox };
    struct TShown {
        TShownKind Kind = skMessageBox;
        // File dialogs: their settings when shown.
        std::string Title, DefaultExt, Filter, FileName;
        TOpenOptions Options;
        bool HasPreview = false;
        // Message boxes.
        TMessageBoxRequest Box;
        TModalResult Answer = mrNone;
    };

    TScriptedModalService() { FPrevious = Application->SetModalService(this); }
    ~TScriptedModalService() override { Application->SetModalService(FPrevious); }

    void ChooseFile(const std::string& fileName, int holdMs = 0,
                    std::function<void()> whileOpen = {}) {
        FFiles.push_back({fileName, holdMs, std::move(whileOpen)});
    }
    void CancelFile(int holdMs = 0) { FFiles.push_back({std::nullopt, holdMs, {}}); }
    void AnswerBox(TModalResult result, int holdMs = 0, std::function<void()> whileOpen = {}) {
        FBoxes.push_back({result, holdMs, std::move(whileOpen)});
    }

    bool ExecuteOpenDialog(TOpenDialog& dialog) override { return File(dialog, skOpenDialog); }
    bool ExecuteSaveDialog(TSaveDialog& dialog) override { return File(dialog, skSaveDialog); }

    // Without a scripted answer a box is answered with its default button at once.
    TModalResult MessageBox(const TMessageBoxRequest& request) override {
        TShown shown;
        shown.Box = request;
        TBoxAnswer answer;
        answer.Result = ModalResultOf(request.DefaultButton);
        if (!FBoxes.empty()) {
            answer = FBoxes.front();
            FBoxes.pop_front();
        }
        shown.Answer = answer.Result;
        Shown.push_back(shown);
        Hold(answer.WhileOpen, answer.HoldMs);
        return answer.Result;
    }

    // The message boxes shown so far, in order.
    std::vector<TMessageBoxRequest> Boxes() const {
        std::vector<TMessageBoxRequest> boxes;
        for (const TShown& shown : Shown)
            if (shown.Kind == skMessageBox)
                boxes.push_back(shown.Box);
        return boxes;
    }
    int UnansweredFileDialogs = 0;
    std::vector<TShown> Shown;

private:
    static void Hold(const std::function<void()>& whileOpen, int holdMs) {
        if (whileOpen)
            whileOpen();
        if (holdMs > 0)
            RunNestedLoopFor(holdMs);
    }

    bool File(TOpenDialog& dialog, TShownKind kind) {
        TShown shown;
        shown.Kind = kind;
        shown.Title = dialog.Title;
        shown.DefaultExt = dialog.DefaultExt;
        shown.Filter = dialog.Filter;
        shown.FileName = dialog.FileName;
        shown.Options = dialog.Options;
        shown.HasPreview = dialog.HasPreview();
        Shown.push_back(shown);
        if (FFiles.empty()) {
            ++UnansweredFileDialogs;
            return false;
        }
        TFileAnswer answer = FFiles.front();
        FFiles.pop_front();
        Hold(answer.WhileOpen, answer.HoldMs);
        if (!answer.FileName)
            return false;
        dialog.FileName = *answer.FileName;
        return true;
    }

    TModalService* FPrevious = nullptr;
    std::deque<TFileAnswer> FFiles;
    std::deque<TBoxAnswer> FBoxes;
};
