/*
 * Runs a dialog that sets the options for turning a GIF animation into a sprite sheet, shows a
 * preview and exports the sheet. Each option has a name in OptionNames, and OptionText and
 * SetOptionText translate between those names and the form's widgets. The same texts therefore
 * feed the settings store through LoadSettings and SaveSettings, and the sheet parser through
 * Options. Every edit goes through OptionsChanged, which updates which boxes are enabled and
 * restarts a short timer whose timeout renders the preview by writing a temporary sheet. Exporting
 * rebuilds the options, asks for a file, confirms overwrites, saves the settings and writes the
 * sheet.
 */
#include "app/ExportSheetDialog.h"

#include "gif/GIFCodec.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/Application.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/ModalService.h"
#include "platform/ui/Settings.h"
#include "platform/ui/SheetView.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <filesystem>

namespace {

// The settings group under which each option is stored by its name.
const char* const SettingsSection = "ExportSheet";
// Every option the dialog offers, in the order of the form.
const char* const OptionNames[] = {"frames",     "layout", "columns", "max-width",
                                   "spacing",    "margin", "scale",   "range",
                                   "background", "format", "data",    "data-format"};
// Preview after this pause, so that typing a number does not make a sheet per key.
constexpr int PreviewPauseMs = 150;
// Larger previews are not made: the preview would take longer than a user waits.
constexpr long long LargestPreviewPixels = 64LL << 20;

// Each item keeps its value as item data, so display texts can be replaced later without changing
// what ChoiceOf returns or Choose finds.
QComboBox* Choices(std::initializer_list<const char*> values) {
    auto* box = new QComboBox;
    for (const char* value : values)
        box->addItem(QString::fromUtf8(value), QString::fromUtf8(value));
    return box;
}

std::string ChoiceOf(const QComboBox* box) {
    return box->currentData().toString().toStdString();
}

// An unknown value leaves the current choice as it was.
void Choose(QComboBox* box, const std::string& value) {
    const int index = box->findData(QString::fromStdString(value));
    if (index >= 0)
        box->setCurrentIndex(index);
}

// With unsetText, the lowest value is shown as that text, and OptionText treats it as unset.
QSpinBox* Number(int low, int high, const char* unsetText = nullptr) {
    auto* box = new QSpinBox;
    box->setRange(low, high);
    if (unsetText != nullptr)
        box->setSpecialValueText(QString::fromUtf8(unsetText)); // shown for the lowest value
    return box;
}

// Errors such as a missing path read as not existing rather than being thrown.
bool FileExists(const std::string& fileName) {
    std::error_code error;
    return std::filesystem::is_regular_file(fileName, error);
}

std::string BaseName(const std::string& fileName) {
    return std::filesystem::path(fileName).filename().string();
}

} // namespace

TExportSheetDialog::TExportSheetDialog(TGIFImage& picture, std::string gifFileName, QWidget* parent)
    : QDialog(parent), FPicture(picture), FGIFFileName(std::move(gifFileName)),
      FPreview(std::make_unique<TSheetView>()) {
    setWindowTitle(QStringLiteral("Export sprite sheet"));
    BuildForm();
    LoadSettings();
    // Single shot: each restart from OptionsChanged pushes the preview back, so a burst of edits
    // makes one preview.
    FPreviewTimer.setSingleShot(true);
    FPreviewTimer.setInterval(PreviewPauseMs);
    QObject::connect(&FPreviewTimer, &QTimer::timeout, this, [this] { UpdatePreview(); });
    // The first preview is made at once, not after the pause.
    UpdatePreview();
}

TExportSheetDialog::~TExportSheetDialog() = default;

void TExportSheetDialog::BuildForm() {
    // The item texts are replaced after Choices, but the item data stays the short option value.
    FFrames = Choices({"raw", "composed"});
    FFrames->setItemText(0, QStringLiteral("raw (each frame's own rectangle)"));
    FFrames->setItemText(1, QStringLiteral("composed (as a viewer shows it)"));
    FLayout = Choices({"horizontal", "vertical", "grid"});
    // Both ranges start at 0, which shows as automatic or none.
    FColumns = Number(0, 65535, "automatic");
    FMaxWidth = Number(0, 1 << 30, "none");
    FSpacing = Number(0, 65535);
    FMargin = Number(0, 65535);
    // Scale has no unset text, so its lowest value, 1, is written out as a number.
    FScale = Number(1, 64);
    FRange = new QLineEdit;
    FRange->setPlaceholderText(QStringLiteral("all frames (or e.g. 0-9,12)"));
    // The empty value stands for leaving the background as the frames give it.
    FBackground = Choices({"", "transparent", "colour"});
    FBackground->setItemText(0, QStringLiteral("as the frames give it"));
    FColorButton = new QPushButton;
    FFormat = Choices({"dib", "bmp", "png"});
    FFormat->setItemText(0, QStringLiteral("DIB (24-bit)"));
    FFormat->setItemText(1, QStringLiteral("BMP (24-bit)"));
    FFormat->setItemText(2, QStringLiteral("PNG (with transparency)"));
    // One choice for whether and how: the keyboard reaches every state by End and Up.
    FData = Choices({"", "hash", "array"});
    FData->setItemText(0, QStringLiteral("none"));
    FData->setItemText(1, QStringLiteral("JSON beside the sheet, frames by name (hash)"));
    FData->setItemText(2, QStringLiteral("JSON beside the sheet, frames as a list (array)"));

    auto* background = new QHBoxLayout;
    background->addWidget(FBackground, 1);
    background->addWidget(FColorButton);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Frames:"), FFrames);
    form->addRow(QStringLiteral("&Layout:"), FLayout);
    form->addRow(QStringLiteral("&Columns:"), FColumns);
    form->addRow(QStringLiteral("Ma&x width:"), FMaxWidth);
    form->addRow(QStringLiteral("&Spacing:"), FSpacing);
    form->addRow(QStringLiteral("&Margin:"), FMargin);
    form->addRow(QStringLiteral("Sc&ale:"), FScale);
    form->addRow(QStringLiteral("Frame &range:"), FRange);
    // A separate label is needed because this row holds a layout rather than a widget. Its buddy
    // lets the mnemonic move focus to the choice box.
    auto* backgroundLabel = new QLabel(QStringLiteral("&Background:"));
    backgroundLabel->setBuddy(FBackground);
    form->addRow(backgroundLabel, background);
    form->addRow(QStringLiteral("F&ormat:"), FFormat);
    form->addRow(QStringLiteral("&Data file:"), FData);

    FPreviewLine = new QLabel;
    FPreviewLine->setWordWrap(true);
    FPreview->SetZoom(szFit);
    QWidget* previewWidget = FPreview->Widget();
    previewWidget->setMinimumSize(320, 200);

    auto* buttons = new QDialogButtonBox;
    FExportButton = buttons->addButton(QStringLiteral("&Export..."), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    QObject::connect(FExportButton, &QPushButton::clicked, this, [this] { ExportClicked(); });

    auto* right = new QVBoxLayout;
    right->addWidget(previewWidget, 1);
    right->addWidget(FPreviewLine);
    auto* columns = new QHBoxLayout;
    columns->addLayout(form);
    columns->addLayout(right, 1);
    auto* whole = new QVBoxLayout(this);
    whole->addLayout(columns, 1);
    whole->addWidget(buttons);
    resize(760, 420);

    // Editing any option runs OptionsChanged. The colour button goes to ChooseColor, which calls
    // OptionsChanged after a new colour is picked.
    auto changed = [this] { OptionsChanged(); };
    for (QComboBox* box : {FFrames, FLayout, FBackground, FFormat, FData})
        QObject::connect(box, &QComboBox::currentIndexChanged, this, changed);
    for (QSpinBox* box : {FColumns, FMaxWidth, FSpacing, FMargin, FScale})
        QObject::connect(box, &QSpinBox::valueChanged, this, changed);
    QObject::connect(FRange, &QLineEdit::textChanged, this, changed);
    QObject::connect(FColorButton, &QPushButton::clicked, this, [this] { ChooseColor(); });
    // Shows the initial colour before loaded settings may replace it.
    ShowColor();
}

// Only the five spin boxes are named here. Any other name gets nullptr, which sends OptionText and
// SetOptionText on to their later branches.
QSpinBox* TExportSheetDialog::NumberBox(const std::string& name) const {
    const std::pair<const char*, QSpinBox*> boxes[] = {{"columns", FColumns},
                                                       {"max-width", FMaxWidth},
                                                       {"spacing", FSpacing},
                                                       {"margin", FMargin},
                                                       {"scale", FScale}};
    for (const auto& [boxName, box] : boxes)
        if (name == boxName)
            return box;
    return nullptr;
}

// Lists only the choice boxes whose item data is the option value itself; background and data need
// their own translation.
QComboBox* TExportSheetDialog::ChoiceBox(const std::string& name) const {
    const std::pair<const char*, QComboBox*> boxes[] = {
        {"frames", FFrames}, {"layout", FLayout}, {"format", FFormat}};
    for (const auto& [boxName, box] : boxes)
        if (name == boxName)
            return box;
    return nullptr;
}

// Columns at 0, shown as automatic, give an empty text, while spacing at 0 has no special text and
// gives 0.
std::string TExportSheetDialog::OptionText(const std::string& name) const {
    // Columns and a maximum width are unset at their lowest value ("automatic", "none").
    if (const QSpinBox* box = NumberBox(name))
        return box->value() > box->minimum() || box->specialValueText().isEmpty()
                   ? std::to_string(box->value())
                   : std::string();
    if (const QComboBox* box = ChoiceBox(name))
        return ChoiceOf(box);
    if (name == "range")
        return FRange->text().trimmed().toStdString();
    if (name == "background") {
        const std::string choice = ChoiceOf(FBackground);
        // The colour choice stands for the colour text itself, such as #ff0000.
        return choice == "colour" ? FBackgroundColor : choice;
    }
    // data is only yes or empty; the form in use goes under data-format.
    if (name == "data")
        return ChoiceOf(FData).empty() ? "" : "yes";
    // While no data file is chosen, the last form still comes from FDataForm, so it is stored and
    // restored.
    if (name == "data-format")
        return ChoiceOf(FData).empty() ? FDataForm : ChoiceOf(FData);
    return "";
}

void TExportSheetDialog::SetOptionText(const std::string& name, const std::string& value) {
    // A missing or unparsable number falls back to the lowest value, which means unset where the
    // box has an unset text.
    if (QSpinBox* box = NumberBox(name)) {
        try {
            box->setValue(value.empty() ? box->minimum() : std::stoi(value));
        } catch (const std::exception&) {
            box->setValue(box->minimum());
        }
    } else if (QComboBox* box = ChoiceBox(name)) {
        Choose(box, value);
    } else if (name == "range") {
        FRange->setText(QString::fromStdString(value));
    } else if (name == "background") {
        // Any other text is taken as a colour and selects the colour choice.
        if (value.empty() || value == "transparent") {
            Choose(FBackground, value);
        } else {
            FBackgroundColor = value;
            Choose(FBackground, "colour");
            ShowColor();
        }
    } else if (name == "data") {
        // yes selects the remembered form. If that form is empty the choice is none, and if it is
        // not an item the box stays as it was.
        Choose(FData, value == "yes" ? FDataForm : "");
    } else if (name == "data-format") {
        // The form is remembered even while no data file is chosen, and is applied to the box only
        // when one is.
        FDataForm = value;
        if (!ChoiceOf(FData).empty())
            Choose(FData, value);
    }
}

// Builds sheet options from the form's texts through ParseSheetOption and then validates them with
// CheckSheetOptions; either may throw on a bad value.
TSheetOptions TExportSheetDialog::Options() const {
    TSheetOptions options;
    // Goes in OptionNames order, so layout is parsed before columns and max-width are checked
    // against it.
    for (const char* name : OptionNames) {
        const std::string value = OptionText(name);
        // An empty text means unset and keeps the default. data is a flag set further down, and
        // data-format is skipped while no data file is chosen.
        if (value.empty() || std::string(name) == "data" ||
            (std::string(name) == "data-format" && ChoiceOf(FData).empty()))
            continue;
        // Columns and a width only mean something for a grid; the form keeps them meanwhile.
        if ((std::string(name) == "columns" || std::string(name) == "max-width") &&
            options.Layout != TSheetArrangement::Grid)
            continue;
        ParseSheetOption(options, name, value);
    }
    // With columns 4 and a maximum width of 800, the result is 4 columns and no width limit.
    if (options.Columns > 0 && options.MaxWidth > 0)
        options.MaxWidth = 0; // the columns asked for win
    options.WriteData = !ChoiceOf(FData).empty();
    CheckSheetOptions(options);
    return options;
}

// The enablement mirrors Options: max width is usable only in a grid with automatic columns, and
// the colour button only for the colour choice.
void TExportSheetDialog::OptionsChanged() {
    const bool grid = ChoiceOf(FLayout) == "grid";
    FColumns->setEnabled(grid);
    FMaxWidth->setEnabled(grid && FColumns->value() == 0);
    FColorButton->setEnabled(ChoiceOf(FBackground) == "colour");
    FPreviewTimer.start();
}

void TExportSheetDialog::UpdatePreview() {
    // Stopping the timer here means that, when this runs directly, a pending timeout does not make
    // a second preview.
    FPreviewTimer.stop();
    try {
        TSheetOptions options = Options();
        // The preview never writes the data file.
        options.WriteData = false;
        // The sheet is written to a file in FPreviewFolder and read back, with the DIB extension
        // used when the format is Auto.
        const std::string file =
            (std::filesystem::path(FPreviewFolder.path().toStdString()) / "preview").string() +
            SheetExtension(options.Format == TSheetFormat::Auto ? TSheetFormat::Dib
                                                                : options.Format);
        const TSheetResult result =
            WriteSheet(FPicture, file, options, AnimationNameFor(FGIFFileName));
        // Width times height is checked against LargestPreviewPixels: 8192 by 8192 is exactly the
        // limit and still previews.
        if (result.Layout.Width * result.Layout.Height > LargestPreviewPixels)
            RaiseOutOfResources("The sheet is too large to preview");
        // A PNG sheet is read as PNG and every other format as BMP.
        QImage sheet(QString::fromStdString(file),
                     options.Format == TSheetFormat::Png ? "PNG" : "BMP");
        std::filesystem::remove(file);
        // One rectangle per frame, from the layout's cell positions and its common cell size.
        std::vector<QRect> cells;
        for (int cell = 0; cell < result.Layout.Count; ++cell)
            cells.emplace_back(int(result.Layout.CellLeft(cell)), int(result.Layout.CellTop(cell)),
                               result.Layout.CellWidth, result.Layout.CellHeight);
        sheet = sheet.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The lambda keeps its own copy of the image and cuts out whatever area is asked for.
        FPreview->SetSheet(
            sheet.size(), [sheet](const QRect& area) { return sheet.copy(area); },
            std::move(cells));
        // Gives, for example, 640 x 64 pixels, 10 frames, followed by each warning on its own
        // line.
        std::string line = FormatText("%lld x %lld pixels, %d frames", result.Layout.Width,
                                      result.Layout.Height, result.Layout.Count);
        for (const std::string& warning : result.Warnings)
            line += "\n" + warning;
        FPreviewLine->setText(QString::fromStdString(line));
        FExportButton->setEnabled(true);
    } catch (const std::exception& error) {
        FPreview->Clear();
        FPreviewLine->setText(QString::fromUtf8(error.what()));
        // A bad option cannot be exported either; a sheet too large to preview can.
        FExportButton->setEnabled(dynamic_cast<const EConvertError*>(&error) == nullptr);
    }
}

std::string TExportSheetDialog::PreviewText() const {
    return FPreviewLine->text().toStdString();
}

// A format text that does not parse keeps DIB. Without a GIF file name, pasted.gif serves as the
// base.
std::string TExportSheetDialog::ProposedFileName() const {
    TSheetFormat format = TSheetFormat::Dib;
    try {
        TSheetOptions options;
        ParseSheetOption(options, "format", OptionText("format"));
        format = options.Format;
    } catch (const EConvertError&) {
    }
    const std::string base = FGIFFileName.empty() ? "pasted.gif" : FGIFFileName;
    return ReplaceExtension(base, SheetExtension(format));
}

// Options throws on a bad value before anything is saved. The settings are saved before writing,
// so they are kept even if WriteSheet then fails.
TSheetResult TExportSheetDialog::ExportTo(const std::string& sheetFile) {
    const TSheetOptions options = Options();
    SaveSettings();
    return WriteSheet(FPicture, sheetFile, options, AnimationNameFor(FGIFFileName));
}

void TExportSheetDialog::ExportClicked() {
    // The body runs through Application->RunHandler, and a return inside it leaves the dialog
    // open.
    Application->RunHandler([this] {
        const TSheetOptions options = Options(); // a bad value stops here, with its message
        TSaveDialog dialog;
        dialog.Title = "Save sprite sheet";
        const std::string extension = SheetExtension(options.Format);
        // DefaultExt drops the extension's leading dot, so .png becomes png.
        dialog.DefaultExt = extension.substr(1);
        dialog.Filter = "Sprite sheet (*" + extension + ")|*" + extension + "|";
        dialog.FileName = ProposedFileName();
        dialog.Options = {ofHideReadOnly, ofEnableSizing};
        if (!dialog.Execute())
            return;
        const std::string sheetFile = dialog.FileName;
        const std::string dataFile = ReplaceExtension(sheetFile, ".json");
        // The data file is checked only when it will be written, and an empty entry is skipped.
        // Answering No for either file stops the export and leaves the dialog open.
        for (const std::string& file : {sheetFile, options.WriteData ? dataFile : std::string()}) {
            if (file.empty() || !FileExists(file))
                continue;
            const std::string question =
                FormatText("Image file \"%s\" exists!\r\nDo you want overwrite this file?",
                           BaseName(file).c_str());
            if (MessageDlg(question, mtWarning, {mbYes, mbNo}) != mrYes)
                return;
        }
        const TSheetResult result = ExportTo(sheetFile);
        std::string text = "Sprite sheet saved to " + BaseName(sheetFile);
        if (!result.DataFile.empty())
            text += " and its data to " + BaseName(result.DataFile);
        text += ".";
        for (const std::string& warning : result.Warnings)
            text += "\n\n" + warning;
        ShowMessage(text);
        // The dialog closes only after a successful write and its message.
        accept();
    });
}

// A cancelled colour dialog returns an invalid colour and changes nothing; otherwise the colour is
// stored as #rrggbb text.
void TExportSheetDialog::ChooseColor() {
    const QColor chosen = QColorDialog::getColor(QColor(QString::fromStdString(FBackgroundColor)),
                                                 this, QStringLiteral("Background"));
    if (!chosen.isValid())
        return;
    FBackgroundColor = chosen.name().toStdString();
    ShowColor();
    OptionsChanged();
}

// The button shows the colour text and is painted in that colour. Enablement is set here too
// because ShowColor is also called outside OptionsChanged.
void TExportSheetDialog::ShowColor() {
    FColorButton->setText(QString::fromStdString(FBackgroundColor));
    FColorButton->setStyleSheet(
        QStringLiteral("background-color: %1").arg(QString::fromStdString(FBackgroundColor)));
    FColorButton->setEnabled(ChoiceOf(FBackground) == "colour");
}

// Only stored names are applied, so absent ones keep the form's defaults. OptionsChanged then sets
// enablement and starts the preview timer, which the constructor's direct preview stops.
void TExportSheetDialog::LoadSettings() {
    const TSettings settings(SettingsSection);
    for (const char* name : OptionNames)
        if (settings.Contains(name))
            SetOptionText(name, settings.ReadString(name));
    OptionsChanged();
}

// Every option is written, empty ones included, so an unset value is stored as empty and read back
// as unset.
void TExportSheetDialog::SaveSettings() const {
    TSettings settings(SettingsSection);
    for (const char* name : OptionNames)
        settings.WriteString(name, OptionText(name));
}
