// SPDX-License-Identifier: MIT
#include "savedialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

namespace {

// Qt's dialog reads a double quote in the typed name as the start of a list of
// quoted names, and would save a'b"c as c; but on this system a name may hold
// a double quote, and in a save dialog a name is one name.
class NameAsTypedDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    std::optional<QString> typedName;

    void accept() override
    {
        const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const QString text = edit ? edit->text() : QString();
        if (text.contains(u'"')) {
            const QString name = QDir::isAbsolutePath(text) ? text : directory().absoluteFilePath(text);
            if (!QFileInfo(name).isDir()) {
                typedName = QDir::cleanPath(name);
                QDialog::accept();
                return;
            }
        }
        QFileDialog::accept();
    }
};

} // namespace

bool SaveDialog::Execute(QWidget* parent)
{
    std::optional<QString> chosen;
    if (chooser_) {
        chosen = chooser_(FileName);
    } else {
        // Qt's own dialog, not the desktop's, so that it looks and behaves the same everywhere.
        NameAsTypedDialog dialog(parent);
        dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(Filter);
        if (!FileName.isEmpty())
            dialog.selectFile(FileName);
        if (dialog.exec() == QDialog::Accepted) {
            if (dialog.typedName)
                chosen = dialog.typedName;
            else if (!dialog.selectedFiles().isEmpty())
                chosen = dialog.selectedFiles().constFirst();
        }
    }
    if (!chosen)
        return false;
    FileName = *chosen;
    return true;
}
