// SPDX-License-Identifier: MIT
#include "savedialog.h"

#include <QFileDialog>

bool SaveDialog::Execute(QWidget* parent)
{
    std::optional<QString> chosen;
    if (chooser_) {
        chosen = chooser_(FileName);
    } else {
        // Qt's own dialog, not the desktop's, so that it looks and behaves the same everywhere.
        QFileDialog dialog(parent);
        dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(Filter);
        if (!FileName.isEmpty())
            dialog.selectFile(FileName);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().constFirst();
    }
    if (!chosen)
        return false;
    FileName = *chosen;
    return true;
}
