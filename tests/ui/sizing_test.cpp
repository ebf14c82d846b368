// SPDX-License-Identifier: MIT
#include "window_fixture.h"
#include "windownotifications.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <optional>

namespace {

// Compares with exact equality and no tolerance, which suits the checks here because they expect a
// region to be carried over unchanged or replaced outright by the default.
bool sameRegion(const ViewParams& a, const ViewParams& b)
{
    return a.xmin == b.xmin && a.xmax == b.xmax && a.ymin == b.ymin && a.ymax == b.ymax
           && a.EscapeLimit == b.EscapeLimit && a.IterationDepth == b.IterationDepth;
}

} // namespace

// Every test builds its own UiFixture, sets the requested region or size in the form's state, acts
// on the window, and judges the outcome by passesStarted, the number of drawing passes begun so
// far. Zoomed serves as a marker: if CurrentParams ends up as Zoomed the action kept the requested
// region, if it ends up as DefaultViewParams the action discarded it.
class SizingTest : public QObject {
    Q_OBJECT

private slots:
    // The sizes depend on each other: a picture that fills the window is 6 narrower and 50 lower
    // than the outer size, so 550 x 550 gives 544 x 500 and 700 x 600 gives 694 x 550.
    void presets_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QSize>("outerBefore");
        QTest::addColumn<QSize>("requestedBefore");
        QTest::addColumn<QSize>("outerAfter");
        QTest::addColumn<QSize>("requestedAfter");
        QTest::addColumn<int>("topAfter");
        const int h = QGuiApplication::primaryScreen()->geometry().height();
        QTest::newRow("complete picture takes the window's size")
            << "ganzesBild1" << QSize(550, 550) << QSize(300, 200) << QSize(550, 550) << QSize(544, 500) << 122;
        QTest::newRow("small picture from a larger window")
            << "klQuendolin1" << QSize(700, 600) << QSize(694, 550) << QSize(550, 550) << QSize(544, 500) << 120;
        // The window already has the preset's size, so no size changes and the 300 x 200 entered
        // before survives. The row above starts from 700 x 600, where the change of size replaces
        // the requested size by 544 x 500.
        QTest::newRow("small picture at 550 x 550 keeps an entered size")
            << "klQuendolin1" << QSize(550, 550) << QSize(300, 200) << QSize(550, 550) << QSize(300, 200) << 120;
        // With a screen 1080 high the window becomes 1080 x 1080 and the picture 1074 x 1030. The
        // height is read at run time, so the row holds on whatever screen the tests run.
        QTest::newRow("maximal picture is a square as tall as the screen")
            << "maxQuendolin1" << QSize(550, 550) << QSize(544, 500) << QSize(h, h) << QSize(h - 6, h - 50) << 0;
        QTest::newRow("maximal picture at that size keeps an entered size")
            << "maxQuendolin1" << QSize(h, h) << QSize(300, 200) << QSize(h, h) << QSize(300, 200) << 0;
    }

    void presets()
    {
        QFETCH(QString, command);
        QFETCH(QSize, outerBefore);
        QFETCH(QSize, requestedBefore);
        QFETCH(QSize, outerAfter);
        QFETCH(QSize, requestedAfter);
        QFETCH(int, topAfter);
        UiFixture f;
        QVERIFY(f.waitForFirstPicture());
        TForm1& w = *f.form;
        // Meant for the row that starts at h x h, which thereby begins at the top position it also
        // expects at the end.
        if (command == "maxQuendolin1" && outerBefore != QSize(550, 550))
            w.setTop(0);
        w.setHeight(outerBefore.height());
        w.setWidth(outerBefore.width());
        // The requested size must be written after the two setters, because a changed outer size
        // overwrites it with the size that fills the window.
        w.state.RequestedWidth = requestedBefore.width();
        w.state.RequestedHeight = requestedBefore.height();
        w.state.RequestedParams = Zoomed;
        // Shown beforehand so that the check further down can tell which command hides it: only
        // ganzesBild1 does.
        w.GroupBox1->show();
        // Read after the setters and right before the trigger, so the difference counts only what
        // the command itself starts.
        const uint64_t passes = w.state.passesStarted;

        w.findChild<QAction*>(command)->trigger();

        // Checked without waiting: the pass has to start inside trigger(), and the sizes must be
        // right by the time it returns.
        QCOMPARE(w.state.passesStarted, passes + 1);
        QCOMPARE(QSize(w.Width(), w.Height()), outerAfter);
        QCOMPARE(w.state.RequestedWidth, requestedAfter.width());
        QCOMPARE(w.state.RequestedHeight, requestedAfter.height());
        QCOMPARE(w.state.MasterBitmap->width(), requestedAfter.width());
        QVERIFY(sameRegion(w.state.CurrentParams, DefaultViewParams));
        // The position is polled up to the deadline, unlike the sizes above, so it may settle
        // after the command has returned.
        QTRY_COMPARE_WITH_TIMEOUT(w.Top(), topAfter, UiFixture::Deadline);
        QCOMPARE(w.GroupBox1->isVisible(), command != "ganzesBild1");
        QVERIFY(w.state.PictureValid);
    }

    // Only one picture has been drawn, so there is no earlier one to go back to. The command then
    // falls back to the default region at the window's own size: the width becomes 544, not the
    // requested 100, and the group box is hidden.
    void lastPictureAfterTheFirstActsAsCompletePicture()
    {
        UiFixture f;
        QVERIFY(f.waitForFirstPicture());
        f.form->state.RequestedParams = Zoomed;
        f.form->state.RequestedWidth = 100;
        f.form->GroupBox1->show();
        f.form->letztesBild1->trigger();
        QVERIFY(!f.form->GroupBox1->isVisible());
        QCOMPARE(f.form->state.MasterBitmap->width(), 544);
        QVERIFY(sameRegion(f.form->state.CurrentParams, DefaultViewParams));
    }

    // Current and previous region change places on each trigger. The first picture leaves the
    // default region, rot1 draws Zoomed over it, and from then on the command swaps the two.
    void lastPictureAlternates()
    {
        UiFixture f;
        QVERIFY(f.waitForFirstPicture());
        f.form->state.RequestedParams = Zoomed;
        f.form->state.RequestedWidth = 200;
        f.form->state.RequestedHeight = 150;
        f.form->rot1->trigger();
        // The second round shows that a swap loses neither region, since it has to start from the
        // same state as the first.
        for (int round = 0; round < 2; ++round) {
            f.form->letztesBild1->trigger();
            QVERIFY(sameRegion(f.form->state.CurrentParams, DefaultViewParams));
            // The size restored is the one requested for the picture that was on display.
            QCOMPARE(f.form->state.MasterBitmap->width(), 200);
            QCOMPARE(f.form->Image1->picture(), UiFixture::referenceImage(DefaultViewParams, 200, 150, 7));
            f.form->letztesBild1->trigger();
            QVERIFY(sameRegion(f.form->state.CurrentParams, Zoomed));
            QCOMPARE(f.form->Image1->picture(), UiFixture::referenceImage(Zoomed, 200, 150, 7));
        }
        // Pictures of 200 x 150 leave the window's outer width alone.
        QCOMPARE(f.form->Width(), 550);
    }

    // A previous region whose xmin is 0 is treated as if no picture had come before, even though
    // it was really drawn and its other values are not zero.
    void previousPictureAtZeroCountsAsNone()
    {
        UiFixture f;
        QVERIFY(f.waitForFirstPicture());
        f.form->state.RequestedParams = {0.0L, 0.5L, -0.25L, 0.25L, 4, 50};
        f.form->state.RequestedWidth = 80;
        f.form->blau1->trigger();
        // A second picture is needed to push the region with xmin 0 from current to previous.
        f.form->state.RequestedParams = Zoomed;
        f.form->blau1->trigger();
        QCOMPARE(f.form->state.PreviousParams.xmin, 0.0L);
        f.form->letztesBild1->trigger();
        QVERIFY(sameRegion(f.form->state.CurrentParams, DefaultViewParams));
        // 544 comes from the window's width of 550; going back to the previous picture would have
        // kept the requested 80.
        QCOMPARE(f.form->state.MasterBitmap->width(), 544);
    }

    // The end of a move does nothing while the picture is valid, and even the requested region
    // stays. Once a new width has made the picture invalid, the same call draws one pass, with the
    // default region and the width 600 - 6 = 594.
    void endOfMoveRedrawsOnlyAnInvalidPicture()
    {
        UiFixture f;
        QVERIFY(f.waitForFirstPicture());
        f.form->state.RequestedParams = Zoomed;
        const uint64_t passes = f.form->state.passesStarted;
        f.form->WMEXITSIZEMOVE();
        QCOMPARE(f.form->state.passesStarted, passes);
        QVERIFY(sameRegion(f.form->state.RequestedParams, Zoomed));

        f.form->setWidth(600);
        QVERIFY(!f.form->state.PictureValid);
        f.form->WMEXITSIZEMOVE();
        QCOMPARE(f.form->state.passesStarted, passes + 1);
        QVERIFY(sameRegion(f.form->state.CurrentParams, DefaultViewParams));
        QCOMPARE(f.form->state.MasterBitmap->width(), 594);
    }

    // A resize that the window system reports, as a user's drag of the frame would.
    void userResizeEndsOnceTheButtonIsReleased_data()
    {
        QTest::addColumn<bool>("buttonsReadable");
        QTest::newRow("pointer buttons readable") << true;
        QTest::newRow("pointer buttons unknown: the quiet time ends it") << false;
    }

    // With readable buttons the resize ends only after held turns false. With unreadable ones the
    // probe returns nullopt, held has no influence, and the quiet time alone ends it.
    void userResizeEndsOnceTheButtonIsReleased()
    {
        QFETCH(bool, buttonsReadable);
        UiFixture f;
        QVERIFY(f.waitForFirstPicture());
        bool held = true;
        auto* notifications = f.form->findChild<WindowNotifications*>();
        QVERIFY(notifications);
        notifications->setButtonProbe([&]() -> std::optional<bool> {
            if (!buttonsReadable)
                return std::nullopt;
            return held;
        });
        // Geometry changes right after bounds set by the program are taken for their echo.
        QTest::qWait(600);
        f.form->state.RequestedParams = Zoomed;
        const uint64_t passes = f.form->state.passesStarted;

        // Resizing the window handle goes around the form's setters, so the size arrives as a
        // change the program did not ask for.
        f.form->windowHandle()->resize(640, 480);
        QTRY_VERIFY_WITH_TIMEOUT(!f.form->state.PictureValid, UiFixture::Deadline);
        const QSize outer(f.form->Width(), f.form->Height());
        QCOMPARE(outer, f.form->outerForWindow({640, 480}));
        QCOMPARE(f.form->ClientArea->size(), outer - Form::OuterFrame);
        if (buttonsReadable) {
            // Nothing ends while the button is held.
            QTest::qWait(WindowNotifications::QuietMilliseconds * 3);
            // Three quiet periods have gone by without a pass, so the held button outweighs the
            // quiet time.
            QCOMPARE(f.form->state.passesStarted, passes);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(f.form->state.passesStarted, passes + 1, UiFixture::Deadline);
        }

        // This matters only when the buttons are readable; in the other case the pass has already
        // been counted and the next check holds at once.
        held = false;
        QTRY_COMPARE_WITH_TIMEOUT(f.form->state.passesStarted, passes + 1, UiFixture::Deadline);
        // The polling above stops as soon as the count fits, so a second pass would go unnoticed
        // without this further wait.
        QTest::qWait(WindowNotifications::QuietMilliseconds * 2);
        QCOMPARE(f.form->state.passesStarted, passes + 1);
        QVERIFY(sameRegion(f.form->state.CurrentParams, DefaultViewParams));
        QCOMPARE(f.form->state.MasterBitmap->width(), outer.width() - 6);
        QCOMPARE(f.form->state.MasterBitmap->height(), outer.height() - 50);
    }

    void windowKeepsItsSmallestSize_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("the size setters") << "setters";
        QTest::newRow("a resize of the window") << "resize";
    }

    // Both ways of asking for too small a window end at the same minimum, and the requested
    // picture size follows the size really granted: 194 x 70 belongs to an outer size of 200 x
    // 120.
    void windowKeepsItsSmallestSize()
    {
        QFETCH(QString, how);
        UiFixture f;
        QVERIFY(f.waitForFirstPicture());
        if (how == "setters") {
            f.form->setHeight(10);
            f.form->setWidth(0);
        } else {
            f.form->resize(1, 1);
        }
        QCOMPARE(QSize(f.form->Width(), f.form->Height()), Form::MinimumOuterSize);
        QCOMPARE(f.form->state.RequestedWidth, 194);
        QCOMPARE(f.form->state.RequestedHeight, 70);
        // A picture of the smallest size can still be drawn, and nothing is added to boxes on the
        // way.
        f.form->Quendolin1Click(nullptr);
        QVERIFY(f.boxes.isEmpty());
        QCOMPARE(f.form->Image1->picture().size(), QSize(194, 70));
    }

    // Windows uses the low four bits of a system command internally, and programs usually mask
    // them off. Here they count: SC_MAXIMIZE with 2 added is a different command and draws
    // nothing.
    void systemCommandsCompareTheWholeValue_data()
    {
        QTest::addColumn<uint>("command");
        QTest::addColumn<bool>("draws");
        QTest::newRow("maximise") << uint(SC_MAXIMIZE) << true;
        QTest::newRow("restore") << uint(SC_RESTORE) << true;
        QTest::newRow("maximise with low bits") << uint(SC_MAXIMIZE | 2) << false;
        QTest::newRow("restore with low bits") << uint(SC_RESTORE | 1) << false;
        QTest::newRow("minimise") << 0xF020u << false;
    }

    void systemCommandsCompareTheWholeValue()
    {
        QFETCH(uint, command);
        QFETCH(bool, draws);
        UiFixture f;
        QVERIFY(f.waitForFirstPicture());
        f.form->state.RequestedParams = Zoomed;
        const uint64_t passes = f.form->state.passesStarted;
        f.form->WMSysCommand(command);
        // The pass starts within the call, so no wait is needed. Unlike the end of a resize, a
        // maximise or restore keeps the requested region.
        QCOMPARE(f.form->state.passesStarted, passes + (draws ? 1 : 0));
        if (draws)
            QVERIFY(sameRegion(f.form->state.CurrentParams, Zoomed));
    }

    // Fullscreen counts as a larger maximised state.
    void maximisingAndRestoringKeepTheRegion_data()
    {
        QTest::addColumn<Qt::WindowState>("state");
        QTest::newRow("maximised") << Qt::WindowMaximized;
        QTest::newRow("fullscreen") << Qt::WindowFullScreen;
    }

    // Each change of state must cost exactly one pass and keep Zoomed. A change wrongly handled as
    // a user's resize would bring back the default region or add a pass.
    void maximisingAndRestoringKeepTheRegion()
    {
        QFETCH(Qt::WindowState, state);
        UiFixture f;
        QVERIFY(f.waitForFirstPicture());
        QTest::qWait(WindowNotifications::QuietMilliseconds * 3);
        f.form->state.RequestedParams = Zoomed;
        // Draws Zoomed first, so it is on display before the state changes, and the count is taken
        // only after this pass.
        f.form->olivblau1->trigger();
        const uint64_t passes = f.form->state.passesStarted;

        f.form->setWindowState(state);
        QTRY_COMPARE_WITH_TIMEOUT(f.form->state.passesStarted, passes + 1, UiFixture::Deadline);
        const QSize maximised(f.form->Width(), f.form->Height());
        QVERIFY(maximised != QSize(550, 550));
        QCOMPARE(f.form->state.MasterBitmap->width(), maximised.width() - 6);
        QVERIFY(sameRegion(f.form->state.CurrentParams, Zoomed));

        f.form->showNormal();
        QTRY_COMPARE_WITH_TIMEOUT(f.form->state.passesStarted, passes + 2, UiFixture::Deadline);
        QCOMPARE(f.form->state.MasterBitmap->width(), f.form->Width() - 6);
        QVERIFY(sameRegion(f.form->state.CurrentParams, Zoomed));
        // Leaves time for a late end of a resize, which would show as a third pass.
        QTest::qWait(WindowNotifications::QuietMilliseconds * 3);
        QCOMPARE(f.form->state.passesStarted, passes + 2);
    }

    // The window manager confirms the sizes that the presets' setters asked
    // for, one after the other; none of that is the user's.
    void echoOfTheProgramsOwnSizesDrawsNothing()
    {
        UiFixture f;
        QVERIFY(f.waitForFirstPicture());
        f.form->state.RequestedParams = Zoomed;
        // From 550 x 550 the setters pass through 550 x 600 to 650 x 600. The two resizes below
        // deliver just these sizes in the same order, so the first is already out of date when it
        // arrives and still must not change the outer size.
        f.form->setHeight(600);
        f.form->setWidth(650);
        const uint64_t passes = f.form->state.passesStarted;
        f.form->windowHandle()->resize(f.form->windowForOuter({550, 600}));
        f.form->windowHandle()->resize(f.form->windowForOuter({650, 600}));
        QTest::qWait(WindowNotifications::QuietMilliseconds * 3);
        QCOMPARE(f.form->state.passesStarted, passes);
        // The setters made the picture invalid, and it stays so because an echo ends no resize and
        // therefore starts no pass.
        QVERIFY(!f.form->state.PictureValid);
        QVERIFY(sameRegion(f.form->state.RequestedParams, Zoomed));
        QCOMPARE(QSize(f.form->Width(), f.form->Height()), QSize(650, 600));
    }

    // The window manager's answers to the start, late and in any order: the
    // window ends with the size last delivered and its picture, and a late
    // confirmation of the stored size draws nothing more. Two sizes of the
    // window manager's own may end as one resize or as two, as the machine's
    // timing has it.
    void lateAnswersAtStart_data()
    {
        QTest::addColumn<QList<int>>("delays");
        QTest::addColumn<QList<QSize>>("sizes");
        // An upper limit that includes the first pass: 1 allows no redraw at all, 2 allows one for
        // the tile, and 3 allows one for each of two sizes.
        QTest::addColumn<int>("mostPasses");
        QTest::newRow("the stored size confirmed after the first pass") << QList<int>{700} << QList<QSize>{{550, 550}} << 1;
        QTest::newRow("a stale size, then the stored one, both late")
            << QList<int>{700, 900} << QList<QSize>{{552, 575}, {550, 550}} << 3;
        QTest::newRow("the stored size, then a stale one, late")
            << QList<int>{600, 700} << QList<QSize>{{550, 550}, {552, 575}} << 3;
        QTest::newRow("a tile at the first pass") << QList<int>{0} << QList<QSize>{{900, 700}} << 2;
        QTest::newRow("a tile after the first pass") << QList<int>{400} << QList<QSize>{{900, 700}} << 2;
    }

    // Does not wait for the first picture, because the delays count from the moment the fixture is
    // built and some answers are meant to fall into the first pass.
    void lateAnswersAtStart()
    {
        QFETCH(QList<int>, delays);
        QFETCH(QList<QSize>, sizes);
        QFETCH(int, mostPasses);
        UiFixture f;
        TForm1& w = *f.form;
        for (qsizetype i = 0; i < delays.size(); ++i) {
            const QSize window = w.windowForOuter(sizes[i]);
            // The size is captured by value because the loop variable is gone when the timer
            // fires. Passing the form as context drops the timer if the form is destroyed first.
            QTimer::singleShot(delays[i], &w, [&w, window] { w.windowHandle()->resize(window); });
        }
        // The delays are listed in ascending order, so the last one is the latest; the rest covers
        // the time for answers and several quiet periods.
        QTest::qWait(delays.back() + SizingRules::AnswerMilliseconds + WindowNotifications::QuietMilliseconds * 3);
        // A busy machine may still be on the way there.
        QTRY_VERIFY_WITH_TIMEOUT(w.state.PictureValid && QSize(w.Width(), w.Height()) == sizes.back()
                                     && w.Image1->picture().size() == sizes.back() - QSize(6, 50),
                                 UiFixture::Deadline);
        QCOMPARE(w.state.MasterBitmap->width(), sizes.back().width() - 6);
        QCOMPARE(w.state.MasterBitmap->height(), sizes.back().height() - 50);
        // A limit rather than an exact count, since resizes close together may be merged into one
        // pass.
        QVERIFY(w.state.passesStarted <= uint64_t(mostPasses));
    }

    // A size the window manager gives of its own accord, as a tiling one does
    // when the window appears, ends like a user's resize, even right after
    // the program has set bounds itself.
    void windowManagersOwnSizeEndsAResize_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("during the first pass") << "first pass";
        QTest::newRow("right after the presets' setters") << "setters";
    }

    // The tile arrives either while a pass is running or straight after a setter. In both cases it
    // matches no size the program asked for, so it has to end as a resize with one valid picture
    // that fills the tile.
    void windowManagersOwnSizeEndsAResize()
    {
        QFETCH(QString, when);
        UiFixture f;
        const QSize tile(900, 700);
        if (when == "first pass") {
            // Nothing happens for a negative column; from column 0 on, the resize is made from
            // within the running pass.
            f.duringPasses([&](int column) {
                if (column < 0)
                    return true;
                f.form->windowHandle()->resize(tile);
                return false;
            });
            QTRY_COMPARE_WITH_TIMEOUT(f.form->size(), tile, UiFixture::Deadline);
        } else {
            QVERIFY(f.waitForFirstPicture());
            f.form->state.RequestedParams = Zoomed;
            f.form->setWidth(600);
            f.form->windowHandle()->resize(tile);
        }
        const QSize outer = f.form->outerForWindow(tile);
        // All three conditions are polled together, because the outer size can already be right
        // while the picture on display still has the old size.
        QTRY_VERIFY_WITH_TIMEOUT(f.form->state.PictureValid && QSize(f.form->Width(), f.form->Height()) == outer
                                     && f.form->Image1->picture().size() == outer - QSize(6, 50),
                                 UiFixture::Deadline);
        QCOMPARE(f.form->state.MasterBitmap->width(), outer.width() - 6);
        QCOMPARE(f.form->state.MasterBitmap->height(), outer.height() - 50);
        QVERIFY(sameRegion(f.form->state.CurrentParams, DefaultViewParams));
        // Counted once the window has settled; the wait that follows must bring no further pass.
        const uint64_t passes = f.form->state.passesStarted;
        QTest::qWait(WindowNotifications::QuietMilliseconds * 3);
        QCOMPARE(f.form->state.passesStarted, passes);
    }
};

// QTEST_MAIN creates the application object with a graphical interface that the form's widgets and
// the screen query need.
QTEST_MAIN(SizingTest)
#include "sizing_test.moc"
