// SPDX-License-Identifier: MIT
#pragma once

#include "sizingrules.h"

#include <QList>
#include <QMainWindow>
#include <QMargins>
#include <QPoint>
#include <QSize>

class ImageControl;
class ProgressBar;
class WindowNotifications;

// A main window with an outer size in Qt's logical units: its client area
// below the menu bar plus a frame of fixed size, 8 wider and 54 taller, the
// same on every desktop whatever frame its window manager draws, so that the
// picture, 2 wider and 4 taller than that client area, fills it everywhere.
// Its position is that of the real frame's corner. Every change of the outer
// size runs FormResize before the operation that caused it returns. A change
// of the device-pixel ratio (another screen) changes the picture area as a
// resize does: it runs FormResize and ends as a user's resize ends.
class Form : public QMainWindow {
    Q_OBJECT
public:
    // The smallest outer size the user can give the window: the title bar and
    // the menu bar stay usable and the picture keeps a positive size.
    static constexpr QSize MinimumOuterSize{200, 120};
    // What the outer size adds to the client area below the menu bar.
    static constexpr QSize OuterFrame{8, 54};

    explicit Form(QWidget* parent = nullptr);

    int Left() const { return geometry().x() - qRound(frameMargins().left()); }
    int Top() const { return geometry().y() - qRound(frameMargins().top()); }
    int Width() const { return outer().width(); }
    int Height() const { return outer().height(); }
    void setTop(int top);
    void setWidth(int width) { setOuterSize({width, Height()}); }
    void setHeight(int height) { setOuterSize({Width(), height}); }

    // The screen's height for a window as tall as the screen. Where a window
    // cannot set its own top (Wayland leaves that to the compositor), the
    // height that the desktop leaves free, so that such a window can fit.
    static int screenHeight();
    // The largest outer height at which the real frame, standing at the top
    // of the screen, still ends on it.
    int outerHeightOnScreen() const;
    // A length of the window's layout, in logical units, as device pixels of
    // the screen the window is on, rounded.
    int32_t devicePixels(int32_t logical) const;

    // Where a panel stands in a client area of another size than the one it
    // was laid out for: its centre keeps its fraction of the client size.
    static QPoint centredPanelPosition(QPoint storedCentre, QSize panelSize, QSize client, QSize reference);

    // The outer size for a size of the window (menu bar and client area) and back.
    QSize outerForWindow(QSize window) const;
    QSize windowForOuter(QSize outer) const;

protected:
    // Runs on every change of the outer size.
    virtual void FormResize() {}
    // Runs once the user has finished moving or resizing the window.
    virtual void WMEXITSIZEMOVE() {}
    // Runs with SC_MAXIMIZE or SC_RESTORE once the window has been maximised
    // or restored and its new size is in.
    virtual void WMSysCommand(uint32_t command) { (void)command; }

    // Waits a moment for the window manager's answer to the bounds just set,
    // so that a size it refuses is the window's before a picture is drawn.
    void awaitWindowManager();

    // The stored bounds the window opens with.
    void setStoredBounds(int left, int top, int width, int height);
    // The client area: the image fills it above a docked, visible progress bar,
    // and the panels keep their relative place.
    void setClient(QWidget* client, ImageControl* image, ProgressBar* progress, const QList<QWidget*>& panels);
    void layoutClient();

    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The frame in logical units as the window manager states it now; Qt's
    // own copy is taken only with a configure event and may miss a frame
    // stated after it.
    QMarginsF frameMargins() const;
    QSize outer() const;
    int menuBarHeight(int width) const;
    void setOuterSize(QSize outer);
    void resizeExactly(QSize window);
    void carryOut(const SizingRules::Outcome& outcome);

    struct Panel {
        QWidget* widget;
        QPoint storedCentre;
    };

    WindowNotifications* notifications_ = nullptr;
    QSize storedOuter_;
    bool shownOnce_ = false;
    QWidget* client_ = nullptr;
    ImageControl* image_ = nullptr;
    ProgressBar* progress_ = nullptr;
    QList<Panel> panels_;
};
