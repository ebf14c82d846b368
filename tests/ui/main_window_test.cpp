// SPDX-License-Identifier: MIT
#include "menu.h"
#include "window_fixture.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QCheckBox>
#include <QTimer>

// Drives the main window as a user would and checks what it shows, stores and reports. Tests that
// need the window build their own UiFixture, so no window state passes from one to the next. Those
// about drawing first wait for the picture made at start, which counts as pass 1, and then trigger
// a menu action. The pass runs inside that trigger() call, and a callback given to duringPasses
// acts at a chosen column, so a key press, close or resize lands in the middle of it. Afterwards
// they compare the state, the recorded beeps and boxes, and the picture with a reference image. A
// slot ending in _data supplies the rows for the slot of the same name.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void startDrawsOnePictureAtTheWindowSize()
    {
        UiFixture f;
        QCOMPARE(f.form->windowTitle(), QStringLiteral("Quendolin - Die Mandelbrotmenge"));
        // What a task bar that lists windows by name shows.
        QCOMPARE(f.form->windowIconText(), QStringLiteral("Quendolin"));
        QCOMPARE(f.form->Width(), 550);
        QCOMPARE(f.form->Height(), 550);
        // The requested picture is 6 narrower and 50 lower than the window: 550 - 6 = 544 and 550
        // - 50 = 500. The resize test relies on the same differences.
        QCOMPARE(f.form->state.RequestedWidth, 544);
        QCOMPARE(f.form->state.RequestedHeight, 500);
        QVERIFY(f.waitForFirstPicture());
        // Leaves the event loop running a little longer, so that a second pass queued at start
        // would be counted by the next check.
        QTest::qWait(50);
        QCOMPARE(f.form->state.passesStarted, 1u);
        QVERIFY(!f.form->Timer1->isActive());
        // The start uses scheme 1000, which no colour command sets; those use 0 to 9, 11 and 12.
        QCOMPARE(f.form->state.ColourScheme, 1000);
        QCOMPARE(f.form->state.CurrentParams.xmin, DefaultViewParams.xmin);
        QCOMPARE(f.form->state.CurrentParams.ymax, DefaultViewParams.ymax);
        QCOMPARE(f.form->Image1->picture(), UiFixture::referenceImage(DefaultViewParams, 544, 500, 1000));
        QVERIFY(!f.form->ProgressBar1->isVisible());
        QVERIFY(f.boxes.isEmpty());
    }

    void layout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("visible");
        // The name serves both as the row's tag and as the object name that layout() looks up.
        // Geometry is relative to the named parent, so the rows of a panel's controls stay right
        // when the panel itself moves.
        const auto row = [](const char* name, const char* parent, QRect geometry, const QString& text, bool visible) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(parent) << geometry << text
                                << visible;
        };
        // Both panels start hidden, so their rows expect false while the rows of their children
        // expect true.
        row("GroupBox1", "ClientArea", {179, 103, 353, 297}, QStringLiteral("Parameter einstellen:"), false);
        row("GroupBox2", "ClientArea", {183, 92, 225, 201}, QString(), false);
        row("Label3", "GroupBox1", {16, 24, 128, 13}, QStringLiteral("Pixelgröße der *.bmp-Datei:"), true);
        row("Label1", "GroupBox1", {16, 56, 48, 13}, QStringLiteral("horizontal:"), true);
        row("Label2", "GroupBox1", {16, 88, 37, 13}, QStringLiteral("vertikal:"), true);
        row("Label4", "GroupBox1", {16, 120, 132, 13}, QStringLiteral("Rechentiefe:    Grenzradius:"), true);
        row("Label6", "GroupBox1", {200, 24, 124, 13}, QStringLiteral("Rechenbereich vorgeben:"), true);
        row("Label7", "GroupBox1", {200, 56, 24, 13}, QStringLiteral("xmin:"), true);
        row("Label8", "GroupBox1", {200, 88, 27, 13}, QStringLiteral("xmax:"), true);
        row("Label9", "GroupBox1", {200, 120, 24, 13}, QStringLiteral("ymin:"), true);
        row("Label10", "GroupBox1", {200, 152, 27, 13}, QStringLiteral("ymax:"), true);
        row("Label11", "GroupBox1", {40, 200, 131, 13}, QStringLiteral("Markierung mit x/y-Locking:"), true);
        row("Label5", "GroupBox1", {224, 200, 112, 13}, QStringLiteral("gleicher Maßstab x u. y:"), true);
        row("Edit1", "GroupBox1", {88, 48, 57, 19}, QStringLiteral("Edit1"), true);
        row("Edit2", "GroupBox1", {88, 80, 57, 19}, QStringLiteral("Edit2"), true);
        row("Edit3", "GroupBox1", {16, 144, 57, 19}, QStringLiteral("Edit3"), true);
        row("Edit4", "GroupBox1", {88, 144, 57, 19}, QStringLiteral("Edit4"), true);
        row("Edit5", "GroupBox1", {248, 48, 57, 19}, QStringLiteral("Edit5"), true);
        row("Edit6", "GroupBox1", {248, 80, 57, 19}, QStringLiteral("Edit6"), true);
        row("Edit7", "GroupBox1", {248, 112, 57, 19}, QStringLiteral("Edit7"), true);
        row("Edit8", "GroupBox1", {248, 144, 57, 19}, QStringLiteral("Edit8"), true);
        row("Button1", "GroupBox1", {40, 240, 81, 25}, QStringLiteral("o.k."), true);
        row("Button2", "GroupBox1", {224, 240, 81, 25}, QStringLiteral("Standardwerte"), true);
        row("CheckBox1", "GroupBox1", {16, 200, 17, 17}, QStringLiteral("CheckBox1"), true);
        row("CheckBox2", "GroupBox1", {200, 200, 17, 17}, QStringLiteral("CheckBox2"), true);
        row("StaticText1", "GroupBox2", {12, 16, 201, 121}, QStringLiteral("Information:"), true);
        row("Button3", "GroupBox2", {72, 160, 89, 25}, QStringLiteral("o.k."), true);
    }

    // Runs once for each row, with a new window each time. It finds the widget by object name, so
    // renaming a control breaks its row even if the layout is unchanged.
    void layout()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(bool, visible);
        UiFixture f;
        auto* widget = f.form->findChild<QWidget*>(name);
        QVERIFY(widget);
        QCOMPARE(widget->parentWidget()->objectName(), parent);
        QCOMPARE(widget->geometry(), geometry);
        // isVisibleTo() asks whether the widget would show if its parent did. Plain isVisible()
        // would be false for every control inside a hidden panel.
        QCOMPARE(widget->isVisibleTo(widget->parentWidget()), visible);
        // The caption is read through a different call for each kind of widget, so the casts pick
        // the right one. QAbstractButton covers push buttons and check boxes alike.
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            QCOMPARE(label->text(), text);
            // The caption fits the size the label was laid out with.
            if (name != "StaticText1")
                QVERIFY2(label->fontMetrics().horizontalAdvance(text) <= geometry.width(),
                         qPrintable(QString::number(label->fontMetrics().horizontalAdvance(text))));
        }
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            QCOMPARE(edit->text(), text);
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            QCOMPARE(button->text(), text);
        else if (auto* box = qobject_cast<QGroupBox*>(widget))
            QCOMPARE(box->title(), text);
    }

    void controlSettings()
    {
        UiFixture f;
        TForm1& w = *f.form;
        QVERIFY(w.CheckBox1->isChecked());
        QVERIFY(!w.CheckBox2->isChecked());
        QVERIFY(w.Button1->isDefault());
        QVERIFY(w.Button3->isDefault());
        QVERIFY(!w.ProgressBar1->isVisible());
        // Image beneath everything, the information panel above the parameter panel.
        const QObjectList order = w.ClientArea->children();
        // Qt draws siblings in the order of the children list, later ones over earlier ones, so a
        // higher index means nearer to the front.
        QVERIFY(order.indexOf(w.Image1) < order.indexOf(w.GroupBox1));
        QVERIFY(order.indexOf(w.GroupBox1) < order.indexOf(w.GroupBox2));
        QList<QWidget*> chain;
        // The focus chain is a ring through all widgets of the window, including those that take
        // no focus. Widgets outside the panel are skipped, but a label of the panel lying between
        // two fields would be collected and fail the comparison. With fewer than 12 widgets in the
        // panel the walk would come round to Edit1 again and fail too.
        for (QWidget* next = w.Edit1; chain.size() < 12; next = next->nextInFocusChain())
            if (w.GroupBox1->isAncestorOf(next))
                chain << next;
        const QList<QWidget*> expected{w.Edit1, w.Edit2, w.Button1, w.Edit3,   w.Edit4,    w.Edit5,
                                       w.Edit6, w.Edit7, w.Edit8,   w.Button2, w.CheckBox1, w.CheckBox2};
        QCOMPARE(chain, expected);
    }

    void menuTree()
    {
        UiFixture f;
        QStringList bar;
        QMap<QString, QStringList> items;
        for (QAction* action : f.form->MainMenu1->actions()) {
            // An entry that opens a menu carries its name on the menu, a plain entry on the
            // action. Joining the two gives the one name in either case, provided the other is
            // empty.
            bar << action->objectName() + (action->menu() ? action->menu()->objectName() : QString());
            if (QMenu* menu = action->menu())
                for (QAction* item : menu->actions())
                    items[menu->objectName()] << (item->isSeparator() ? QStringLiteral("-") : item->objectName());
        }
        QCOMPARE(bar, QStringList({"Programm1", "Datei1", "Abmessungensetzen1", "Farben1", "Information1", "Hilfe1"}));
        // A separator is listed as "-", so its place in the menu is checked along with the order
        // of the commands.
        QCOMPARE(items["Abmessungensetzen1"],
                 QStringList({"Setzen1", "-", "ganzesBild1", "klQuendolin1", "maxQuendolin1", "letztesBild1"}));
        QCOMPARE(items["Farben1"], QStringList({"schwarzwei1", "schwarzweikontinuierlich1", "lilablau1", "olivblau1",
                                                "trkisrot1", "grngelb1", "test1", "rot2", "rotkontinuierlich1", "rot1",
                                                "blaukontinuierlich1", "blau1"}));
        QCOMPARE(f.form->Beenden1->text(), QStringLiteral("&Beenden"));
        QCOMPARE(f.form->Speichern1->text(), QStringLiteral("&Speichern *.bmp"));
        QCOMPARE(f.form->schwarzwei1->text(), QStringLiteral("&schwarz-weiß"));
    }

    void menusUseTheWindowsFont()
    {
        UiFixture f;
        const QFont font = f.form->font();
        // pixelSize() gives -1 for a font set in points, so this also requires the size to be set
        // in pixels. The menu bar and its menus are compared separately because each widget can
        // have a font of its own.
        QCOMPARE(font.pixelSize(), 10);
        QCOMPARE(f.form->MainMenu1->font(), font);
        for (QAction* action : f.form->MainMenu1->actions())
            if (QMenu* menu = action->menu())
                QCOMPARE(menu->font(), font);
    }

    void f10SelectsTheMenuBar_data()
    {
        QTest::addColumn<bool>("fromThePanel");
        QTest::newRow("the window has the focus") << false;
        QTest::newRow("a field of the panel has the focus") << true;
    }

    // Walks the menu bar by keyboard alone and checks after each key who has the highlight, the
    // popup and the focus. It runs once with the focus in the window and once in a panel field,
    // because the focus must return to where it was.
    void f10SelectsTheMenuBar()
    {
        QFETCH(bool, fromThePanel);
        UiFixture f;
        QVERIFY(f.waitForFirstPicture());
        TForm1& w = *f.form;
        QMenuBar* bar = w.MainMenu1;
        if (fromThePanel) {
            // Setzen1 shows the parameter panel; Edit5 has to be visible before it can take the
            // focus.
            w.Setzen1->trigger();
            w.Edit5->setFocus();
        }
        QWidget* const before = QApplication::focusWidget();
        // The keys below are sent to this widget, and it is the one expected to have the focus
        // back after the bar is left.
        QVERIFY(before);

        // The first menu is highlighted, not opened; the arrows move and open.
        QTest::keyClick(before, Qt::Key_F10);
        QCOMPARE(bar->activeAction(), w.Programm1->menuAction());
        QVERIFY(bar->hasFocus());
        QVERIFY(!QApplication::activePopupWidget());
        QTest::keyClick(bar, Qt::Key_Right);
        QCOMPARE(bar->activeAction(), w.Datei1->menuAction());
        QTest::keyClick(bar, Qt::Key_Down);
        QCOMPARE(QApplication::activePopupWidget(), w.Datei1);
        QCOMPARE(w.Datei1->activeAction(), w.Speichern1);

        // Escape closes the menu, a second one leaves the bar; neither is the window's Escape.
        QTest::keyClick(w.Datei1, Qt::Key_Escape);
        QVERIFY(!QApplication::activePopupWidget());
        QCOMPARE(bar->activeAction(), w.Datei1->menuAction());
        QTest::keyClick(bar, Qt::Key_Escape);
        QVERIFY(!bar->activeAction());
        QCOMPARE(QApplication::focusWidget(), before);
        // The window's own Escape beeps and hides the panels. No beep here, and a panel still
        // shown if it was shown before, prove that both Escapes stayed with the menu.
        QCOMPARE(f.beeps, 0);
        QCOMPARE(w.GroupBox1->isVisible(), fromThePanel);

        // Enter opens too, and F10 again leaves the bar.
        QTest::keyClick(before, Qt::Key_F10);
        QTest::keyClick(bar, Qt::Key_Return);
        QCOMPARE(QApplication::activePopupWidget(), w.Programm1);
        QTest::keyClick(w.Programm1, Qt::Key_Escape);
        QCOMPARE(bar->activeAction(), w.Programm1->menuAction());
        QTest::keyClick(bar, Qt::Key_F10);
        QVERIFY(!bar->activeAction());
        QCOMPARE(QApplication::focusWidget(), before);
        // Still only the pass from the start: opening and closing menus ran no command.
        QCOMPARE(w.state.passesStarted, 1u);
        QVERIFY(f.boxes.isEmpty());
    }

    void escapeReachesTheWindowAfterKeyboardMenus_data()
    {
        QTest::addColumn<QString>("keys");
        // a: Alt+F, e: Escape, f: F10; each key goes where the keyboard would send it.
        QTest::newRow("open, close, leave") << "aee";
        QTest::newRow("open, close, leave, three times") << "aeeaeeaee";
        // In "aeaee" the first Escape closes the menu but leaves the bar active, the second Alt+F
        // opens from there, and the last two Escapes close the menu and leave the bar.
        QTest::newRow("open and close twice, leave") << "aeaee";
        QTest::newRow("open and close three times, leave") << "aeaeaee";
        // Here F10 has already activated the bar when Alt+F arrives. As in the other rows, the
        // last Escape is the one that leaves the bar.
        QTest::newRow("F10, open, close twice, leave") << "faeaee";
    }

    void escapeReachesTheWindowAfterKeyboardMenus()
    {
        QFETCH(QString, keys);
        UiFixture f;
        QVERIFY(f.waitForFirstPicture());
        TForm1& w = *f.form;
        // The offscreen platform may take the activation away from the window
        // behind a closed popup; its focus child is where keys go once it has it back.
        const auto keyboardTarget = [&w]() -> QWidget* {
            // An open popup receives the keyboard before any other widget, so it is asked for
            // first. Without a focus child the window itself is the target.
            if (QWidget* popup = QApplication::activePopupWidget())
                return popup;
            return w.focusWidget() ? w.focusWidget() : &w;
        };
        for (const QChar key : keys) {
            // The target is worked out anew for each key, since the key before it may have opened
            // or closed a popup.
            QWidget* target = keyboardTarget();
            QVERIFY(target);
            if (key == u'a')
                QTest::keyClick(target, Qt::Key_F, Qt::AltModifier);
            else if (key == u'e')
                QTest::keyClick(target, Qt::Key_Escape);
            else
                QTest::keyClick(target, Qt::Key_F10);
        }
        QVERIFY(!QApplication::activePopupWidget());
        QVERIFY(!w.MainMenu1->activeAction());
        QCOMPARE(f.beeps, 0);

        // No menu is open, so Escape is the window's: it beeps and stops a pass.
        QTest::keyClick(keyboardTarget(), Qt::Key_Escape);
        // Exactly one beep: the Escape reached the window once and was not swallowed by a menu
        // that still believed itself open.
        QCOMPARE(f.beeps, 1);
        // The callback returns true while it waits for its column and false once it has acted.
        // Here it sends the Escape from column 20 on.
        f.duringPasses([&](int column) {
            if (column < 20)
                return true;
            QTest::keyClick(keyboardTarget(), Qt::Key_Escape);
            return false;
        });
        w.rot2->trigger();
        QCOMPARE(f.beeps, 2);
        QCOMPARE(w.state.AbortKey, EscapeKeyCode);
        // A bar short of 100 shows that the pass stopped early and did not merely note the key.
        QVERIFY(w.ProgressBar1->value() < 100);
    }

    void acceleratorsAreUniquePerMenu_data()
    {
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QStringList>("expected");
        // Marks already present are kept and reserved first, even those of later captions; then
        // the others take their first free letter. In "schwarz-weiß-kontinuierlich" the s is
        // taken, so c is marked. "blau-kontinuierlich" cannot have b, which belongs to the later
        // "&blau", nor l, so it gets a. A mark that repeats an earlier one is moved: "lila-&grün"
        // loses g to "&grün-gelb", finds l taken and ends as "l&ila-grün".
        QTest::newRow("colours") << QStringList{"&schwarz-weiß", "schwarz-weiß-kontinuierlich", "&lila-blau",
                                                "&olive-blau", "&türkis-rot", "&grün-gelb", "lila-&grün", "&rot",
                                                "rot-kontinuierlich", "grü&n", "blau-kontinuierlich", "&blau"}
                                 << QStringList{"&schwarz-weiß", "s&chwarz-weiß-kontinuierlich", "&lila-blau",
                                                "&olive-blau", "&türkis-rot", "&grün-gelb", "l&ila-grün", "&rot",
                                                "rot-&kontinuierlich", "grü&n", "bl&au-kontinuierlich", "&blau"};
        // "l&etztes Bild" repeats the e of "&Einstellen". Its l is taken by "k&l. Quendolin", so
        // the mark moves on to t.
        QTest::newRow("parameters") << QStringList{"&Einstellen", "&kompl. Quendolin", "k&l. Quendolin",
                                                   "&max. Quendolin", "l&etztes Bild"}
                                    << QStringList{"&Einstellen", "&kompl. Quendolin", "k&l. Quendolin",
                                                   "&max. Quendolin", "le&tztes Bild"};
        // With a and b both taken, "ab" has no letter left and stays unmarked instead of sharing
        // one.
        QTest::newRow("no free letter") << QStringList{"&ab", "&ba", "ab"} << QStringList{"&ab", "&ba", "ab"};
    }

    void acceleratorsAreUniquePerMenu()
    {
        QFETCH(QStringList, captions);
        QFETCH(QStringList, expected);
        QCOMPARE(withAccelerators(captions), expected);
    }

    void panelsKeepTheirRelativePlace()
    {
        // The arguments are the panel's centre at the reference size, the panel's size, the
        // present client size and the reference size. The centre is scaled and half the panel,
        // rounded down, taken off: 355 * 1084 / 542 = 710, less 176 gives 534; 251 * 992 / 496 =
        // 502, less 148 gives 354.
        QCOMPARE(Form::centredPanelPosition({355, 251}, {353, 297}, {1084, 992}, {542, 496}), QPoint(534, 354));
        QCOMPARE(Form::centredPanelPosition({295, 192}, {225, 201}, {1084, 992}, {542, 496}), QPoint(478, 284));
        // At the reference size nothing is scaled, so the result is the place given for GroupBox1
        // in layout_data: 355 - 176 = 179 and 251 - 148 = 103.
        QCOMPARE(Form::centredPanelPosition({355, 251}, {353, 297}, {542, 496}, {542, 496}), QPoint(179, 103));

        UiFixture f;
        QVERIFY(f.waitForFirstPicture());
        const QSize reference = f.form->ClientArea->size();
        // Adding the client size to the window size doubles the client area, as the frame and menu
        // around it keep their size.
        f.form->resize(f.form->size() + reference);
        QTRY_COMPARE_WITH_TIMEOUT(f.form->ClientArea->size(), reference * 2, UiFixture::Deadline);
        QCOMPARE(f.form->GroupBox1->pos(),
                 Form::centredPanelPosition({355, 251}, {353, 297}, reference * 2, reference));
        // Panels are moved but never scaled; their controls have fixed places inside them.
        QCOMPARE(f.form->GroupBox1->size(), QSize(353, 297));
        QCOMPARE(f.form->GroupBox2->pos(),
                 Form::centredPanelPosition({295, 192}, {225, 201}, reference * 2, reference));
    }

    void resizeEmptiesThePictureAndSetsTheRequestedSize()
    {
        UiFixture f;
        QVERIFY(f.waitForFirstPicture());
        f.form->setHeight(400);
        QVERIFY(!f.form->state.PictureValid);
        QVERIFY(!f.form->Image1->hasPicture());
        QCOMPARE(f.form->state.RequestedWidth, 544);
        // The same differences as at the start: 400 - 50 = 350 here, and 300 - 6 = 294 for the
        // width below.
        QCOMPARE(f.form->state.RequestedHeight, 350);
        f.form->setWidth(300);
        QCOMPARE(f.form->state.RequestedWidth, 294);
        // Resizing only drops the picture. No new pass starts until the resize is reported as
        // finished, which WMEXITSIZEMOVE() does in a later test.
        QCOMPARE(f.form->state.passesStarted, 1u);
    }

    void escapeWithoutAPassOnlyBeepsAndHidesPanels()
    {
        UiFixture f;
        QVERIFY(f.waitForFirstPicture());
        f.form->GroupBox1->show();
        f.form->GroupBox2->show();
        // Shift is held to show that the window takes Escape with a modifier as well.
        QTest::keyClick(f.form.get(), Qt::Key_Escape, Qt::ShiftModifier);
        QCOMPARE(f.beeps, 1);
        QVERIFY(!f.form->GroupBox1->isVisible());
        QVERIFY(!f.form->GroupBox2->isVisible());
        // The key code stays stored although there was no pass to stop. The next pass has to clear
        // it at its start, or it would end at once; the checks after blau1 require a cleared code
        // and a complete picture.
        QCOMPARE(f.form->state.AbortKey, uint16_t(27));
        f.form->blau1->trigger();
        QCOMPARE(f.form->state.AbortKey, uint16_t(0));
        QCOMPARE(f.form->Image1->picture(), UiFixture::referenceImage(DefaultViewParams, 544, 500, 8));
    }

    void escapeInAnEditFieldIsNotTheWindows()
    {
        UiFixture f;
        QVERIFY(f.waitForFirstPicture());
        f.form->GroupBox1->show();
        f.form->Edit1->setFocus();
        // The key goes to the edit field, and the window must not see it: no beep, the panel stays
        // open and no abort code is stored.
        QTest::keyClick(f.form->Edit1, Qt::Key_Escape);
        QCOMPARE(f.beeps, 0);
        QVERIFY(f.form->GroupBox1->isVisible());
        QCOMPARE(f.form->state.AbortKey, uint16_t(0));
    }

    void escapeDuringAPassShowsThePartComputed()
    {
        UiFixture f;
        QVERIFY(f.waitForFirstPicture());
        // Escape arrives through the event pump once 100 columns are drawn.
        int columnsAtEscape = -1;
        f.duringPasses([&](int column) {
            if (column < 100)
                return true;
            // The column is kept in a variable and checked after the pass. QVERIFY and QCOMPARE
            // leave a function with a plain return, which a callback returning bool does not
            // allow.
            columnsAtEscape = column;
            QTest::keyClick(f.form.get(), Qt::Key_Escape);
            return false;
        });
        f.form->rot2->trigger();
        QCOMPARE(columnsAtEscape, 100);
        QCOMPARE(f.beeps, 1);
        // A pass stopped by Escape still counts as a valid picture, unlike one disturbed by a
        // resize.
        QVERIFY(f.form->state.PictureValid);
        QVERIFY(!f.form->ProgressBar1->isVisible());
        const QImage picture = f.form->Image1->picture();
        const QImage full = UiFixture::referenceImage(DefaultViewParams, 544, 500, 6);
        // Columns 0 to 99 were drawn before the key came and must match the full picture made with
        // scheme 6, the one rot2 selects.
        QCOMPARE(picture.copy(0, 0, 100, 500), full.copy(0, 0, 100, 500));
        // The other 544 - 100 = 444 columns stay white. QImage compares formats as well as pixels,
        // so this image needs the same format as the picture.
        QImage white(444, 500, QImage::Format_RGB32);
        white.fill(Qt::white);
        QCOMPARE(picture.copy(100, 0, 444, 500), white);
    }

    void closeDuringAPassWaitsForItsEnd_data()
    {
        QTest::addColumn<bool>("byMenu");
        QTest::newRow("close control") << false;
        QTest::newRow("Beenden") << true;
    }

    void closeDuringAPassWaitsForItsEnd()
    {
        QFETCH(bool, byMenu);
        UiFixture f;
        QVERIFY(f.waitForFirstPicture());
        // The close request comes at column 50, Escape at column 100.
        bool visibleAfterClose = false;
        f.duringPasses([&](int column) {
            if (column == 50) {
                if (byMenu)
                    f.form->Beenden1->trigger();
                else
                    f.form->close();
                // Read inside the pass, right after the request: the window must not vanish while
                // its drawing code is still running.
                visibleAfterClose = f.form->isVisible();
            } else if (column >= 100) {
                QTest::keyClick(f.form.get(), Qt::Key_Escape);
                return false;
            }
            return true;
        });
        f.form->rot2->trigger();
        QVERIFY(visibleAfterClose);
        QVERIFY(f.form->state.PictureValid);
        // The window is still visible when trigger() returns. The close comes later from the event
        // loop, which is why the next line waits for it.
        QVERIFY(f.form->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!f.form->isVisible(), UiFixture::Deadline);
    }

    // A pass that ends in an error after a close was requested: its report is
    // answered before the window goes, though the report runs events itself.
    void closeDuringAPassThatFailsWaitsForTheReport()
    {
        UiFixture f;
        QVERIFY(f.waitForFirstPicture());
        bool visibleWhileReported = false;
        Application::setObserver(
            [&](const Application::Box& box) {
                // The box is recorded here by hand, because the checks below read f.boxes.
                f.boxes << box;
                // Runs the event loop while the report is open. A close that waited only for the
                // event loop, and not for the report, would hide the window now.
                QTest::qWait(50);
                visibleWhileReported = f.form->isVisible();
            },
            nullptr);
        // The square of the real part overflows from column 60 on.
        const Extended dx = 1.832e2464L;
        f.form->state.RequestedParams = {0, dx * 544, -1, 1, 255, 255};
        f.duringPasses([&](int column) {
            if (column < 50)
                return true;
            f.form->close();
            return false;
        });
        f.form->rot2->trigger();
        QCOMPARE(f.boxes.size(), 1);
        QCOMPARE(f.boxes[0].text, QStringLiteral("Gleitkommaüberlauf."));
        QVERIFY(visibleWhileReported);
        QTRY_VERIFY_WITH_TIMEOUT(!f.form->isVisible(), UiFixture::Deadline);
    }

    // A window resized during a pass and back to its size before the pass ends
    // still needs the picture that the end of the resize draws.
    void resizeDuringAPassThatComesBackLeavesThePictureInvalid()
    {
        UiFixture f;
        QVERIFY(f.waitForFirstPicture());
        f.duringPasses([&](int column) {
            // The test for exactly 20 makes the window wider just once; from column 30 on the old
            // width is put back.
            if (column == 20)
                f.form->setWidth(600);
            if (column < 30)
                return true;
            f.form->setWidth(550);
            return false;
        });
        f.form->rot2->trigger();
        QCOMPARE(f.form->Width(), 550);
        // The width is 550 again, so comparing sizes at the end of the pass would find nothing
        // changed. The resize itself has to be remembered.
        QVERIFY(!f.form->state.PictureValid);
        const uint64_t passes = f.form->state.passesStarted;
        // Called directly, as at the end of dragging the window's border. It has to start exactly
        // one pass, because the picture is still invalid.
        f.form->WMEXITSIZEMOVE();
        QCOMPARE(f.form->state.passesStarted, passes + 1);
        QVERIFY(f.form->state.PictureValid);
    }

    void failedPassDuringAPassLeavesNoBar()
    {
        UiFixture f;
        QVERIFY(f.waitForFirstPicture());
        const QImage before = f.form->Image1->picture();
        // At column 50 a command asks for a picture of width 0, which fails at its start.
        f.duringPasses([&](int column) {
            if (column < 50)
                return true;
            // The inner command runs while the outer pass is waiting in its event pump, so two
            // passes are nested here.
            f.form->state.RequestedWidth = 0;
            f.form->rot1->trigger();
            return false;
        });
        f.form->rot2->trigger();
        // Only the inner pass reports an error; the outer one ends without a box of its own.
        QCOMPARE(f.boxes.size(), 1);
        QCOMPARE(f.boxes[0].text, QStringLiteral("Gleitkommadivision durch Null."));
        QVERIFY(!f.form->ProgressBar1->isVisible());
        // Neither the failed inner pass nor the outer one replaces the picture on display.
        QCOMPARE(f.form->Image1->picture(), before);
    }

    void colourCommandRedrawsWithItsScheme()
    {
        UiFixture f;
        QVERIFY(f.waitForFirstPicture());
        f.form->GroupBox1->show();
        // Text that is no number: a colour command that read the panel's fields would fail on it
        // or overwrite it. The region and size come from the state alone.
        f.form->Edit5->setText(QStringLiteral("not read"));
        const ViewParams region{-1.5L, 0.5L, -1, 1, 100, 80};
        f.form->state.RequestedParams = region;
        f.form->state.RequestedWidth = 120;
        f.form->state.RequestedHeight = 90;
        // Pairs each command with the scheme number it must set. The numbers follow neither the
        // menu order nor the digits in the names: rot2 sets 6 and rot1 sets 7.
        const std::pair<QAction*, int32_t> commands[] = {
            {f.form->schwarzwei1, 1}, {f.form->schwarzweikontinuierlich1, 0}, {f.form->lilablau1, 2},
            {f.form->olivblau1, 3},   {f.form->trkisrot1, 4},                 {f.form->grngelb1, 5},
            {f.form->test1, 9},       {f.form->rot2, 6},                      {f.form->rotkontinuierlich1, 11},
            {f.form->rot1, 7},        {f.form->blaukontinuierlich1, 12},      {f.form->blau1, 8}};
        for (const auto& [action, scheme] : commands) {
            action->trigger();
            QCOMPARE(f.form->state.ColourScheme, scheme);
            QCOMPARE(f.form->Image1->picture(), UiFixture::referenceImage(region, 120, 90, scheme));
        }
        QVERIFY(f.form->GroupBox1->isVisible());
        QCOMPARE(f.form->Edit5->text(), QStringLiteral("not read"));
        QCOMPARE(f.form->state.RequestedWidth, 120);
        QCOMPARE(f.form->state.RequestedParams.xmin, region.xmin);
        // The pass moved the current set into the previous one.
        QCOMPARE(f.form->state.PreviousParams.xmin, region.xmin);
    }

    // While a pass runs the picture on display stays as it was, so nothing of
    // it is repainted, not even when the progress bar takes its bottom rows;
    // the bar itself is, which shows that paint events do run in the pump.
    void pictureIsNotRepaintedDuringAPass()
    {
        UiFixture f;
        QVERIFY(f.waitForFirstPicture());
        // Lets paint events left over from the start run out before counting begins.
        QTest::qWait(100);
        struct PaintCounter : QObject {
            TForm1* form = nullptr;
            int pictureDuringPass = 0;
            int barDuringPass = 0;
            int pictureAfterPass = 0;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                // Returning false in every case passes the event on, so the widgets paint as usual
                // while they are counted.
                if (event->type() != QEvent::Paint)
                    return false;
                // Read at each paint event, because the same picture widget is painted both during
                // and after the pass and the two counts must stay apart.
                const bool passRunning = form->state.passRunning;
                if (watched == form->Image1)
                    ++(passRunning ? pictureDuringPass : pictureAfterPass);
                else if (passRunning)
                    ++barDuringPass;
                return false;
            }
        } counter;
        counter.form = f.form.get();
        f.form->Image1->installEventFilter(&counter);
        f.form->ProgressBar1->installEventFilter(&counter);
        f.form->rot2->trigger();
        QCOMPARE(counter.pictureDuringPass, 0);
        // Guards the zero above: if no paint events ran during the pass at all, that check would
        // pass without proving anything.
        QVERIFY(counter.barDuringPass > 0);
        // The repaint with the new picture is only queued when the pass ends, so the event loop
        // has to run before it is counted.
        QTRY_VERIFY(counter.pictureAfterPass > 0);
        QCOMPARE(f.form->Image1->picture(), UiFixture::referenceImage(DefaultViewParams, 544, 500, 6));
    }

    void errorsOfAPassAreReported()
    {
        UiFixture f;
        QVERIFY(f.waitForFirstPicture());
        // A width of 0 makes the pass divide by zero at its start. The error must end up in a
        // message box and not leave the command as an exception.
        f.form->state.RequestedWidth = 0;
        f.form->rot1->trigger();
        QCOMPARE(f.boxes.size(), 1);
        QCOMPARE(f.boxes[0].kind, Application::BoxKind::Error);
        QCOMPARE(f.boxes[0].caption, QStringLiteral("Quendolin"));
        QCOMPARE(f.boxes[0].text, QStringLiteral("Gleitkommadivision durch Null."));
        QVERIFY(f.form->Image1->hasPicture());
        // The scheme of the failed command stays selected, although the old picture is still on
        // display.
        QCOMPARE(f.form->state.ColourScheme, 7);
    }

    void unsupportedSizeShowsTheHardwareMessage()
    {
        UiFixture f;
        QVERIFY(f.waitForFirstPicture());
        // Too wide a picture is told apart from a calculation error: it gives a plain box with its
        // own caption and text, and the picture of 544 x 500 stays.
        f.form->state.RequestedWidth = 40000;
        f.form->blau1->trigger();
        QCOMPARE(f.boxes.size(), 1);
        QCOMPARE(f.boxes[0].kind, Application::BoxKind::Plain);
        QCOMPARE(f.boxes[0].caption, QStringLiteral("Fehler"));
        QCOMPARE(f.boxes[0].text,
                 QStringLiteral("Einstellungen in dieser Größe werden von dieser Hardware nicht unterstützt!"));
        QCOMPARE(f.form->Image1->picture().size(), QSize(544, 500));
    }

    void exceptionReportAddsAFullStop_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // A full stop is added after a final letter or digit, as in "Fehler 5" to "Fehler 5.".
        // Text that already ends in a punctuation mark is left alone, and an empty message stays
        // empty instead of becoming a lone stop.
        QTest::newRow("letter") << "'x' ist kein gültiger Buchstabe" << "'x' ist kein gültiger Buchstabe.";
        QTest::newRow("digit") << "Fehler 5" << "Fehler 5.";
        QTest::newRow("exclamation") << "Nicht unterstützt!" << "Nicht unterstützt!";
        QTest::newRow("full stop") << "Schon da." << "Schon da.";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("umlaut") << "Größe" << "Größe.";
    }

    void exceptionReportAddsAFullStop()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(Application::exceptionReportText(message), shown);
    }
};

// Creates the QApplication that the widgets need and runs the private slots. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
