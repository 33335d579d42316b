/*
 * Answers both file dialogs from the same confirm knob. Each request's options are kept even when
 * the dialog is cancelled, and a cancel leaves the caller's output untouched.
 */
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

#include "app/file_chooser.h"

// Answers the file dialogs as scripted: cancel, or confirm `answerPath`
// (save) or `answerFiles` (open).
class ScriptedFileChooser final : public FileChooser {
public:
    bool ChooseSaveFile(const SaveFileOptions& options, QString* path) override
    {
        // Options are kept before the confirm check, so a cancelled dialog is also recorded.
        requests.push_back(options);
        if (!confirm)
            return false;
        *path = answerPath;
        return true;
    }

    bool ChooseOpenFiles(const OpenFileOptions& options, QStringList* paths) override
    {
        openRequests.push_back(options);
        if (!confirm)
            return false;
        *paths = answerFiles;
        return true;
    }

    bool confirm = false;
    QString answerPath;
    QStringList answerFiles;
    std::vector<SaveFileOptions> requests;
    std::vector<OpenFileOptions> openRequests;
};
