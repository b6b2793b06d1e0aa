/*
 * Builds a grid of push buttons, one per caption, and turns each click into a key press and
 * release sent to the focused widget. Buttons are named "Key_" plus their caption, which is how
 * key() finds them. Shift is one-shot: pressing any other key clears it.
 */
#include "app/keyboard.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPushButton>

namespace {

const char* const kRows[] = { "1234567890", "QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM" };

// Delivers one key (press and release) to the focused widget.
void sendKey(int key, const QString& text)
{
    QWidget* target = QApplication::focusWidget();
    if (!target)
        return;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

} // namespace

TOnScreenKeyboard::TOnScreenKeyboard(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("OnScreenKeyboard"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(3);
    auto addKey = [this, grid](const QString& caption, int row, int column, int span) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QStringLiteral("Key_") + caption);
        // Without focus, the button leaves the focus on the field being typed into, which is where
        // sendKey delivers.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        b->setMinimumHeight(36);
        connect(b, &QPushButton::clicked, this, [this, caption] { press(caption); });
        grid->addWidget(b, row, column, 1, span);
    };
    int row = 0;
    for (const char* keys : kRows) {
        const QString line = QString::fromLatin1(keys);
        for (int i = 0; i < line.size(); ++i)
            addKey(line.mid(i, 1), row, i * 2 + row, 2);
        ++row;
    }
    addKey(QStringLiteral("Shift"), row, 0, 4);
    addKey(QStringLiteral("Space"), row, 4, 10);
    addKey(QStringLiteral("Backspace"), row, 14, 4);
    addKey(QStringLiteral("Enter"), row, 18, 4);
}

QPushButton* TOnScreenKeyboard::key(const QString& caption) const
{
    return findChild<QPushButton*>(QStringLiteral("Key_") + caption);
}

void TOnScreenKeyboard::setShift(bool on)
{
    m_shift = on;
    key(QStringLiteral("Shift"))->setDown(on);
}

void TOnScreenKeyboard::press(const QString& caption)
{
    if (caption == QLatin1String("Shift")) {
        setShift(!m_shift);
        return;
    }
    if (caption == QLatin1String("Space"))
        sendKey(Qt::Key_Space, QStringLiteral(" "));
    else if (caption == QLatin1String("Backspace"))
        sendKey(Qt::Key_Backspace, QString());
    else if (caption == QLatin1String("Enter"))
        sendKey(Qt::Key_Return, QStringLiteral("\r"));
    else {
        const QChar c = caption.at(0);
        const QString text = m_shift ? QString(c.toUpper()) : QString(c.toLower());
        // For example, "Q" gives Key_A + 16, which is Key_Q, with text "q", or "Q" when shifted.
        // "7" gives Key_0 + 7.
        sendKey(c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_A + (c.toUpper().unicode() - 'A'), text);
    }
    setShift(false);
}
