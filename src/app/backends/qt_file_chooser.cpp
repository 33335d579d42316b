#include "app/backends/qt_file_chooser.h"

#include <QFileDialog>
#include <QFileInfo>

#include "app/backends/file_filter.h"

bool QtFileChooser::ChooseSaveFile(const SaveFileOptions& options, QString* path)
{
    QFileDialog dialog(nullptr);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(options.defaultExtension);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setNameFilters(NameFiltersFrom(options.filter));
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.overwritePrompt);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return false;
    *path = QFileInfo(files.first()).absoluteFilePath();
    return true;
}
