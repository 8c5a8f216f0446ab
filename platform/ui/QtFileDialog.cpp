/*
 * Runs Qt's modal file dialog, set up from a TOpenDialog's title, options, filter list, default
 * extension and starting file or folder, and writes the chosen file and filter back into that
 * TOpenDialog. FilterIndex counts from 1 on the component side but from 0 in Qt's filter list, so
 * it is shifted by one on the way in and on the way out.
 */
#include "platform/ui/QtFileDialog.h"

#include "platform/ui/FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

bool RunQtFileDialog(TOpenDialog& dialog, TFileDialogMode mode) {
    const bool save = mode == TFileDialogMode::Save;
    QFileDialog fileDialog(DialogParentWindow(), QString::fromStdString(dialog.Title));
    // Qt's own dialog, not the desktop's: the preview pane is added to its layout.
    fileDialog.setOption(QFileDialog::DontUseNativeDialog, true);
    fileDialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // The must-exist option counts only when opening; a save dialog always takes a new name.
    fileDialog.setFileMode(!save && dialog.HasOption(ofFileMustExist) ? QFileDialog::ExistingFile
                                                                      : QFileDialog::AnyFile);
    // Qt asks before overwriting unless told not to, so the prompt stays on only when
    // ofOverwritePrompt is set.
    fileDialog.setOption(QFileDialog::DontConfirmOverwrite, !dialog.HasOption(ofOverwritePrompt));
    fileDialog.setSizeGripEnabled(dialog.HasOption(ofEnableSizing));

    QStringList nameFilters;
    for (const TFileFilter& filter : ParseFileFilter(dialog.Filter))
        nameFilters << QString::fromStdString(QtNameFilter(filter));
    if (!nameFilters.isEmpty()) {
        fileDialog.setNameFilters(nameFilters);
        // An index of 0 or below picks the first filter, and an index past the end falls back to
        // the first through value's default. For example, FilterIndex 3 with two filters gives
        // index 2, which is out of range, so the first filter is selected.
        const int index = dialog.FilterIndex - 1;
        fileDialog.selectNameFilter(nameFilters.value(index >= 0 ? index : 0, nameFilters.front()));
    }
    if (!dialog.DefaultExt.empty())
        fileDialog.setDefaultSuffix(QString::fromStdString(dialog.DefaultExt));

    const QString fileName = QString::fromStdString(dialog.FileName);
    if (!fileName.isEmpty()) {
        const QFileInfo info(fileName);
        // InitialDir is ignored whenever FileName is given. FileName's folder is used only if it
        // exists, but its name part is preselected either way.
        if (info.dir().exists())
            fileDialog.setDirectory(info.dir());
        fileDialog.selectFile(info.fileName());
    } else if (!dialog.InitialDir.empty()) {
        fileDialog.setDirectory(QString::fromStdString(dialog.InitialDir));
    }
    if (dialog.HasPreview())
        AttachPicturePreview(fileDialog);

    if (fileDialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = fileDialog.selectedFiles();
    // An accepted dialog with no selected file is treated like a cancel, and the TOpenDialog's
    // fields stay untouched.
    if (chosen.isEmpty())
        return false;
    dialog.FileName = chosen.front().toStdString();
    // FilterIndex changes only when the chosen filter is one from our own list, and it is stored
    // one-based again.
    if (const qsizetype index = nameFilters.indexOf(fileDialog.selectedNameFilter()); index >= 0)
        dialog.FilterIndex = static_cast<int>(index) + 1;
    return true;
}
