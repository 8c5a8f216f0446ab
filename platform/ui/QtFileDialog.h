#pragma once
// The real file dialog behind the default modal service.
class QWidget;
class TOpenDialog;

enum class TFileDialogMode { Open, Save };

// Shows Qt's file dialog for the component's settings; true with FileName set when the user
// chose a file. The picture dialogs get a preview pane.
bool RunQtFileDialog(TOpenDialog& dialog, TFileDialogMode mode);
// The window that modal dialogs and boxes belong to: the active one, else the main form's.
QWidget* DialogParentWindow();

class QFileDialog;
// Adds the pane that previews the selected picture file to Qt's (non-native) file dialog.
void AttachPicturePreview(QFileDialog& dialog);
