// SPDX-License-Identifier: MIT
#include "menu.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSet>

namespace {

// The letter after the first lone "&", or a null character.
QChar acceleratorOf(const QString& caption)
{
    // Stopping one short of the end means a trailing "&" with nothing after it names no letter.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (caption[i + 1] == u'&') {
            // Skips both halves of "&&", so the second one is not read as a marker: "A && &B"
            // gives b.
            ++i;
            continue;
        }
        // Lower case makes "&Open" and "&other" compete for the same letter.
        return caption[i + 1].toLower();
    }
    return {};
}

QString withoutAccelerator(const QString& caption)
{
    QString plain;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size() && caption[i + 1] != u'&')
            continue;
        plain += caption[i];
    }
    return plain;
}

// Separators are left out, so captions and items run in parallel and each result goes back to its
// action by index.
void applyTo(const QList<QAction*>& actions)
{
    QStringList captions;
    QList<QAction*> items;
    for (QAction* action : actions) {
        if (action->isSeparator())
            continue;
        captions << action->text();
        items << action;
    }
    const QStringList result = withAccelerators(captions);
    for (qsizetype i = 0; i < items.size(); ++i)
        items[i]->setText(result[i]);
}

} // namespace

// Returns one caption for each given, in the same order. Two passes are needed so that a letter
// picked for one item cannot take one that a later caption asks for. With "&Open", "&Other" and
// "Exit", the first keeps o, the second finds o taken and becomes "O&ther", and the third becomes
// "&Exit".
QStringList withAccelerators(const QStringList& captions)
{
    // Letters chosen by the captions themselves come first; a duplicate keeps
    // its letter only in the topmost item.
    QSet<QChar> taken;
    QList<bool> keeps;
    for (const QString& caption : captions) {
        const QChar letter = acceleratorOf(caption);
        const bool keep = !letter.isNull() && !taken.contains(letter);
        if (keep)
            taken.insert(letter);
        keeps << keep;
    }
    QStringList result;
    for (qsizetype i = 0; i < captions.size(); ++i) {
        if (keeps[i]) {
            result << captions[i];
            continue;
        }
        const QString plain = withoutAccelerator(captions[i]);
        // Stands when every letter and digit is already taken: the item then has no accelerator.
        QString chosen = plain;
        for (qsizetype k = 0; k < plain.size(); ++k) {
            const QChar c = plain[k].toLower();
            if (plain[k].isLetterOrNumber() && !taken.contains(c)) {
                taken.insert(c);
                chosen = plain.left(k) + u'&' + plain.mid(k);
                break;
            }
        }
        result << chosen;
    }
    return result;
}

// The bar and each of its menus are separate sets of letters, so the same letter may recur in
// different menus. Submenus inside those menus are not visited.
void assignAccelerators(QMenuBar* menuBar)
{
    applyTo(menuBar->actions());
    for (QAction* action : menuBar->actions())
        if (QMenu* menu = action->menu())
            applyTo(menu->actions());
}

// A menu is a window of its own and does not inherit the font of the window it belongs to. The
// font is copied as it is now, so a later change needs another call.
void useWindowFont(QMenuBar* menuBar)
{
    const QFont font = menuBar->window()->font();
    for (QAction* action : menuBar->actions())
        if (QMenu* menu = action->menu())
            menu->setFont(font);
}

void selectMenuBar(QMenuBar* menuBar)
{
    // The bar follows the Alt key itself; this gives it a tap of Alt where the
    // keyboard would deliver one.
    QWidget* target = QApplication::focusWidget();
    // Without focus in the bar's own window, the window itself receives the keys.
    if (!target || target->window() != menuBar->window())
        target = menuBar->window();
    QKeyEvent shortcutOverride(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::AltModifier);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    for (QKeyEvent* event : {&shortcutOverride, &press, &release})
        QCoreApplication::sendEvent(target, event);
}

namespace {

// Passes on keys that reach the menu bar while no menu is in use, to the widget that last had the
// focus.
class IdleKeys : public QObject {
public:
    explicit IdleKeys(QMenuBar* bar) : QObject(bar), bar_(bar)
    {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            // A null widget, as when the program loses the focus, leaves the remembered one in
            // place.
            if (now && now != bar_ && now->window() == bar_->window())
                lastFocus_ = now;
        });
        bar->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
        // With an item active or a popup open, the keys belong to the menu.
        if (watched != bar_ || !key || bar_->activeAction() || QApplication::activePopupWidget())
            return false;
        QWidget* target = lastFocus_ ? lastFocus_.data() : bar_->window();
        target->setFocus(Qt::OtherFocusReason);
        QCoreApplication::sendEvent(target, event);
        // Consumes the event, so the bar does not handle it a second time.
        return true;
    }

private:
    QMenuBar* bar_;
    // Becomes null when the widget is destroyed; the window then takes its place.
    QPointer<QWidget> lastFocus_;
};

} // namespace

void returnIdleKeysToTheWindow(QMenuBar* menuBar)
{
    // The bar is the parent and deletes the filter with itself.
    new IdleKeys(menuBar);
}
