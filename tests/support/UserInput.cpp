/*
 * Carries text between UTF-16 and code page 936 bytes, puts it into widgets by key and
 * input-method events, and reads back cursor and highlight pixels. The byte forms of typeInto both
 * decode and end in the QString one.
 */
#include "UserInput.h"

#include "codepage/cp936.h"

#include <QApplication>
#include <QCursor>
#include <QInputMethodEvent>
#include <QTest>

#include <string>

AnsiString bytes(std::u16string_view text) { return codepage::encode(text); }

QString shown(const AnsiString& text)
{
    const std::u16string units = codepage::decode(text);
    return QString(reinterpret_cast<const QChar*>(units.data()), static_cast<qsizetype>(units.size()));
}

void typeInto(QWidget* widget, const QString& text)
{
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(widget, Qt::Key_Delete);
    if (text.isEmpty())
        return;
    QInputMethodEvent typed;
    typed.setCommitString(text);
    // sendEvent delivers to exactly the widget it is given, so a widget that hands its focus on
    // needs the commit sent to its proxy.
    QApplication::sendEvent(widget->focusProxy() ? widget->focusProxy() : widget, &typed);
}

void typeInto(QWidget* widget, const AnsiString& text) { typeInto(widget, shown(text)); }

void typeInto(QWidget* widget, const char* text) { typeInto(widget, AnsiString(text)); }

AnsiString tooSlowTogetherText()
{
    // A segment is 8 runs of 21 a's and a space, then "X ": 8 * 22 + 2 = 178 bytes, 7120 in all.
    // With no b present, the pattern matches at each X.
    AnsiString segments;
    for (int i = 0; i < 40; ++i) {
        for (int j = 0; j < 8; ++j)
            segments += AnsiString(21, 'a') + " ";
        segments += "X ";
    }
    return segments;
}

bool busyCursorShown()
{
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

int selectionPixels(QAbstractScrollArea& pane)
{
    const QImage image = pane.viewport()->grab().toImage();
    const QColor selection = QApplication::palette(&pane).color(QPalette::Active, QPalette::Highlight);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == selection;
    return count;
}
