// SPDX-License-Identifier: MIT
// Zoom selection: the rubber band on the picture and the region a drag gives.
#include "window_fixture.h"

#include <QCheckBox>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

// A 120 × 80 master bitmap: SelAspect is 1.5, and the press and pointer
// positions below make every quotient of the region formulas a multiple of
// 1/4, so the expected regions are exact.
constexpr int32_t W = 120;
constexpr int32_t H = 80;
constexpr int32_t Scheme = 1000;

struct Region {
    double xmin;
    double xmax;
    double ymin;
    double ymax;
};

QString text(Extended v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.21Lg", v);
    return QString::fromLatin1(buffer);
}

bool sameRegion(const ViewParams& p, const Region& r, QString* why)
{
    *why = QStringLiteral("got x %1 .. %2, y %3 .. %4; expected x %5 .. %6, y %7 .. %8")
               .arg(text(p.xmin), text(p.xmax), text(p.ymin), text(p.ymax), text(r.xmin), text(r.xmax),
                    text(r.ymin), text(r.ymax));
    return p.xmin == Extended(r.xmin) && p.xmax == Extended(r.xmax) && p.ymin == Extended(r.ymin)
           && p.ymax == Extended(r.ymax);
}

#define COMPARE_REGION(params, region)                                                                             \
    do {                                                                                                           \
        QString why;                                                                                               \
        QVERIFY2(sameRegion(params, region, &why), qPrintable(why));                                               \
    } while (false)

ViewParams withDefaults(const Region& r)
{
    ViewParams p = DefaultViewParams;
    p.xmin = r.xmin;
    p.xmax = r.xmax;
    p.ymin = r.ymin;
    p.ymax = r.ymax;
    return p;
}

} // namespace

Q_DECLARE_METATYPE(Region)

class ZoomTest : public QObject {
    Q_OBJECT

    // The window after its first pass, then one more pass of the default
    // region at 120 × 80 with the lock as given.
    static bool prepare(UiFixture& f, bool lock = false)
    {
        if (!f.waitForFirstPicture())
            return false;
        TForm1& w = *f.form;
        w.CheckBox1->setChecked(lock);
        w.state.RequestedParams = DefaultViewParams;
        w.state.RequestedWidth = W;
        w.state.RequestedHeight = H;
        w.Quendolin1Click(nullptr);
        return w.state.MasterBitmap->width() == W && w.Image1->picture().size() == QSize(W, H);
    }

    // QTest takes the point (0, 0) for "the centre of the widget", so no press,
    // move or release below uses it.
    static void press(TForm1& w, QPoint p, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(w.Image1, button, {}, p);
    }
    static void move(TForm1& w, QPoint p) { QTest::mouseMove(w.Image1, p); }
    static void release(TForm1& w, QPoint p, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseRelease(w.Image1, button, {}, p);
    }

    // A move with no button held, sent through the window as the platform would.
    static void hover(TForm1& w, QPoint p)
    {
        QTest::mouseMove(w.windowHandle(), w.Image1->mapTo(&w, p));
    }

private slots:
    void dragGivesRegion_data()
    {
        QTest::addColumn<QPoint>("pressAt");
        QTest::addColumn<QPoint>("moveTo");
        QTest::addColumn<QPoint>("releaseAt");
        QTest::addColumn<bool>("lock");
        QTest::addColumn<Region>("region");
        QTest::addColumn<bool>("upright");
        // Default region x -2.25 .. 0.75, y -1.5 .. 1.5 on 120 × 80 pixels:
        // column x stands for x / 120 × 3 − 2.25, row y for (80 − y) / 80 × 3 − 1.5.
        const Region box{-1.5, 0, 0, 0.75};
        const Region flipped{-1.5, 0, 0.75, 0};
        QTest::newRow("free, right and below") << QPoint(30, 20) << QPoint(90, 40) << QPoint(90, 40) << false << box
                                               << true;
        QTest::newRow("free, left and above") << QPoint(90, 40) << QPoint(30, 20) << QPoint(30, 20) << false << box
                                              << true;
        QTest::newRow("free, right and above") << QPoint(30, 40) << QPoint(90, 20) << QPoint(90, 20) << false
                                               << flipped << false;
        QTest::newRow("free, left and below") << QPoint(90, 20) << QPoint(30, 40) << QPoint(30, 40) << false
                                              << flipped << false;
        QTest::newRow("free, release x not used") << QPoint(30, 20) << QPoint(90, 40) << QPoint(7, 40) << false
                                                  << box << true;
        QTest::newRow("free, beyond the bitmap") << QPoint(30, 20) << QPoint(150, 100) << QPoint(150, 100) << false
                                                 << Region{-1.5, 1.5, -2.25, 0.75} << true;
        QTest::newRow("free, left of and above the image")
            << QPoint(30, 20) << QPoint(-30, -20) << QPoint(-30, -20) << false << Region{-3, -1.5, 0.75, 2.25}
            << true;
        // Locked: the moving corner's x is 1.5 times the rows dragged, whatever the pointer's x.
        const Region locked{-1.5, -0.75, 0, 0.75};
        QTest::newRow("locked, right and below") << QPoint(30, 20) << QPoint(90, 40) << QPoint(90, 40) << true
                                                 << locked << true;
        QTest::newRow("locked, left and above") << QPoint(60, 40) << QPoint(30, 20) << QPoint(30, 20) << true
                                                << locked << true;
        QTest::newRow("locked, right and above") << QPoint(60, 40) << QPoint(110, 20) << QPoint(110, 20) << true
                                                 << locked << true;
        QTest::newRow("locked, left and below") << QPoint(30, 20) << QPoint(5, 40) << QPoint(5, 40) << true
                                                << locked << true;
        QTest::newRow("locked, straight down") << QPoint(30, 20) << QPoint(30, 40) << QPoint(30, 40) << true
                                               << locked << true;
    }

    void dragGivesRegion()
    {
        QFETCH(QPoint, pressAt);
        QFETCH(QPoint, moveTo);
        QFETCH(QPoint, releaseAt);
        QFETCH(bool, lock);
        QFETCH(Region, region);
        QFETCH(bool, upright);
        UiFixture f;
        QVERIFY(prepare(f, lock));
        TForm1& w = *f.form;
        const ViewParams before = w.state.RequestedParams;
        const uint64_t passes = w.state.passesStarted;

        press(w, pressAt);
        QVERIFY(w.state.Dragging);
        QCOMPARE(w.state.SelAspect, Extended(1.5));
        move(w, moveTo + QPoint(5, 5));
        move(w, moveTo);
        release(w, releaseAt);

        QVERIFY(!w.state.Dragging);
        QCOMPARE(w.state.passesStarted, passes + 1);
        QVERIFY(f.boxes.isEmpty());
        COMPARE_REGION(w.state.CurrentParams, region);
        QCOMPARE(w.state.CurrentParams.EscapeLimit, before.EscapeLimit);
        QCOMPARE(w.state.CurrentParams.IterationDepth, before.IterationDepth);
        QCOMPARE(w.state.RequestedWidth, W);
        QCOMPARE(w.state.RequestedHeight, H);
        QCOMPARE(w.state.CurrentParams.ymax > w.state.CurrentParams.ymin, upright);
        // After a release the first corner is the one whose x is not the larger.
        QVERIFY(w.state.SelStartX <= w.state.SelEndX);
        QCOMPARE(w.Image1->picture(), UiFixture::referenceImage(withDefaults(region), W, H, Scheme));
    }

    // A library loaded into the window's thread may leave the x87 at 53-bit
    // precision, rounding toward zero; the region is still the one that
    // 64-bit arithmetic rounding to nearest gives, and the window's own
    // setting stays as it was.
    void dragInAForeignEnvironmentGivesTheExtendedRegion()
    {
        UiFixture f;
        QVERIFY(prepare(f));
        TForm1& w = *f.form;
        const ViewParams c = w.state.CurrentParams;
        uint16_t own = 0;
        asm volatile("fnstcw %0" : "=m"(own));
        const auto foreign = static_cast<uint16_t>((own & ~0x0300) | 0x0200 | 0x0C00);
        asm volatile("fldcw %0" : : "m"(foreign));
        press(w, {7, 3});
        move(w, {101, 77});
        release(w, {101, 77});
        uint16_t after = 0;
        asm volatile("fnstcw %0" : "=m"(after));
        asm volatile("fldcw %0" : : "m"(own));
        QCOMPARE(after, foreign);
        const auto value = [](int32_t position, int32_t size, Extended min, Extended max) {
            return Extended(position) / size * (max - min) + min;
        };
        QVERIFY(w.state.CurrentParams.xmin == value(7, W, c.xmin, c.xmax));
        QVERIFY(w.state.CurrentParams.xmax == value(101, W, c.xmin, c.xmax));
        QVERIFY(w.state.CurrentParams.ymax == value(H - 3, H, c.ymin, c.ymax));
        QVERIFY(w.state.CurrentParams.ymin == value(H - 77, H, c.ymin, c.ymax));
    }

    // The pictures of a drag down and to the right and of one up and to the
    // right over the same rows are mirror images of each other.
    void upsideDownPictureIsTheUprightOneMirrored()
    {
        const QImage upright = UiFixture::referenceImage(withDefaults({-1.5, 0, 0, 0.75}), W, H, Scheme);
        const QImage flipped = UiFixture::referenceImage(withDefaults({-1.5, 0, 0.75, 0}), W, H, Scheme);
        QVERIFY(upright != flipped);
        // The pass draws row j at bitmap row H - j, so row 0 stays white in
        // both, and row y of one picture shows what row H - y of the other does.
        for (int y = 1; y < H; ++y)
            QCOMPARE(upright.copy(0, y, W, 1), flipped.copy(0, H - y, W, 1));
    }

    void lockRoundsToNearestEven_data()
    {
        QTest::addColumn<int>("pointerY");
        QTest::addColumn<int>("trackX");
        // Press at (10, 10) with SelAspect 1.5; ties go to the even neighbour.
        QTest::newRow("1 row down: 11.5 -> 12") << 11 << 12;
        QTest::newRow("3 rows down: 14.5 -> 14") << 13 << 14;
        QTest::newRow("1 row up: 8.5 -> 8") << 9 << 8;
        QTest::newRow("3 rows up: 5.5 -> 6") << 7 << 6;
        QTest::newRow("5 rows down: 17.5 -> 18") << 15 << 18;
        QTest::newRow("2 rows down: exact 13") << 12 << 13;
        QTest::newRow("press row: 10") << 10 << 10;
    }

    void lockRoundsToNearestEven()
    {
        QFETCH(int, pointerY);
        QFETCH(int, trackX);
        UiFixture f;
        QVERIFY(prepare(f, true));
        TForm1& w = *f.form;
        press(w, {10, 10});
        move(w, {300, pointerY});
        QCOMPARE(w.state.SelTrackX, trackX);
        release(w, {300, pointerY});
        // The release takes the corner's x from the move; the corners are then ordered by x.
        QCOMPARE(w.state.SelStartX, std::min(10, trackX));
        QCOMPARE(w.state.SelEndX, std::max(10, trackX));
    }

    // The rounding cases with the press at (0, 0), which QTest cannot send.
    void lockRoundingFromTheOrigin()
    {
        UiFixture f;
        QVERIFY(prepare(f, true));
        TForm1& w = *f.form;
        sendMouse(w, QEvent::MouseButtonPress, {0, 0}, Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(w.state.SelStartX, 0);
        QCOMPARE(w.state.SelStartY, 0);
        const std::pair<int, int> cases[] = {{1, 2}, {3, 4}, {-1, -2}};
        for (const auto& [y, x] : cases) {
            sendMouse(w, QEvent::MouseMove, QPoint(100, y), Qt::NoButton, Qt::LeftButton);
            QCOMPARE(w.state.SelTrackX, x);
        }
        sendMouse(w, QEvent::MouseButtonRelease, {100, -1}, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(w.state.SelStartX, -2);
        QCOMPARE(w.state.SelStartY, -1);
    }

    void firstClickEverGivesZeroHeight()
    {
        UiFixture f;
        QVERIFY(prepare(f));
        TForm1& w = *f.form;
        QCOMPARE(w.state.SelTrackX, 0);
        press(w, {60, 40});
        release(w, {60, 40});
        // SelEndX is the 0 left from start-up, so the corners change places.
        QCOMPARE(w.state.SelStartX, 0);
        QCOMPARE(w.state.SelStartY, 40);
        QCOMPARE(w.state.SelEndX, 60);
        QCOMPARE(w.state.SelEndY, 40);
        COMPARE_REGION(w.state.CurrentParams, (Region{-2.25, -0.75, 0, 0}));
        // Every row shows the same points: vertical bands.
        const QImage picture = w.Image1->picture();
        for (int y = 1; y < H; ++y)
            QCOMPARE(picture.copy(0, y, W, 1), picture.copy(0, H - 1, W, 1));
        QSet<QRgb> colours;
        for (int x = 0; x < W; ++x)
            colours << picture.pixel(x, H - 1);
        QVERIFY(colours.size() > 1);
    }

    void releaseWhileIdleUsesTheStoredCorners()
    {
        UiFixture f;
        QVERIFY(prepare(f));
        TForm1& w = *f.form;
        press(w, {30, 20});
        move(w, {90, 60});
        release(w, {90, 60});
        COMPARE_REGION(w.state.CurrentParams, (Region{-1.5, 0, -0.75, 0.75}));
        const uint64_t passes = w.state.passesStarted;

        // No press: the corner (30, 20), x 90 from the last move, y from this release.
        release(w, {7, 40}, Qt::RightButton);
        QVERIFY(!w.state.Dragging);
        QCOMPARE(w.state.passesStarted, passes + 1);
        // From the region x -1.5 .. 0, y -0.75 .. 0.75 that the first release gave.
        const Region region{-1.125, -0.375, 0, 0.375};
        COMPARE_REGION(w.state.CurrentParams, region);
        QCOMPARE(w.Image1->picture(), UiFixture::referenceImage(withDefaults(region), W, H, Scheme));
    }

    void moveWhileIdleDoesNothing()
    {
        UiFixture f;
        QVERIFY(prepare(f));
        TForm1& w = *f.form;
        const QImage picture = w.Image1->picture();
        hover(w, {50, 50});
        hover(w, {60, 70});
        QCOMPARE(w.state.SelTrackX, 0);
        QCOMPARE(w.Image1->picture(), picture);
    }

    void rubberBandIsTheRedComponent()
    {
        UiFixture f;
        QVERIFY(prepare(f));
        TForm1& w = *f.form;
        const QImage master = imageOf(*w.state.MasterBitmap);
        QCOMPARE(w.Image1->picture(), master);
        QCOMPARE(w.Image1->canvas().copyMode(), cmSrcCopy);
        QCOMPARE(w.Image1->canvas().brushColour(), clWhite);

        press(w, {30, 20});
        QCOMPARE(w.Image1->canvas().copyMode(), cmSrcAnd);
        QCOMPARE(w.Image1->canvas().brushColour(), clRed);
        QCOMPARE(w.Image1->picture(), master);
        move(w, {90, 60});
        QCOMPARE(w.Image1->picture(), banded(master, QRect(QPoint(30, 20), QPoint(89, 59))));
        // The band has picture in it, not just red.
        QVERIFY(banded(master, QRect(QPoint(30, 20), QPoint(89, 59))) != master);

        // Shrinking leaves the red form where only the larger band was.
        move(w, {60, 40});
        QCOMPARE(w.Image1->picture(), banded(master, QRect(QPoint(30, 20), QPoint(89, 59))));
        // Dragging past the press point tints the area between the corners.
        move(w, {10, 5});
        QCOMPARE(w.Image1->picture(),
                 banded(banded(master, QRect(QPoint(30, 20), QPoint(89, 59))), QRect(QPoint(10, 5), QPoint(29, 19))));

        // The master bitmap was never drawn on.
        QCOMPARE(imageOf(*w.state.MasterBitmap), master);
        QCOMPARE(master, UiFixture::referenceImage(DefaultViewParams, W, H, Scheme));

        release(w, {10, 5});
        // The new pass hands over a fresh picture with the default settings.
        QCOMPARE(w.Image1->canvas().copyMode(), cmSrcCopy);
        QCOMPARE(w.Image1->canvas().brushColour(), clWhite);
        QCOMPARE(w.Image1->picture(), imageOf(*w.state.MasterBitmap));
    }

    void secondPressDuringADragStartsAgain()
    {
        UiFixture f;
        QVERIFY(prepare(f));
        TForm1& w = *f.form;
        const QImage master = imageOf(*w.state.MasterBitmap);
        press(w, {30, 20});
        move(w, {90, 60});
        press(w, {50, 30}, Qt::RightButton);
        QVERIFY(w.state.Dragging);
        QCOMPARE(w.state.SelStartX, 50);
        QCOMPARE(w.state.SelStartY, 30);
        // Step 1 copied in the AND mode, which leaves the red band as it was.
        QCOMPARE(w.Image1->picture(), banded(master, QRect(QPoint(30, 20), QPoint(89, 59))));
        move(w, {110, 70});
        release(w, {110, 70}, Qt::RightButton);
        QVERIFY(!w.state.Dragging);
        // A release of the other button, with no selection in progress, zooms again.
        const uint64_t passes = w.state.passesStarted;
        release(w, {110, 70});
        QCOMPARE(w.state.passesStarted, passes + 1);
    }

    void pressOnAnEmptyPictureDrawsOnABlankOne()
    {
        UiFixture f;
        QVERIFY(prepare(f));
        TForm1& w = *f.form;
        press(w, {30, 20});
        move(w, {90, 60});
        release(w, {90, 60});
        const QImage master = imageOf(*w.state.MasterBitmap);
        const uint64_t passes = w.state.passesStarted;

        w.setHeight(w.Height() - 20);
        QVERIFY(!w.Image1->hasPicture());
        QCOMPARE(w.state.passesStarted, passes);
        press(w, {5, 5});
        // A white picture of the control's size, with the last selection copied onto it.
        QImage expected(w.Image1->size(), QImage::Format_RGB32);
        expected.fill(Qt::white);
        for (int y = 20; y < 60; ++y)
            for (int x = 30; x < 90; ++x)
                expected.setPixel(x, y, master.pixel(x, y));
        QCOMPARE(w.Image1->picture(), expected);
        QCOMPARE(w.Image1->canvas().copyMode(), cmSrcAnd);
        // The band is red AND master; beyond the master bitmap the AND copy
        // has nothing to copy, and the band stays pure red.
        move(w, {150, 100});
        for (int y = 5; y < 100; ++y)
            for (int x = 5; x < 150; ++x)
                expected.setPixel(x, y, x < W && y < H ? master.pixel(x, y) & 0xFFFF0000u : 0xFFFF0000u);
        QCOMPARE(w.Image1->picture(), expected);
        release(w, {150, 100});
    }

    void pressBeforeTheFirstPassDoesNothing()
    {
        UiFixture f;
        TForm1& w = *f.form;
        QVERIFY(!w.state.MasterBitmap);
        press(w, {30, 20});
        move(w, {90, 60});
        release(w, {90, 60});
        QVERIFY(!w.state.Dragging);
        QCOMPARE(w.state.SelStartX, 0);
        QCOMPARE(w.state.SelTrackX, 0);
        QCOMPARE(w.state.SelEndY, 0);
        QCOMPARE(w.state.passesStarted, 0u);
        QVERIFY(!w.Image1->hasPicture());
        QVERIFY(f.boxes.isEmpty());
        // The start-up pass still draws the default view.
        QVERIFY(f.waitForFirstPicture());
        QCOMPARE(w.state.CurrentParams.xmax, DefaultViewParams.xmax);
    }

    // Qt's pointer capture: a release of any button outside the window still
    // reaches the image and ends the selection.
    void releaseOutsideTheWindowEndsTheSelection_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("left") << Qt::LeftButton;
        QTest::newRow("right") << Qt::RightButton;
        QTest::newRow("middle") << Qt::MiddleButton;
    }

    void releaseOutsideTheWindowEndsTheSelection()
    {
        QFETCH(Qt::MouseButton, button);
        UiFixture f;
        QVERIFY(prepare(f));
        TForm1& w = *f.form;
        QWindow* window = w.windowHandle();
        const QPoint origin = w.Image1->mapTo(&w, QPoint(0, 0));
        const uint64_t passes = w.state.passesStarted;
        QTest::mousePress(window, button, {}, origin + QPoint(30, 20));
        QVERIFY(w.state.Dragging);
        QTest::mouseMove(window, origin + QPoint(60, 40));
        // Left of the window and below it.
        const QPoint outside = origin + QPoint(-30, 600);
        QVERIFY(!QRect(QPoint(0, 0), window->size()).contains(outside));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("occurs outside target window"));
        QTest::mouseMove(window, outside);
        QCOMPARE(w.state.SelTrackX, -30);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("occurs outside target window"));
        QTest::mouseRelease(window, button, {}, outside);
        QVERIFY(!w.state.Dragging);
        QCOMPARE(w.state.passesStarted, passes + 1);
        // Left and below the press point: the corners change places, and the
        // outside position extends the region beyond the picture.
        QCOMPARE(w.state.SelStartX, -30);
        QCOMPARE(w.state.SelStartY, 600);
        COMPARE_REGION(w.state.CurrentParams, (Region{-3, -1.5, 0.75, -21}));
    }

    void releaseDuringAPassStartsANestedOne()
    {
        UiFixture f;
        QVERIFY(prepare(f));
        TForm1& w = *f.form;
        w.state.RequestedWidth = 400;
        w.state.RequestedHeight = 300;
        // The drag arrives through the event pump once the pass has drawn 50 columns.
        bool dragged = false;
        QTimer pump;
        pump.setInterval(0);
        QObject::connect(&pump, &QTimer::timeout, &w, [&] {
            if (dragged || !w.ProgressBar1->isVisible() || w.ProgressBar1->value() < 50)
                return;
            dragged = true;
            pump.stop();
            press(w, {100, 75});
            QVERIFY(w.state.Dragging);
            QCOMPARE(w.state.SelAspect, Extended(400) / 300);
            move(w, {300, 225});
            // The band is drawn on the picture on display, the 120 x 80 one of
            // the last pass, from the master bitmap being computed: its
            // columns beyond the finished ones are white, so red AND white is red.
            QCOMPARE(w.Image1->picture().size(), QSize(W, H));
            QCOMPARE(w.Image1->picture().pixel(110, 77), 0xFFFF0000u);
            release(w, {300, 225});
        });
        pump.start();
        const uint64_t passes = w.state.passesStarted;
        w.Quendolin1Click(nullptr);
        QVERIFY(dragged);
        QCOMPARE(w.state.passesStarted, passes + 2);
        // Mapped with the 400 x 300 bitmap of the interrupted pass.
        const Region region{-1.5, 0, -0.75, 0.75};
        COMPARE_REGION(w.state.CurrentParams, region);
        QVERIFY(!w.ProgressBar1->isVisible());
        QVERIFY(w.state.PictureValid);
        QCOMPARE(w.Image1->picture(), UiFixture::referenceImage(withDefaults(region), 400, 300, Scheme));
        QVERIFY(f.boxes.isEmpty());
    }

    void zeroHeightBitmapShowsTheDivisionError()
    {
        UiFixture f;
        QVERIFY(prepare(f, true));
        TForm1& w = *f.form;
        press(w, {30, 20});
        move(w, {90, 40});
        release(w, {90, 40});
        // A pass at height 0 fails after making its bitmap.
        w.state.RequestedHeight = 0;
        Application::dispatch([&] { w.Quendolin1Click(nullptr); });
        QCOMPARE(w.state.MasterBitmap->height(), 0);
        QCOMPARE(w.state.MasterBitmap->width(), W);
        f.boxes.clear();
        const ViewParams requested = w.state.RequestedParams;
        const uint64_t passes = w.state.passesStarted;

        press(w, {40, 30});
        QCOMPARE(f.boxes.size(), 1);
        QCOMPARE(f.boxes[0].kind, Application::BoxKind::Error);
        QCOMPARE(f.boxes[0].caption, QStringLiteral("Quendolin"));
        QCOMPARE(f.boxes[0].text, QStringLiteral("Gleitkommadivision durch Null."));
        // The press stopped at the division: the aspect and the start corner are unchanged.
        QVERIFY(w.state.Dragging);
        QCOMPARE(w.Image1->canvas().copyMode(), cmSrcAnd);
        QCOMPARE(w.Image1->canvas().brushColour(), clRed);
        QCOMPARE(w.state.SelAspect, Extended(1.5));
        QCOMPARE(w.state.SelStartX, 30);
        QCOMPARE(w.state.SelStartY, 20);

        move(w, {0, 50});
        QCOMPARE(w.state.SelTrackX, 75);
        release(w, {0, 50});
        QCOMPARE(f.boxes.size(), 2);
        QCOMPARE(f.boxes[1].text, QStringLiteral("Gleitkommadivision durch Null."));
        QVERIFY(!w.state.Dragging);
        QCOMPARE(w.state.passesStarted, passes);
        QCOMPARE(w.state.RequestedParams.ymax, requested.ymax);
        QCOMPARE(w.state.RequestedParams.ymin, requested.ymin);
        QCOMPARE(w.state.RequestedParams.xmin, requested.xmin);
    }

    void zeroWidthBitmapStoresOnlyTheYValues()
    {
        UiFixture f;
        QVERIFY(prepare(f));
        TForm1& w = *f.form;
        w.state.RequestedWidth = 0;
        Application::dispatch([&] { w.Quendolin1Click(nullptr); });
        QCOMPARE(w.state.MasterBitmap->width(), 0);
        f.boxes.clear();
        const ViewParams requested = w.state.RequestedParams;
        const uint64_t passes = w.state.passesStarted;

        press(w, {30, 20});
        QCOMPARE(w.state.SelAspect, Extended(0));
        move(w, {90, 60});
        release(w, {90, 60});
        QCOMPARE(f.boxes.size(), 1);
        QCOMPARE(f.boxes[0].text, QStringLiteral("Gleitkommadivision durch Null."));
        QCOMPARE(w.state.passesStarted, passes);
        QCOMPARE(w.state.RequestedParams.ymax, Extended(0.75));
        QCOMPARE(w.state.RequestedParams.ymin, Extended(-0.75));
        QCOMPARE(w.state.RequestedParams.xmin, requested.xmin);
        QCOMPARE(w.state.RequestedParams.xmax, requested.xmax);
    }
};

QTEST_MAIN(ZoomTest)
#include "zoom_test.moc"
