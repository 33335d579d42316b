/*
 * Runs each file dialog modally with no parent and hands back absolute paths. A cancelled dialog
 * or an empty selection returns false and leaves the output untouched.
 */
#include "app/backends/qt_file_chooser.h"

#include <QFileDialog>
#include <QFileInfo>

#include "app/backends/file_filter.h"

bool QtFileChooser::ChooseSaveFile(const SaveFileOptions& options, QString* path)
{
    QFileDialog dialog(nullptr);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt appends this when the typed name has no suffix.
    dialog.setDefaultSuffix(options.defaultExtension);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setNameFilters(NameFiltersFrom(options.filter));
    // The option is a negative one, so overwritePrompt true makes Qt ask before replacing a file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.overwritePrompt);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return false;
    *path = QFileInfo(files.first()).absoluteFilePath();
    return true;
}

bool QtFileChooser::ChooseOpenFiles(const OpenFileOptions& options, QStringList* paths)
{
    QFileDialog dialog(nullptr);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The file must exist, but not match the filter: a WAV or MP3 file comes
    // in when its name is typed.
    dialog.setFileMode(options.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setNameFilters(NameFiltersFrom(options.filter));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    QStringList files;
    for (const QString& file : dialog.selectedFiles())
        files << QFileInfo(file).absoluteFilePath();
    if (files.isEmpty())
        return false;
    *paths = files;
    return true;
}
