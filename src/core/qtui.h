#pragma once
// The Ui shown to a person: QMessageBox boxes, parented to the active window.
//
// Threading: main thread only.

#include "core/ui.h"

class QWidget;

class QtUi final : public Ui {
public:
    explicit QtUi(QWidget* parent = nullptr)
        : m_parent(parent)
    {
    }
    void setParent(QWidget* parent) { m_parent = parent; }

    void error(const QString& text) override;
    void information(const QString& caption, const QString& text) override;
    void warning(const QString& caption, const QString& text) override;
    bool confirm(const QString& caption, const QString& text) override;
    Button question(
        const QString& caption, const QString& text, Icon icon, const QList<Button>& buttons) override;
    Button ask(const QString& caption, const QString& text, Icon icon, const QList<Button>& buttons,
        Button defaultButton, bool onTop) override;

private:
    QWidget* m_parent;
};
