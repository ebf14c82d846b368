// SPDX-License-Identifier: MIT
#pragma once

#include <QProgressBar>

// A progress bar that advances by a step and starts over from the minimum
// once a step would take it past the maximum.
class ProgressBar : public QProgressBar {
    Q_OBJECT
public:
    using QProgressBar::QProgressBar;

    int step() const { return step_; }
    void setStep(int step) { step_ = step; }
    void stepIt();

    // Docked bars span the bottom of their parent's client area.
    bool dockedAtBottom() const { return docked_; }
    void setDockedAtBottom(bool docked) { docked_ = docked; }

private:
    int step_ = 10;
    bool docked_ = false;
};
