#pragma once
// How the station's logic reaches the person at the screen: message boxes and questions.
// Commands take a Ui& and never include a QtWidgets header. QtUi shows real boxes;
// ScriptedUi (scriptedui.h) answers from a script in tests and records what was shown.
//
// Threading: main thread only.

#include <QList>
#include <QString>

class Ui {
public:
    enum class Icon { None, Information, Warning, Error, Question };
    enum class Button { Ok, Cancel, Yes, No, Abort, Retry, Ignore, All, YesToAll, NoToAll, Close };

    virtual ~Ui() = default;

    // The station's own checks: a box captioned "Error" with an error icon and an OK button.
    virtual void error(const QString& text) = 0;
    // An information box (OK button) with the given caption.
    virtual void information(const QString& caption, const QString& text) = 0;
    // A warning box (OK button) with the given caption.
    virtual void warning(const QString& caption, const QString& text) = 0;
    // Yes/No confirmation; true for Yes.
    virtual bool confirm(const QString& caption, const QString& text) = 0;
    // A question with the given buttons; returns the pressed one (Cancel/the last button
    // when the box is closed otherwise).
    virtual Button question(
        const QString& caption, const QString& text, Icon icon, const QList<Button>& buttons)
        = 0;
    // A question with its default button (the one Enter presses) and, when `onTop`, kept above
    // every window of the desktop (the partner applications' too). Without its own form it is the
    // plain question.
    virtual Button ask(const QString& caption, const QString& text, Icon icon, const QList<Button>& buttons,
        Button defaultButton, bool onTop)
    {
        (void)defaultButton;
        (void)onTop;
        return question(caption, text, icon, buttons);
    }
};
