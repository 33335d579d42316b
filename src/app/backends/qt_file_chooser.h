/*
 * Implements FileChooser with Qt's own file dialogs, each shown modally.
 */
#pragma once

#include "app/file_chooser.h"

// QFileDialog, run modally.
class QtFileChooser : public FileChooser {
public:
    bool ChooseSaveFile(const SaveFileOptions& options, QString* path) override;
    bool ChooseOpenFiles(const OpenFileOptions& options, QStringList* paths) override;
};
