// SPDX-License-Identifier: MIT
#include "Unit1.h"

#include "application.h"
#include "menu.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>

// Builds the main window and turns its menu, button, mouse and key events into handler calls that
// change the shared state and start render passes. Quendolin1Click gives that state and a Host to
// runRenderPass, and the pass reaches back to the window only through the Host. Because the Host
// lets a pass process messages, handlers can run while a pass is still on the stack. So a close is
// put off while state.passRunning is set, and Escape just leaves its code in state.AbortKey.
TForm1* Form1 = nullptr;

namespace {

constexpr int StoredLeft = 201;
constexpr int StoredTop = 122;
constexpr int StoredWidth = 550;
constexpr int StoredHeight = 550;

uint16_t virtualKeyCode(int qtKey)
{
    // Qt's codes for Escape, Return and Enter do not fit in 16 bits, so they are mapped by hand.
    // Printable ASCII passes unchanged (A stays 65) and other keys give 0: a plain cast would turn
    // F1, 0x01000030, into 0x30, the digit 0.
    switch (qtKey) {
    case Qt::Key_Escape: return 27;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    default: return qtKey >= 0x20 && qtKey <= 0x7E ? static_cast<uint16_t>(qtKey) : 0;
    }
}

} // namespace

PictureSize WindowPictureSize(int32_t outerWidth, int32_t outerHeight)
{
    // An outer size of 550 by 550 gives a picture of 544 by 500, in the unit of the arguments.
    return {outerWidth - 6, outerHeight - 50};
}

// The window as the render pass sees it.
class TForm1::Host : public RenderHost {
public:
    explicit Host(TForm1& form) : form_(form) {}

    // Events handled here run inside the pass, so a menu click can start a nested pass and a close
    // request can arrive before this one has ended.
    void processMessages() override { Application::ProcessMessages(); }
    void showMessage(const std::string& text, const std::string& caption) override
    {
        Application::MessageBox(QString::fromStdString(text), QString::fromStdString(caption));
    }
    // Worked out anew at each call, so a pass that asks again sees a resize made meanwhile.
    int32_t windowPictureWidth() override { return form_.windowPictureSize().width; }
    int32_t windowPictureHeight() override { return form_.windowPictureSize().height; }
    void progressConfigure(int32_t maximum) override
    {
        ProgressBar* bar = form_.ProgressBar1;
        bar->setMinimum(0);
        bar->setMaximum(maximum);
        // With a minimum of 0 and steps of 1, a maximum of 200 takes 200 calls of progressStep
        // from empty to full.
        bar->setStep(1);
        bar->move(0, bar->y());
        bar->setDockedAtBottom(true);
        form_.layoutClient();
    }
    void progressShow() override
    {
        form_.ProgressBar1->setVisible(true);
        form_.layoutClient();
    }
    void progressStep() override { form_.ProgressBar1->stepIt(); }
    void progressHide() override
    {
        form_.ProgressBar1->setVisible(false);
        form_.layoutClient();
    }
    void assignPicture(const Bitmap& picture) override { form_.Image1->setPicture(picture); }

private:
    TForm1& form_;
};

// The Host is made before setupUi has created the controls, which works because its constructor
// only stores the reference.
TForm1::TForm1(QWidget* parent) : Form(parent), host_(new Host(*this))
{
    setupUi(this);
    // A task bar that lists its windows by name shows the program's title, not the caption.
    setWindowIconText(QString::fromUtf8(Application::Title));

    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    ClientArea->setAutoFillBackground(true);
    // A sans-serif with the metrics of the classic desktop fonts, at the size
    // (10 pixels, 7.5 points) at which every caption fits the size its control
    // was laid out with.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("Sans Serif")});
    font.setPixelSize(10);
    font.setStyleHint(QFont::SansSerif);
    setFont(font);
    // Child widgets inherit the white palette set on the window, so the panels and the progress
    // bar are given the application's own again.
    const QPalette panelPalette = QApplication::palette();
    for (QWidget* panel : {static_cast<QWidget*>(GroupBox1), static_cast<QWidget*>(GroupBox2)})
        panel->setPalette(panelPalette);
    ProgressBar1->setPalette(panelPalette);
    // Lets the window itself hold the keyboard focus, which hidePanel needs when it calls
    // setFocus().
    setFocusPolicy(Qt::StrongFocus);

    assignAccelerators(MainMenu1);
    returnIdleKeysToTheWindow(MainMenu1);
    useWindowFont(MainMenu1);
    // Once the menu bar has its font, and so its height.
    setStoredBounds(StoredLeft, StoredTop, StoredWidth, StoredHeight);
    setClient(ClientArea, Image1, ProgressBar1, {GroupBox1, GroupBox2});
    connectHandlers();

    // The timer can fire only once the event loop runs, so the first pass starts after the
    // constructor has returned.
    Timer1 = new QTimer(this);
    Timer1->setInterval(1);
    connect(Timer1, &QTimer::timeout, this, [this] { Application::dispatch([this] { Timer1Timer(Timer1); }); });
    Timer1->start();
}

TForm1::~TForm1()
{
    // The Host is no QObject and has no parent to delete it.
    delete host_;
}

void TForm1::connectHandlers()
{
    // The inner lambda refers to the outer one's captures, so dispatch has to call it before it
    // returns. The action is passed on as the handler's sender.
    const auto on = [this](QAction* action, void (TForm1::*handler)(QObject*)) {
        connect(action, &QAction::triggered, this,
                [this, action, handler] { Application::dispatch([&] { (this->*handler)(action); }); });
    };
    on(Beenden1, &TForm1::Beenden1Click);
    on(Speichern1, &TForm1::Speichern1Click);
    on(Setzen1, &TForm1::Setzen1Click);
    on(ganzesBild1, &TForm1::AllesAuswhlen1Click);
    on(klQuendolin1, &TForm1::klQuendolin1Click);
    on(maxQuendolin1, &TForm1::maxQuendolin1Click);
    on(letztesBild1, &TForm1::letztesBild1Click);
    on(schwarzwei1, &TForm1::schwarzwei1Click);
    on(schwarzweikontinuierlich1, &TForm1::schwarzweikontinuierlich1Click);
    on(lilablau1, &TForm1::lilablau1Click);
    on(olivblau1, &TForm1::olivblau1Click);
    on(trkisrot1, &TForm1::trkisrot1Click);
    on(grngelb1, &TForm1::grngelb1Click);
    on(test1, &TForm1::lilagrn1Click);
    on(rot2, &TForm1::rot2Click);
    on(rotkontinuierlich1, &TForm1::rotkontinuierlich1Click);
    on(rot1, &TForm1::rot1Click);
    on(blaukontinuierlich1, &TForm1::blaukontinuierlich1Click);
    on(blau1, &TForm1::blau1Click);
    on(Information1, &TForm1::Information1Click);
    on(Hilfe1, &TForm1::Hilfe1Click);

    const auto onClick = [this](QAbstractButton* button, void (TForm1::*handler)(QObject*)) {
        connect(button, &QAbstractButton::clicked, this,
                [this, button, handler] { Application::dispatch([&] { (this->*handler)(button); }); });
    };
    onClick(Button1, &TForm1::Button1Click);
    onClick(Button2, &TForm1::Button2Click);
    onClick(Button3, &TForm1::Button3Click);
    onClick(CheckBox2, &TForm1::CheckBox2Click);

    connect(Image1, &ImageControl::mouseDown, this, [this](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
        Application::dispatch([&] { ImageMouseDown(Image1, b, m, x, y); });
    });
    connect(Image1, &ImageControl::mouseMove, this, [this](Qt::KeyboardModifiers m, int x, int y) {
        Application::dispatch([&] { ImageMouseMove(Image1, m, x, y); });
    });
    connect(Image1, &ImageControl::mouseUp, this, [this](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
        Application::dispatch([&] { ImageMouseUp(Image1, b, m, x, y); });
    });
}

void TForm1::Quendolin1Click(QObject*)
{
    // A close requested during the pass is carried out once the outermost
    // pass has ended, however it ends.
    struct CloseRequestedMeanwhile {
        TForm1& form;
        ~CloseRequestedMeanwhile()
        {
            // An inner pass that ends while an outer one still runs leaves the request to the
            // outer one. The call is queued so that the window closes only after this stack has
            // unwound.
            if (form.closeRequested_ && !form.state.passRunning)
                QMetaObject::invokeMethod(&form, [f = &form] { f->closeWhenIdle(); }, Qt::QueuedConnection);
        }
    } closeAfterwards{*this};
    runRenderPass(state, *host_);
}

void TForm1::closeWhenIdle()
{
    // A queued close can find that another pass has begun; the request is then noted again and
    // that pass's end retries it.
    if (state.passRunning) {
        closeRequested_ = true;
        return;
    }
    closeRequested_ = false;
    // The report of an error that ended the pass is answered before the window goes.
    Application::whenNoReportIsOpen([this] { close(); });
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // Also catches a close() that was held back by an open report and comes when a new pass is
    // running.
    if (state.passRunning) {
        closeWhenIdle();
        event->ignore();
        return;
    }
    Form::closeEvent(event);
}

void TForm1::setPosition(QObject*)
{
    state.setPosition(CheckBox2->isChecked());
}

void TForm1::FormResize()
{
    noteWindowResize(state);
    Image1->clearPicture();
    // Only the wanted size is stored here; Quendolin1Click is not called.
    requestWindowPictureSize();
}

PictureSize TForm1::windowPictureSize() const
{
    const PictureSize area = WindowPictureSize(Width(), Height());
    // The borders are subtracted before the conversion to device pixels, so they are converted
    // along with the rest.
    return {devicePixels(area.width), devicePixels(area.height)};
}

void TForm1::requestWindowPictureSize()
{
    const PictureSize size = windowPictureSize();
    state.RequestedWidth = size.width;
    state.RequestedHeight = size.height;
}

void TForm1::Timer1Timer(QObject*)
{
    // Stopped before the pass, since the pass may process messages and the 1 ms timer would
    // otherwise fire again inside it.
    Timer1->stop();
    Quendolin1Click(Timer1);
}

void TForm1::FormKeyDown(QObject*, uint16_t& Key, Qt::KeyboardModifiers)
{
    if (Key != EscapeKeyCode)
        return;
    Application::beep();
    hidePanel(GroupBox1);
    hidePanel(GroupBox2);
    state.AbortKey = Key;
}

bool TForm1::windowHasFocus() const
{
    const QWidget* focus = QApplication::focusWidget();
    // True also when no widget has the focus; only a focus on a control inside one of the two
    // panels makes it false.
    return focus == nullptr || focus == this || !(GroupBox1->isAncestorOf(focus) || GroupBox2->isAncestorOf(focus));
}

void TForm1::clickDefaultButton()
{
    // GroupBox1 wins if both panels are visible, and with neither visible nothing happens. click()
    // emits clicked, so the handler runs through connectHandlers' route.
    if (GroupBox1->isVisible())
        Button1->click();
    else if (GroupBox2->isVisible())
        Button3->click();
}

void TForm1::keyPressEvent(QKeyEvent* event)
{
    // Enter on the numeric keypad carries KeypadModifier, which must not count as a modifier here.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && plain) {
        // Plain Enter ends here even with no panel open, so FormKeyDown gets code 13 only together
        // with a modifier such as Shift.
        clickDefaultButton();
        return;
    }
    // F10 reaches the menu from wherever the focus is, as Alt does.
    if (event->key() == Qt::Key_F10 && plain) {
        selectMenuBar(MainMenu1);
        return;
    }
    if (!windowHasFocus()) {
        Form::keyPressEvent(event);
        return;
    }
    uint16_t key = virtualKeyCode(event->key());
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // FormKeyDown takes the key by reference but can change only this local copy; the base class
    // still gets the original event.
    Application::dispatch([&] { FormKeyDown(this, key, modifiers); });
    Form::keyPressEvent(event);
}

void TForm1::hidePanel(QWidget* panel)
{
    // Must be read before hiding, because Qt takes the focus away from a widget that is hidden.
    const bool heldFocus = panel->isAncestorOf(QApplication::focusWidget());
    panel->setVisible(false);
    if (heldFocus)
        setFocus();
}

void TForm1::selectColourScheme(int32_t scheme)
{
    // Stored before the pass starts, because runRenderPass gets the scheme only through state.
    state.ColourScheme = scheme;
    Quendolin1Click(this);
}

// The scheme numbers do not follow the order of the handlers, and none of these selects 10. The
// menu action test1 leads to lilagrn1Click, scheme 9.
void TForm1::schwarzwei1Click(QObject*) { selectColourScheme(1); }
void TForm1::schwarzweikontinuierlich1Click(QObject*) { selectColourScheme(0); }
void TForm1::lilablau1Click(QObject*) { selectColourScheme(2); }
void TForm1::olivblau1Click(QObject*) { selectColourScheme(3); }
void TForm1::trkisrot1Click(QObject*) { selectColourScheme(4); }
void TForm1::grngelb1Click(QObject*) { selectColourScheme(5); }
void TForm1::lilagrn1Click(QObject*) { selectColourScheme(9); }
void TForm1::rot2Click(QObject*) { selectColourScheme(6); }
void TForm1::rotkontinuierlich1Click(QObject*) { selectColourScheme(11); }
void TForm1::rot1Click(QObject*) { selectColourScheme(7); }
void TForm1::blaukontinuierlich1Click(QObject*) { selectColourScheme(12); }
void TForm1::blau1Click(QObject*) { selectColourScheme(8); }
