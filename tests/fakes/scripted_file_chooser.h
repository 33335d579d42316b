#pragma once

#include <QString>

#include <vector>

#include "app/file_chooser.h"

// Answers the save-file dialog as scripted: cancel, or confirm `answerPath`.
class ScriptedFileChooser final : public FileChooser {
public:
    bool ChooseSaveFile(const SaveFileOptions& options, QString* path) override
    {
        requests.push_back(options);
        if (!confirm)
            return false;
        *path = answerPath;
        return true;
    }

    bool confirm = false;
    QString answerPath;
    std::vector<SaveFileOptions> requests;
};
