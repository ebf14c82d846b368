// SPDX-License-Identifier: MIT
// Screens of several device-pixel ratios: the picture is computed, shown,
// pointed at and reported in the screen's device pixels, while the window's
// layout stays in logical units.
#include "window_fixture.h"
#include "windownotifications.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <QtMath>

#include <optional>

namespace {

// Six screens side by side, each 4000 device pixels wide, without window
// frames so that the outer size is the client size; Qt scales them by these
// ratios, as it scales an X11 screen.
constexpr const char* ScreenRatios = "1;1.5;2;1;1.25;1.75";
constexpr int ScreenCount = 6;
constexpr int ScreenSide = 4000;

QByteArray screensConfiguration()
{
    QByteArray screens;
    for (int i = 0; i < ScreenCount; ++i) {
        screens += QStringLiteral(R"(%1{"name": "screen%2", "x": %3, "y": 0, "width": %4, "height": %4,)"
                                  R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1})")
                       .arg(i ? "," : "")
                       .arg(i)
                       .arg(i * ScreenSide)
                       .arg(ScreenSide)
                       .toUtf8();
    }
    return R"({"windowFrameMargins": false, "screens": [)" + screens + "]}";
}

bool sameRegion(const ViewParams& a, const ViewParams& b)
{
    return a.xmin == b.xmin && a.xmax == b.xmax && a.ymin == b.ymin && a.ymax == b.ymax;
}

QScreen* screen(int index)
{
    return QGuiApplication::screens().value(index);
}

// Moves the window to the screen, at the stored place relative to its corner.
void moveTo(TForm1& w, int index)
{
    w.move(screen(index)->geometry().topLeft() + QPoint(201, 122));
}

// The window as it stands on the screen, one device pixel a pixel.
QImage shownWindow(TForm1& w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The picture's pixels, whatever ratio it is shown at.
QImage pixelsOf(QImage image)
{
    image.setDevicePixelRatio(1);
    return image;
}

// Where the picture stands, one to one, in the window's device pixels; a null
// point when it is not shown unscaled near the top-left corner, or when more
// of it than the few pixels at the right and bottom is cut off.
std::optional<QPoint> pictureOnWindow(TForm1& w)
{
    const QImage window = shownWindow(w);
    const QImage picture = w.Image1->picture();
    const int hidden = qCeil(4 * w.devicePixelRatio());
    for (int y = 0; y <= 80; ++y) {
        for (int x = 0; x <= 4; ++x) {
            const QSize shown = picture.size().boundedTo(window.size() - QSize(x, y));
            if (shown.width() >= picture.width() - hidden && shown.height() >= picture.height() - hidden
                && window.copy(QRect({x, y}, shown)) == pixelsOf(picture).copy(QRect({0, 0}, shown)))
                return QPoint(x, y);
        }
    }
    return std::nullopt;
}

// Sends a mouse event to the image at a point of the window given in device
// pixels, as the platform reports one in logical units.
void sendMouseAtDevicePixel(TForm1& w, QEvent::Type type, QPoint device, Qt::MouseButton button,
                            Qt::MouseButtons buttons)
{
    const QPointF local = QPointF(device) / w.devicePixelRatio() - QPointF(w.Image1->mapTo(&w, QPoint(0, 0)));
    sendMouse(w, type, local, button, buttons);
}

// Sends a mouse event to the window at a point given in its device pixels,
// as the window system delivers one: in logical units with the fraction, to
// the window, which hands it on to the widget under the pointer.
void sendMouseToWindowAtDevicePixel(TForm1& w, QEvent::Type type, QPoint device, Qt::MouseButton button,
                                    Qt::MouseButtons buttons)
{
    QWindow* window = w.windowHandle();
    const QPointF local = QPointF(device) / w.devicePixelRatio();
    QMouseEvent event(type, local, window->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(window, &event);
}

Extended zoomed(int32_t position, int32_t size, Extended min, Extended max)
{
    return static_cast<Extended>(position) / size * (max - min) + min;
}

} // namespace

class PixelRatioTest : public QObject {
    Q_OBJECT

    // The window on the screen of the row, with the first picture drawn there.
    static bool prepare(UiFixture& f, int screenIndex)
    {
        if (!f.waitForFirstPicture())
            return false;
        if (screenIndex == 0)
            return true;
        const uint64_t passes = f.form->state.passesStarted;
        moveTo(*f.form, screenIndex);
        return QTest::qWaitFor([&] { return f.form->state.passesStarted > passes && f.form->state.PictureValid; },
                               UiFixture::Deadline);
    }

    // As prepare, then the lock off, so that a drag selects any rectangle;
    // the picture's corner on the window, in device pixels, where it is
    // shown one to one.
    static std::optional<QPoint> prepareForTheMouse(UiFixture& f, int screenIndex)
    {
        if (!prepare(f, screenIndex))
            return std::nullopt;
        f.form->CheckBox1->setChecked(false);
        return pictureOnWindow(*f.form);
    }

    static void ratios()
    {
        QTest::addColumn<int>("screenIndex");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QSize>("picture");
        QTest::newRow("ratio 1") << 0 << 1.0 << QSize(544, 500);
        QTest::newRow("ratio 1.5") << 1 << 1.5 << QSize(816, 750);
        QTest::newRow("ratio 2") << 2 << 2.0 << QSize(1088, 1000);
    }

private slots:
    void defaultWindowDrawsDevicePixels_data() { ratios(); }
    void defaultWindowDrawsDevicePixels()
    {
        QFETCH(int, screenIndex);
        QFETCH(qreal, ratio);
        QFETCH(QSize, picture);
        UiFixture f;
        QVERIFY(prepare(f, screenIndex));
        TForm1& w = *f.form;
        QCOMPARE(w.devicePixelRatio(), ratio);
        // The window's own size stays in logical units.
        QCOMPARE(QSize(w.Width(), w.Height()), QSize(550, 550));
        QCOMPARE(QSize(w.state.RequestedWidth, w.state.RequestedHeight), picture);
        QCOMPARE(QSize(w.state.MasterBitmap->width(), w.state.MasterBitmap->height()), picture);
        QCOMPARE(pixelsOf(w.Image1->picture()),
                 UiFixture::referenceImage(DefaultViewParams, picture.width(), picture.height(), 1000));
        QVERIFY2(pictureOnWindow(w), "the picture is not shown one to one");
    }

    void panelFieldsCountDevicePixels_data() { ratios(); }
    void panelFieldsCountDevicePixels()
    {
        QFETCH(int, screenIndex);
        QFETCH(QSize, picture);
        UiFixture f;
        QVERIFY(prepare(f, screenIndex));
        TForm1& w = *f.form;
        w.Setzen1->trigger();
        QCOMPARE(QSize(w.Edit1->text().toInt(), w.Edit2->text().toInt()), picture);
        w.Edit1->setText(QStringLiteral("1"));
        w.Button2->click();
        QCOMPARE(QSize(w.Edit1->text().toInt(), w.Edit2->text().toInt()), picture);

        // A size entered there is the bitmap's size in device pixels, shown one to one.
        w.Edit1->setText(QStringLiteral("301"));
        w.Edit2->setText(QStringLiteral("203"));
        w.Button1->click();
        QCOMPARE(w.Image1->picture().size(), QSize(301, 203));
        QVERIFY2(pictureOnWindow(w), "the entered size is not shown one to one");
    }

    // A size the hardware cannot give falls back to the window's picture area,
    // in device pixels like any other picture.
    void unsupportedSizeFallsBackToTheDevicePixels_data() { ratios(); }
    void unsupportedSizeFallsBackToTheDevicePixels()
    {
        QFETCH(int, screenIndex);
        QFETCH(QSize, picture);
        UiFixture f;
        QVERIFY(prepare(f, screenIndex));
        f.form->state.RequestedWidth = 40000;
        f.form->blau1->trigger();
        QCOMPARE(f.boxes.size(), 1);
        QCOMPARE(f.boxes[0].caption, QStringLiteral("Fehler"));
        QCOMPARE(f.form->Image1->picture().size(), picture);
        QVERIFY2(pictureOnWindow(*f.form), "the fallback picture is not shown one to one");
    }

    void savedFileHasTheDevicePixels_data() { ratios(); }
    void savedFileHasTheDevicePixels()
    {
        QFETCH(int, screenIndex);
        QFETCH(QSize, picture);
        UiFixture f;
        QVERIFY(prepare(f, screenIndex));
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("bild.bmp"));
        f.form->SaveDialog1.setChooser([&](const QString&) { return std::optional<QString>(name); });
        f.form->Speichern1->trigger();
        const QImage saved(name, "BMP");
        QCOMPARE(saved.convertToFormat(QImage::Format_RGB32),
                 UiFixture::referenceImage(DefaultViewParams, picture.width(), picture.height(), 1000));
    }

    // What the mouse points at on the screen is the picture pixel the
    // handlers get: the picture's corner, its neighbours, its last pixel and
    // one beyond the edge.
    void mouseGivesThePixelUnderIt_data() { ratios(); }
    void mouseGivesThePixelUnderIt()
    {
        QFETCH(int, screenIndex);
        QFETCH(QSize, picture);
        UiFixture f;
        const std::optional<QPoint> corner = prepareForTheMouse(f, screenIndex);
        QVERIFY2(corner, "no picture on the screen, or not shown one to one");
        TForm1& w = *f.form;
        const QPoint pixels[] = {{0, 0},   {1, 0},  {0, 1},  {7, 3},  {picture.width() - 1, picture.height() - 1},
                                 {-1, -1}, {2, -1}, {-1, 5}, {picture.width(), picture.height()}};
        for (const QPoint& pixel : pixels) {
            sendMouseAtDevicePixel(w, QEvent::MouseButtonPress, *corner + pixel, Qt::LeftButton, Qt::LeftButton);
            QCOMPARE(QPoint(w.state.SelStartX, w.state.SelStartY), pixel);
            sendMouseAtDevicePixel(w, QEvent::MouseMove, *corner + pixel + QPoint(3, 0), Qt::NoButton, Qt::LeftButton);
            QCOMPARE(w.state.SelTrackX, pixel.x() + 3);
        }
    }

    // At a fractional ratio a logical pixel spans a device pixel and a part
    // of the next: each of three neighbouring device columns and rows, as
    // the window system reports them, is a corner of the selection.
    void everyDevicePixelIsACorner_data()
    {
        QTest::addColumn<int>("screenIndex");
        QTest::addColumn<int>("device");
        const std::pair<int, const char*> screens[] = {{4, "1.25"}, {1, "1.5"}, {5, "1.75"}};
        for (const auto& [index, ratio] : screens)
            for (int device = 203; device <= 205; ++device)
                QTest::addRow("ratio %s, device pixel %d", ratio, device) << index << device;
    }
    void everyDevicePixelIsACorner()
    {
        QFETCH(int, screenIndex);
        QFETCH(int, device);
        UiFixture f;
        const std::optional<QPoint> corner = prepareForTheMouse(f, screenIndex);
        QVERIFY2(corner, "no picture on the screen, or not shown one to one");
        TForm1& w = *f.form;
        const QPoint pressed(device, device);
        const QPoint moved = pressed + QPoint(1, 2);
        sendMouseToWindowAtDevicePixel(w, QEvent::MouseButtonPress, pressed, Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(QPoint(w.state.SelStartX, w.state.SelStartY), pressed - *corner);
        sendMouseToWindowAtDevicePixel(w, QEvent::MouseMove, moved, Qt::NoButton, Qt::LeftButton);
        QCOMPARE(w.state.SelTrackX, moved.x() - corner->x());
        // The pass that the release starts draws a small picture, quickly.
        w.state.RequestedWidth = 4;
        w.state.RequestedHeight = 4;
        sendMouseToWindowAtDevicePixel(w, QEvent::MouseButtonRelease, moved, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(QPoint(w.state.SelEndX, w.state.SelEndY), moved - *corner);
    }

    // The rubber band covers, on the screen, the pixels from the press up to
    // the pointer, and the release zooms to the region of those pixels.
    void dragZoomsToTheDevicePixelsDragged_data() { ratios(); }
    void dragZoomsToTheDevicePixelsDragged()
    {
        QFETCH(int, screenIndex);
        QFETCH(QSize, picture);
        UiFixture f;
        const std::optional<QPoint> corner = prepareForTheMouse(f, screenIndex);
        QVERIFY2(corner, "no picture on the screen, or not shown one to one");
        TForm1& w = *f.form;
        const QImage master = imageOf(*w.state.MasterBitmap);
        const QPoint from(101, 51);
        const QPoint to(picture.width() - 37, picture.height() - 23);

        sendMouseAtDevicePixel(w, QEvent::MouseButtonPress, *corner + from, Qt::LeftButton, Qt::LeftButton);
        sendMouseAtDevicePixel(w, QEvent::MouseMove, *corner + to, Qt::NoButton, Qt::LeftButton);
        const QImage band = banded(master, QRect(from, to - QPoint(1, 1)));
        QCOMPARE(pixelsOf(w.Image1->picture()), band);
        const QImage window = shownWindow(w);
        const QRect visible = QRect(*corner, picture).intersected(window.rect());
        QCOMPARE(pixelsOf(window.copy(visible)), band.copy(QRect({0, 0}, visible.size())));

        sendMouseAtDevicePixel(w, QEvent::MouseButtonRelease, *corner + to, Qt::LeftButton, Qt::NoButton);
        const ViewParams& d = DefaultViewParams;
        const int32_t W = picture.width(), H = picture.height();
        ViewParams expected = d;
        expected.xmin = zoomed(from.x(), W, d.xmin, d.xmax);
        expected.xmax = zoomed(to.x(), W, d.xmin, d.xmax);
        expected.ymin = zoomed(H - to.y(), H, d.ymin, d.ymax);
        expected.ymax = zoomed(H - from.y(), H, d.ymin, d.ymax);
        QVERIFY(sameRegion(w.state.CurrentParams, expected));
        QCOMPARE(pixelsOf(w.Image1->picture()), UiFixture::referenceImage(expected, W, H, 1000));
    }

    // A move to a screen of another ratio ends as a resize does: the region
    // goes back to the default, and one pass draws it at the new resolution.
    // A move to a screen of the same ratio leaves the picture alone. The
    // window system may also hand the window to another screen without a
    // move, as when its screen goes away.
    void anotherRatioDrawsOnceAtItsResolution_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<bool>("redrawn");
        QTest::newRow("moved from 1 to 2") << 0 << 2 << true << QSize(1088, 1000) << true;
        QTest::newRow("moved from 2 to 1.5") << 2 << 1 << true << QSize(816, 750) << true;
        QTest::newRow("moved from 1.5 to 1") << 1 << 0 << true << QSize(544, 500) << true;
        QTest::newRow("moved from 1 to another 1") << 0 << 3 << true << QSize(544, 500) << false;
        QTest::newRow("handed from 1 to 2") << 0 << 2 << false << QSize(1088, 1000) << true;
        QTest::newRow("handed from 1.5 to 1") << 1 << 0 << false << QSize(544, 500) << true;
    }
    void anotherRatioDrawsOnceAtItsResolution()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, moved);
        QFETCH(QSize, picture);
        QFETCH(bool, redrawn);
        UiFixture f;
        QVERIFY(prepare(f, from));
        TForm1& w = *f.form;
        w.state.RequestedParams = Zoomed;
        w.Quendolin1Click(nullptr);
        QVERIFY(w.state.PictureValid);
        const uint64_t passes = w.state.passesStarted;

        if (moved)
            moveTo(w, to);
        else
            w.windowHandle()->setScreen(screen(to));
        QTRY_COMPARE_WITH_TIMEOUT(w.screen(), screen(to), UiFixture::Deadline);
        if (redrawn)
            QTRY_COMPARE_WITH_TIMEOUT(w.state.passesStarted, passes + 1, UiFixture::Deadline);
        QTest::qWait(WindowNotifications::QuietMilliseconds * 3);
        QCOMPARE(w.state.passesStarted, passes + (redrawn ? 1 : 0));
        QVERIFY(w.state.PictureValid);
        QCOMPARE(QSize(w.Width(), w.Height()), QSize(550, 550));
        QCOMPARE(w.Image1->picture().size(), picture);
        QVERIFY(sameRegion(w.state.CurrentParams, redrawn ? DefaultViewParams : Zoomed));
        QVERIFY2(pictureOnWindow(w), "the picture is not shown one to one");
    }
};

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    QFile configuration(dir.filePath(QStringLiteral("screens.json")));
    if (!dir.isValid() || !configuration.open(QIODevice::WriteOnly) || configuration.write(screensConfiguration()) < 0)
        return 2;
    configuration.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + configuration.fileName().toLocal8Bit());
    qputenv("QT_SCREEN_SCALE_FACTORS", ScreenRatios);
    qunsetenv("QT_SCALE_FACTOR");
    QApplication app(argc, argv);
    if (QGuiApplication::screens().size() != ScreenCount)
        return 2;
    PixelRatioTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "pixel_ratio_test.moc"
