#pragma once
// TOnScreenKeyboard: the touch-screen keyboard the login window places in its KBPanel. Its keys
// never take the focus; a key press is delivered as a key event (press and release) to the
// widget that has the focus, so it types into whatever field the user touched last. Keys: the
// digits, the Latin letters, Shift (one-shot upper case), Space, Backspace and Enter.
//
// Threading: main thread (a widget).

#include <QWidget>

class QPushButton;

class TOnScreenKeyboard : public QWidget {
    Q_OBJECT
public:
    explicit TOnScreenKeyboard(QWidget* parent = nullptr);

    // The key button with that caption ("A", "7", "Shift", "Space", "Backspace", "Enter").
    QPushButton* key(const QString& caption) const;
    bool shifted() const { return m_shift; }

private:
    void press(const QString& caption);
    void setShift(bool on);

    bool m_shift = false;
};
