// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QMainWindow>
#include <QMargins>
#include <QPoint>
#include <QSize>

class ImageControl;
class ProgressBar;
class WindowNotifications;

// A main window whose bounds are its outer rectangle, frame, caption and menu
// bar included, in Qt's logical units. Every change of the outer size runs
// FormResize before the operation that caused it returns. A change of the
// device-pixel ratio (another screen) changes the picture area as a resize
// does: it runs FormResize and ends as a user's resize ends.
class Form : public QMainWindow {
    Q_OBJECT
public:
    // The smallest outer size the user can give the window: the title bar and
    // the menu bar stay usable and the picture keeps a positive size.
    static constexpr QSize MinimumOuterSize{200, 120};

    explicit Form(QWidget* parent = nullptr);

    int Left() const { return geometry().x() - qRound(frameMargins().left()); }
    int Top() const { return geometry().y() - qRound(frameMargins().top()); }
    int Width() const { return outer_.width(); }
    int Height() const { return outer_.height(); }
    void setTop(int top);
    void setWidth(int width) { setOuterSize({width, outer_.height()}); }
    void setHeight(int height) { setOuterSize({outer_.width(), height}); }

    // The screen's height for a window as tall as the screen. Where a window
    // cannot set its own top (Wayland leaves that to the compositor), the
    // height that the desktop leaves free, so that such a window can fit.
    static int screenHeight();
    // A length of the window's layout, in logical units, as device pixels of
    // the screen the window is on, rounded.
    int32_t devicePixels(int32_t logical) const;

    // Where a panel stands in a client area of another size than the one it
    // was laid out for: its centre keeps its fraction of the client size.
    static QPoint centredPanelPosition(QPoint storedCentre, QSize panelSize, QSize client, QSize reference);

protected:
    // Runs on every change of the outer size.
    virtual void FormResize() {}
    // Runs once the user has finished moving or resizing the window.
    virtual void WMEXITSIZEMOVE() {}
    // Runs with SC_MAXIMIZE or SC_RESTORE once the window has been maximised
    // or restored and its new size is in.
    virtual void WMSysCommand(uint32_t command) { (void)command; }

    // The stored bounds the window opens with.
    void setStoredBounds(int left, int top, int width, int height);
    // The client area: the image fills it above a docked, visible progress bar,
    // and the panels keep their relative place.
    void setClient(QWidget* client, ImageControl* image, ProgressBar* progress, const QList<QWidget*>& panels);
    void layoutClient();

    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The frame in logical units as the window manager states it now; Qt's
    // own copy is taken only with a configure event and may miss a frame
    // stated after it.
    QMarginsF frameMargins() const;
    QSize frameExtra() const;
    void setOuterSize(QSize outer);
    void outerSizeMayHaveChanged();
    void fitFrameToStoredSize();
    void applyMinimumOuterSize();

    struct Panel {
        QWidget* widget;
        QPoint storedCentre;
    };

    WindowNotifications* notifications_ = nullptr;
    QSize outer_;
    QSize storedOuter_;
    qreal ratio_ = 0;
    bool shownOnce_ = false;
    bool frameFitted_ = false;
    bool userResized_ = false;
    QWidget* client_ = nullptr;
    ImageControl* image_ = nullptr;
    ProgressBar* progress_ = nullptr;
    QList<Panel> panels_;
    QSize reference_;
};
