// SPDX-License-Identifier: MIT
#include "window_fixture.h"

#include <QLocale>

// Drives the settings panel of a TForm1 through its menu actions, buttons, check box and eight
// edit fields. The window keeps a requested set of size and parameters: the panel writes to it, a
// pass draws it, and after a successful pass it is the current set. A test waits for the first
// picture, often puts a known view on display, works the panel, and then compares field texts,
// both sets, the count of passes started, the message boxes and the picture. Later passes are not
// waited for, so the checks rely on a pass being finished when the click or trigger returns.
Q_DECLARE_METATYPE(ViewParams)

namespace {

using Fields = QStringList;

// Differs from the default set in all six members. The last two differ from each other too, so
// exchanged fields would be noticed: 100 is the escape limit shown in Edit4, 50 the iteration
// depth shown in Edit3.
const ViewParams OnDisplay{-1.0L, 0.5L, -0.5L, 0.5L, 100, 50};

// The order used by every list of texts here: width, height, iteration depth, escape limit, xmin,
// xmax, ymin, ymax.
Fields fields(const TForm1& w)
{
    return {w.Edit1->text(), w.Edit2->text(), w.Edit3->text(), w.Edit4->text(),
            w.Edit5->text(), w.Edit6->text(), w.Edit7->text(), w.Edit8->text()};
}

// Takes at most eight texts, since more would index past the array. With fewer, the remaining
// fields keep what they hold.
void enter(TForm1& w, const Fields& texts)
{
    QLineEdit* const edits[] = {w.Edit1, w.Edit2, w.Edit3, w.Edit4, w.Edit5, w.Edit6, w.Edit7, w.Edit8};
    for (qsizetype i = 0; i < texts.size(); ++i)
        edits[i]->setText(texts[i]);
}

// Bounds are compared exactly. An expected bound must therefore be the very long double that the
// field's text is read as, not merely a close one.
bool sameParams(const ViewParams& a, const ViewParams& b)
{
    return a.xmin == b.xmin && a.xmax == b.xmax && a.ymin == b.ymin && a.ymax == b.ymax
           && a.EscapeLimit == b.EscapeLimit && a.IterationDepth == b.IterationDepth;
}

// Shows `params` at the given size with scheme 7, as a colour command would.
void display(UiFixture& f, const ViewParams& params, int32_t width, int32_t height)
{
    // The requested values must be in place before the trigger, because the pass it starts draws
    // them.
    f.form->state.RequestedParams = params;
    f.form->state.RequestedWidth = width;
    f.form->state.RequestedHeight = height;
    f.form->rot1->trigger();
}

ViewParams equalScaleDefault(int32_t width, int32_t height)
{
    // The size has to be set before setPosition, since the height of the equal-scale region
    // depends on it: for 544 by 500 the width of 3 gives 3 * 500 / 544, about 2.757.
    ParameterSets sets;
    sets.RequestedWidth = width;
    sets.RequestedHeight = height;
    sets.setPosition(true);
    return sets.RequestedParams;
}

} // namespace

// Each test builds its own UiFixture, so parameters, boxes and beeps start afresh. Qt Test runs
// init and cleanup around each row, and a row with a locale of its own replaces the German one
// before it creates the window.
class PanelTest : public QObject {
    Q_OBJECT

private slots:
    // The fields use the decimal separator of the locale, never the machine's.
    void init() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void cleanup() { QLocale::setDefault(QLocale::system()); }

    void settingsThenOkRedrawsTheSameRegion_data()
    {
        // Columns: the locale, the set put on display, the texts the panel must then show, and the
        // set that o.k. draws from those texts.
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<ViewParams>("shown");
        QTest::addColumn<Fields>("texts");
        QTest::addColumn<ViewParams>("drawn");
        const QLocale german(QLocale::German, QLocale::Germany);
        QTest::newRow("default region, German")
            << german << DefaultViewParams << Fields{"200", "150", "255", "255", "-2,25", "0,75", "-1,5", "1,5"}
            << DefaultViewParams;
        QTest::newRow("default region, no regional settings")
            << QLocale::c() << DefaultViewParams << Fields{"200", "150", "255", "255", "-2.25", "0.75", "-1.5", "1.5"}
            << DefaultViewParams;
        // The fields hold 15 digits, and o.k. reads them back. -2/3 is therefore redrawn as
        // -0.666666666666667, which is a slightly different long double.
        QTest::newRow("bounds keep 15 digits")
            << german << ViewParams{-2.0L / 3, 1.0L / 3, -0.25L, 0.25L, 100, 80}
            << Fields{"200", "150", "80", "100", "-0,666666666666667", "0,333333333333333", "-0,25", "0,25"}
            << ViewParams{-0.666666666666667L, 0.333333333333333L, -0.25L, 0.25L, 100, 80};
        // Both pairs differ as long doubles but not in their first 15 digits. After o.k. xmin
        // equals xmax, and such an empty range is drawn without a message.
        QTest::newRow("bounds equal in 15 digits become equal")
            << german << ViewParams{0.1L, 0.1L + 1e-17L, -1e-5L, 1e-5L + 1e-21L, 2, 30}
            << Fields{"200", "150", "30", "2", "0,1", "0,1", "-1E-5", "1E-5"}
            << ViewParams{0.1L, 0.1L, -1e-5L, 1e-5L, 2, 30};
    }

    void settingsThenOkRedrawsTheSameRegion()
    {
        QFETCH(QLocale, locale);
        QFETCH(ViewParams, shown);
        QFETCH(Fields, texts);
        QFETCH(ViewParams, drawn);
        QLocale::setDefault(locale);
        UiFixture f;
        QVERIFY(f.waitForFirstPicture());
        TForm1& w = *f.form;
        display(f, shown, 200, 150);
        // Counted after the view is on display, so that opening the panel must add no pass and
        // o.k. exactly one.
        const uint64_t passes = w.state.passesStarted;

        w.Setzen1->trigger();
        QVERIFY(w.GroupBox1->isVisible());
        QCOMPARE(fields(w), texts);
        QCOMPARE(w.state.passesStarted, passes);

        QTest::mouseClick(w.Button1, Qt::LeftButton);
        QVERIFY(!w.GroupBox1->isVisible());
        QCOMPARE(w.state.passesStarted, passes + 1);
        QVERIFY(sameParams(w.state.CurrentParams, drawn));
        // Scheme 7 comes from the colour command in display, and o.k. leaves it alone.
        QCOMPARE(w.Image1->picture(), UiFixture::referenceImage(drawn, 200, 150, 7));
        QVERIFY(f.boxes.isEmpty());
    }

    void settingsRefillsAnOpenPanel()
    {
        UiFixture f;
        QVERIFY(f.waitForFirstPicture());
        TForm1& w = *f.form;
        w.Setzen1->trigger();
        const Fields shown = fields(w);
        QCOMPARE(shown, (Fields{"544", "500", "255", "255", "-2,25", "0,75", "-1,5", "1,5"}));
        enter(w, {"1", "2", "3", "4", "5", "6", "7", "8"});
        // The typed texts were never applied, so choosing the command again discards them and
        // fills the fields from the window's state.
        w.Setzen1->trigger();
        QCOMPARE(fields(w), shown);
    }

    // Good entries are 300, 200, 100, 4, -1,5, 0,5, -0,75, 0,75; one field holds a bad one.
    void aBadFieldStopsTheApply_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QLocale german(QLocale::German, QLocale::Germany);
        // The field number counts from 1, like the names of the edits. The message is the whole
        // text of the box: conversion errors get a full stop at the end there, while the one for
        // the depth has none.
        const auto row = [](const char* name, const QLocale& locale, int field, const char* text, const char* message) {
            QTest::newRow(name) << locale << field << QString::fromUtf8(text) << QString::fromUtf8(message);
        };
        row("width with a trailing blank", german, 1, "640 ", "'640 ' ist kein gültiger Integerwert.");
        row("empty height", german, 2, "", "'' ist kein gültiger Integerwert.");
        row("depth 0", german, 3, "0", "'0' ist keine gültige Rechentiefe (mindestens 1)");
        // The blank passes the integer conversion and the value then fails the minimum of 1. The
        // message still quotes the text as typed, with its blank.
        row("negative depth", german, 3, " -5", "' -5' ist keine gültige Rechentiefe (mindestens 1)");
        row("real depth", german, 3, "1,5", "'1,5' ist kein gültiger Integerwert.");
        row("limit out of range", german, 4, "2147483648", "'2147483648' ist kein gültiger Integerwert.");
        // The separator must be that of the locale in both directions: a point fails in German,
        // and a comma fails without regional settings.
        row("xmin with a point, German", german, 5, "-2.25", "'-2.25' ist kein gültiger Gleitkommawert.");
        row("xmin with a comma, no regional settings", QLocale::c(), 5, "-2,25",
            "'-2,25' ist kein gültiger Gleitkommawert.");
        row("xmax exponent alone", german, 6, "E5", "'E5' ist kein gültiger Gleitkommawert.");
        row("ymin with thousands", german, 7, "1.000,5", "'1.000,5' ist kein gültiger Gleitkommawert.");
        row("ymax too large", german, 8, "1E5000", "'1E5000' ist kein gültiger Gleitkommawert.");
    }

    void aBadFieldStopsTheApply()
    {
        QFETCH(QLocale, locale);
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QLocale::setDefault(locale);
        UiFixture f;
        QVERIFY(f.waitForFirstPicture());
        TForm1& w = *f.form;
        const QString sep = locale.decimalPoint();
        // Each good entry differs from the value the window starts with, so that a stored field
        // can be told from one that was left alone. The separator follows the row's locale;
        // otherwise the good bounds would be rejected as well.
        Fields entered{"300", "200", "100", "4", "-1" + sep + "5", "0" + sep + "5", "-0" + sep + "75", "0" + sep + "75"};
        entered[field - 1] = text;
        w.Setzen1->trigger();
        enter(w, entered);
        const QImage before = w.Image1->picture();
        const uint64_t passes = w.state.passesStarted;

        QTest::mouseClick(w.Button1, Qt::LeftButton);

        // One box, because the apply ends at the first bad field. The texts stay as typed so that
        // the user can correct them.
        QCOMPARE(f.boxes.size(), 1);
        QCOMPARE(f.boxes[0].kind, Application::BoxKind::Error);
        QCOMPARE(f.boxes[0].caption, QStringLiteral("Quendolin"));
        QCOMPARE(f.boxes[0].text, message);
        QVERIFY(w.GroupBox1->isVisible());
        QCOMPARE(fields(w), entered);
        QCOMPARE(w.state.passesStarted, passes);
        QCOMPARE(w.Image1->picture(), before);

        // The fields before the bad one are stored, it and those after it are not.
        const auto pick = [field](int index, auto stored, auto kept) { return index < field ? stored : kept; };
        // With a bad field 5, for example, the width of 300, height of 200, depth of 100 and limit
        // of 4 are stored, while the four bounds keep their defaults.
        const int32_t width = pick(1, 300, 544);
        const int32_t height = pick(2, 200, 500);
        // The limit comes before the depth in ViewParams but after it on the panel, hence field 4
        // before field 3.
        const ViewParams expected{pick(5, -1.5L, -2.25L), pick(6, 0.5L, 0.75L), pick(7, -0.75L, -1.5L),
                                  pick(8, 0.75L, 1.5L),   pick(4, 4, 255),      pick(3, 100, 255)};
        QCOMPARE(w.state.RequestedWidth, width);
        QCOMPARE(w.state.RequestedHeight, height);
        QVERIFY(sameParams(w.state.RequestedParams, expected));

        // They take effect with the next pass, whatever starts it.
        w.blau1->trigger();
        // blau1 sets scheme 8 and reads the requested set, not the fields. It therefore draws the
        // partly stored set without a message and leaves the panel open.
        QCOMPARE(w.Image1->picture(), UiFixture::referenceImage(expected, width, height, 8));
        QVERIFY(w.GroupBox1->isVisible());
    }

    void enterActsAsOk()
    {
        UiFixture f;
        QVERIFY(f.waitForFirstPicture());
        TForm1& w = *f.form;
        w.Setzen1->trigger();
        w.Edit1->setText(QStringLiteral("200"));
        w.Edit2->setText(QStringLiteral("120"));
        w.Edit5->setFocus();
        // The key goes to an ordinary field, not to the button, so the field has to pass Return on
        // as o.k.
        QTest::keyClick(w.Edit5, Qt::Key_Return);
        QVERIFY(!w.GroupBox1->isVisible());
        // Scheme 1000 is the one the window starts with, since no colour command came before.
        QCOMPARE(w.Image1->picture(), UiFixture::referenceImage(DefaultViewParams, 200, 120, 1000));
        // The window has the focus back, so Escape reaches it.
        QTest::keyClick(&w, Qt::Key_Escape);
        QCOMPARE(f.beeps, 1);
    }

    void boundsInAnyOrderAreAccepted()
    {
        UiFixture f;
        QVERIFY(f.waitForFirstPicture());
        TForm1& w = *f.form;
        w.Setzen1->trigger();
        enter(w, {"544", "500", "255", "255", "0,75", "-2,25", "-1,5", "1,5"});
        QTest::mouseClick(w.Button1, Qt::LeftButton);
        QVERIFY(f.boxes.isEmpty());
        // The bounds are kept as typed and not sorted. With xmin above xmax the region runs
        // backwards and the picture is drawn mirrored.
        const ViewParams mirrored{0.75L, -2.25L, -1.5L, 1.5L, 255, 255};
        QVERIFY(sameParams(w.state.CurrentParams, mirrored));
        QCOMPARE(w.Image1->picture(), UiFixture::referenceImage(mirrored, 544, 500, 1000));
    }

    void zeroWidthClosesThePanelAndThePassReportsIt()
    {
        UiFixture f;
        QVERIFY(f.waitForFirstPicture());
        TForm1& w = *f.form;
        w.Setzen1->trigger();
        // Unlike a depth of 0, a width of 0 passes the panel's checks. It is stored, the panel
        // closes, and only the pass fails, with a division by zero.
        w.Edit1->setText(QStringLiteral("0"));
        w.Edit3->setText(QStringLiteral("7"));
        QTest::mouseClick(w.Button1, Qt::LeftButton);
        QVERIFY(!w.GroupBox1->isVisible());
        QCOMPARE(f.boxes.size(), 1);
        QCOMPARE(f.boxes[0].text, QStringLiteral("Gleitkommadivision durch Null."));
        // The failed pass leaves the earlier picture in place.
        QCOMPARE(w.Image1->picture(), UiFixture::referenceImage(DefaultViewParams, 544, 500, 1000));
        // The requested set survives the failure, so the panel shows the 0 again. The 7 proves
        // that fields after the width were stored too.
        w.Setzen1->trigger();
        QCOMPARE(w.Edit1->text(), QStringLiteral("0"));
        QCOMPARE(w.Edit3->text(), QStringLiteral("7"));
    }

    // "Standardwerte" fills the fields with the window's size and the set on
    // display but puts the default set into the requested one.
    void standardValuesThen_data()
    {
        QTest::addColumn<bool>("equalScale");
        QTest::addColumn<QString>("command");
        QTest::addColumn<ViewParams>("drawn");
        QTest::addColumn<bool>("panelOpen");
        // o.k. reads the fields, which show the region on display, and so replaces the default set
        // waiting in the requested one. A colour command does not read them and draws the default
        // set.
        QTest::newRow("o.k. draws the region on display") << false << "Button1" << OnDisplay << false;
        QTest::newRow("a colour command draws the default region") << false << "blau1" << DefaultViewParams << true;
        QTest::newRow("a colour command draws the equal-scale region")
            << true << "blau1" << equalScaleDefault(544, 500) << true;
    }

    void standardValuesThen()
    {
        QFETCH(bool, equalScale);
        QFETCH(QString, command);
        QFETCH(ViewParams, drawn);
        QFETCH(bool, panelOpen);
        UiFixture f;
        QVERIFY(f.waitForFirstPicture());
        TForm1& w = *f.form;
        // Ticked before display is called, so that the known view and the count of passes below
        // are taken with the box already in its final state.
        w.CheckBox2->setChecked(equalScale);
        display(f, OnDisplay, 200, 150);
        const uint64_t passes = w.state.passesStarted;

        QTest::mouseClick(w.Button2, Qt::LeftButton);
        QVERIFY(w.GroupBox1->isVisible());
        // The size is the window's own 544 by 500, not the 200 by 150 of the picture on display.
        // The other six texts come from that picture's set.
        const Fields shown{"544", "500", "50", "100", "-1", "0,5", "-0,5", "0,5"};
        QCOMPARE(fields(w), shown);
        QCOMPARE(w.state.passesStarted, passes);
        QCOMPARE(w.state.RequestedWidth, 544);
        QCOMPARE(w.state.RequestedHeight, 500);
        // Fields and requested set differ at this point, and the command that follows decides
        // which of them is drawn.
        QVERIFY(sameParams(w.state.RequestedParams, equalScale ? equalScaleDefault(544, 500) : DefaultViewParams));

        if (command == "Button1")
            QTest::mouseClick(w.Button1, Qt::LeftButton);
        else
            w.findChild<QAction*>(command)->trigger();
        QCOMPARE(w.state.passesStarted, passes + 1);
        QCOMPARE(w.GroupBox1->isVisible(), panelOpen);
        // Neither command fills the fields again, even when the region drawn is not the one they
        // show.
        QCOMPARE(fields(w), shown);
        QVERIFY(sameParams(w.state.CurrentParams, drawn));
        // The scheme is taken from the state because it depends on the command: o.k. keeps 7,
        // blau1 changes it.
        QCOMPARE(w.Image1->picture(), UiFixture::referenceImage(drawn, 544, 500, w.state.ColourScheme));
        QVERIFY(f.boxes.isEmpty());
    }

    // A text longer than its field, as the equal-scale bounds are, shows its
    // sign and leading digits.
    void filledFieldsShowTheStartOfTheirText_data()
    {
        QTest::addColumn<bool>("equalScale");
        QTest::addColumn<QString>("command");
        QTest::newRow("Einstellen") << false << "Setzen1";
        QTest::newRow("Einstellen, equal scale") << true << "Setzen1";
        QTest::newRow("Standardwerte, equal scale") << true << "Button2";
    }

    void filledFieldsShowTheStartOfTheirText()
    {
        QFETCH(bool, equalScale);
        QFETCH(QString, command);
        UiFixture f;
        QVERIFY(f.waitForFirstPicture());
        TForm1& w = *f.form;
        if (equalScale)
            QTest::mouseClick(w.CheckBox2, Qt::LeftButton);
        w.Setzen1->trigger();
        QLineEdit* const edits[] = {w.Edit1, w.Edit2, w.Edit3, w.Edit4, w.Edit5, w.Edit6, w.Edit7, w.Edit8};
        // Puts each cursor at the end first, so the position 0 checked below can only come from
        // filling the fields again.
        for (QLineEdit* edit : edits)
            edit->end(false);

        if (command == "Button2")
            QTest::mouseClick(w.Button2, Qt::LeftButton);
        else
            w.Setzen1->trigger();

        // ymin is half of -3 * 500 / 544, that is -1.378676470588235..., rounded to 15 digits.
        // This is one of the long texts the test is about.
        if (equalScale)
            QCOMPARE(w.Edit7->text(), QStringLiteral("-1,37867647058824"));
        for (QLineEdit* edit : edits) {
            QCOMPARE(edit->cursorPosition(), 0);
            edit->grab(); // painting scrolls the text to the cursor
            // The cursor stands before the first character. If its rectangle lies in the left half
            // of the field, the start of the text is in view.
            QVERIFY2(edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().right() < edit->width() / 2, qPrintable(edit->objectName()));
        }
    }

    void equalScaleBoxRedrawsTheDefaultView()
    {
        UiFixture f;
        QVERIFY(f.waitForFirstPicture());
        TForm1& w = *f.form;
        display(f, OnDisplay, 200, 150);

        w.Setzen1->trigger();
        QTest::mouseClick(w.CheckBox2, Qt::LeftButton);
        QVERIFY(w.CheckBox2->isChecked());
        QVERIFY(!w.GroupBox1->isVisible());
        // The click applies at once, without o.k.: the panel closes and the default view is drawn
        // at the window's 544 by 500 instead of 200 by 150, still in scheme 7.
        const ViewParams equal = w.state.CurrentParams;
        QCOMPARE(equal.xmin, -2.25L);
        QCOMPARE(equal.xmax, 0.75L);
        // Checks the number itself, since equalScaleDefault uses the program's own calculation and
        // would share a mistake in it. The tolerance covers the digits the literal lacks.
        QVERIFY(std::fabs(equal.ymax - 1.3786764705882353L) < 1e-15L);
        QCOMPARE(equal.ymin, -equal.ymax);
        QVERIFY(sameParams(equal, equalScaleDefault(544, 500)));
        QCOMPARE(w.Image1->picture(), UiFixture::referenceImage(equal, 544, 500, 7));

        // The first click closed the panel, so it is opened again before the box is cleared.
        // Clearing it brings back the default bounds of -1.5 to 1.5 for y.
        w.Setzen1->trigger();
        QTest::mouseClick(w.CheckBox2, Qt::LeftButton);
        QVERIFY(!w.CheckBox2->isChecked());
        QVERIFY(!w.GroupBox1->isVisible());
        QVERIFY(sameParams(w.state.CurrentParams, DefaultViewParams));
        QCOMPARE(w.Image1->picture(), UiFixture::referenceImage(DefaultViewParams, 544, 500, 7));
        QVERIFY(f.boxes.isEmpty());
    }
};

// Unlike the number tests, these need an application object with widgets and an event loop, which
// this macro sets up.
QTEST_MAIN(PanelTest)
#include "panel_test.moc"
