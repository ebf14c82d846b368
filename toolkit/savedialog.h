// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The save-file dialog: one filter text, no question before an existing file
// is replaced, and the name last confirmed, which it opens with the next time.
class SaveDialog {
public:
    explicit SaveDialog(QString filter) : Filter(std::move(filter)) {}

    QString Filter;
    // The full path the user last confirmed, as the dialog returned it.
    QString FileName;

    // Runs the dialog modally; true when the user confirmed a name, which FileName then holds.
    bool Execute(QWidget* parent);

    // Answers in place of the user, so that tests meet no modal dialog: it
    // gets the name the dialog would open with and returns the chosen full
    // path, or nothing for a cancel.
    using Chooser = std::function<std::optional<QString>(const QString& initialName)>;
    void setChooser(Chooser chooser) { chooser_ = std::move(chooser); }

private:
    Chooser chooser_;
};
