#pragma once

#include <QString>

// What the window asks of a save-file dialog.
struct SaveFileOptions {
    QString defaultExtension;  // added to a name typed without one
    // Entries as "description|patterns|description|patterns||"; patterns
    // separated by ';'.
    QString filter;
    bool overwritePrompt = true;  // ask before accepting an existing file
};

// The platform's file dialogs.
class FileChooser {
public:
    virtual ~FileChooser() = default;

    // Called on the window's thread. Shows a modal save-file dialog with no
    // owner window and no initial name. Returns true and the chosen file's
    // full path, or false when the user cancelled (then `path` is untouched).
    virtual bool ChooseSaveFile(const SaveFileOptions& options, QString* path) = 0;
};
