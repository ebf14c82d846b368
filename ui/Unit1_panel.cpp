// SPDX-License-Identifier: MIT
// The parameter panel: picture size, depth, escape limit and region.
#include "Unit1.h"

#include "exceptions.h"
#include "fp_environment.h"
#include "numbers.h"

#include <QLocale>

namespace {

// The user's decimal separator; QLocale() is the system's unless a test pins another.
std::string decimalSeparator()
{
    return QLocale().decimalPoint().toStdString();
}

// The cursor goes to the start, so that a text longer than the field shows its
// sign and leading digits rather than its tail.
void showText(QLineEdit* edit, const std::string& text)
{
    edit->setText(QString::fromStdString(text));
    edit->setCursorPosition(0);
}

void showInt(QLineEdit* edit, int32_t value)
{
    showText(edit, Numbers::intToText(value));
}

// The conversions round as the current rounding mode says, and the region
// values are the engine's, so they run in its floating-point environment.
void showReal(QLineEdit* edit, Extended value, const std::string& separator)
{
    std::string text;
    {
        const FpEnvironmentScope environment;
        text = Numbers::realToText(value, separator);
    }
    showText(edit, text);
}

int32_t readInt(const QLineEdit* edit)
{
    return Numbers::textToInt(edit->text().toStdString());
}

Extended readReal(const QLineEdit* edit, const std::string& separator)
{
    const std::string text = edit->text().toStdString();
    const FpEnvironmentScope environment;
    return Numbers::textToReal(text, separator);
}

// A depth below 1 would let a point that never escapes run through the whole
// 32-bit range of the step counter.
int32_t readDepth(const QLineEdit* edit)
{
    const int32_t depth = readInt(edit);
    if (depth < 1)
        throw EConvertError("'" + edit->text().toStdString() + "' ist keine gültige Rechentiefe (mindestens 1)");
    return depth;
}

} // namespace

void TForm1::Setzen1Click(QObject*)
{
    const std::string separator = decimalSeparator();
    const ViewParams& current = state.CurrentParams;
    showInt(Edit1, state.RequestedWidth);
    showInt(Edit2, state.RequestedHeight);
    showInt(Edit3, current.IterationDepth);
    showInt(Edit4, current.EscapeLimit);
    showReal(Edit5, current.xmin, separator);
    showReal(Edit6, current.xmax, separator);
    showReal(Edit7, current.ymin, separator);
    showReal(Edit8, current.ymax, separator);
    GroupBox1->setVisible(true);
}

void TForm1::Button1Click(QObject* Sender)
{
    // Each field is stored as soon as it is read, so a bad one keeps those before it.
    const std::string separator = decimalSeparator();
    ViewParams& requested = state.RequestedParams;
    state.RequestedWidth = readInt(Edit1);
    state.RequestedHeight = readInt(Edit2);
    requested.IterationDepth = readDepth(Edit3);
    requested.EscapeLimit = readInt(Edit4);
    requested.xmin = readReal(Edit5, separator);
    requested.xmax = readReal(Edit6, separator);
    requested.ymin = readReal(Edit7, separator);
    requested.ymax = readReal(Edit8, separator);
    hidePanel(GroupBox1);
    Quendolin1Click(Sender);
}

void TForm1::Button2Click(QObject* Sender)
{
    hidePanel(GroupBox1);
    requestWindowPictureSize();
    setPosition(Sender);
    Setzen1Click(Sender);
}

void TForm1::CheckBox2Click(QObject* Sender)
{
    AllesAuswhlen1Click(Sender);
    hidePanel(GroupBox1);
}
