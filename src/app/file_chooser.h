#pragma once

#include <QString>
#include <QStringList>

// What the window asks of a save-file dialog.
struct SaveFileOptions {
    QString defaultExtension;  // added to a name typed without one
    // Entries as "description|patterns|description|patterns||"; patterns
    // separated by ';'.
    QString filter;
    bool overwritePrompt = true;  // ask before accepting an existing file
};

// What the window asks of an open-file dialog.
struct OpenFileOptions {
    // As for SaveFileOptions.
    QString filter;
    bool multiSelect = false;  // several files may be chosen at once
};

// The platform's file dialogs.
class FileChooser {
public:
    virtual ~FileChooser() = default;

    // Called on the window's thread. Shows a modal save-file dialog with no
    // owner window and no initial name. Returns true and the chosen file's
    // full path, or false when the user cancelled (then `path` is untouched).
    virtual bool ChooseSaveFile(const SaveFileOptions& options, QString* path) = 0;

    // Called on the window's thread. Shows a modal open-file dialog with no
    // owner window, no initial name and no read-only choice. Returns true
    // and the chosen files' full paths in the dialog's order, or false when
    // the user cancelled (then `paths` is untouched). A name typed in is
    // taken whatever its type.
    virtual bool ChooseOpenFiles(const OpenFileOptions& options, QStringList* paths) = 0;
};
