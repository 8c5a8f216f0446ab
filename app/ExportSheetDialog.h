#pragma once
// TExportSheetDialog: File > Export sheet.... The sheet options of velcor-cli convert (frames,
// layout, columns or maximum width, spacing, margin, scale, frame range, background, format,
// data file and its form) with a live preview of the sheet they make. The choices are kept
// between runs. Export asks for the file name and writes the sheet, and the data file when
// chosen, through the same sheet writer as velcor-cli.
//
// The options are held as velcor-cli's textual values and parsed by its parser, so the
// dialog and the command line accept and refuse the same things.
#include "strip/SpriteSheet.h"

#include <QDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <map>
#include <memory>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TGIFImage;
class TSheetView;

class TExportSheetDialog : public QDialog {
  public:
    // picture stays the caller's; gifFileName names the sheet and its frame tag ("" for a
    // pasted picture).
    TExportSheetDialog(TGIFImage& picture, std::string gifFileName, QWidget* parent = nullptr);
    ~TExportSheetDialog() override;

    // The value of an option as velcor-cli writes it ("composed", "grid", "4", "0-3,7",
    // "#ff00ff", "png", ...); "" for an option that is not set. "data" is "yes" or "".
    std::string OptionText(const std::string& name) const;
    void SetOptionText(const std::string& name, const std::string& value);
    // The options as chosen; EConvertError naming the option for a bad value.
    TSheetOptions Options() const;

    // Makes the preview now instead of after the short pause that follows a change.
    void UpdatePreview();
    TSheetView& Preview() const { return *FPreview; }
    // What the preview line says: the sheet's size, a warning, or why there is no preview.
    std::string PreviewText() const;

    // Writes the sheet (and data file) as Export does once the file is chosen; the choices
    // are remembered.
    TSheetResult ExportTo(const std::string& sheetFile);
    // The name Export proposes: the GIF's with the format's extension.
    std::string ProposedFileName() const;

  private:
    void BuildForm();
    // The box that holds a numeric or a choice option; null for other names.
    QSpinBox* NumberBox(const std::string& name) const;
    QComboBox* ChoiceBox(const std::string& name) const;
    void LoadSettings();
    void SaveSettings() const;
    void OptionsChanged();
    void ExportClicked();
    void ChooseColor();
    void ShowColor();

    TGIFImage& FPicture;
    std::string FGIFFileName;
    std::unique_ptr<TSheetView> FPreview;
    QTemporaryDir FPreviewFolder;
    QTimer FPreviewTimer;
    std::string FBackgroundColor = "#000000";
    std::string FDataForm = "hash"; // the data file's form, kept while none is chosen

    QComboBox* FFrames = nullptr;
    QComboBox* FLayout = nullptr;
    QSpinBox* FColumns = nullptr;
    QSpinBox* FMaxWidth = nullptr;
    QSpinBox* FSpacing = nullptr;
    QSpinBox* FMargin = nullptr;
    QSpinBox* FScale = nullptr;
    QLineEdit* FRange = nullptr;
    QComboBox* FBackground = nullptr;
    QPushButton* FColorButton = nullptr;
    QComboBox* FFormat = nullptr;
    QComboBox* FData = nullptr;
    QLabel* FPreviewLine = nullptr;
    QPushButton* FExportButton = nullptr;
};
