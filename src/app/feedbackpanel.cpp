/*
 * Turns the status bar's third panel into the cash-server commands' feedback line and an entry to
 * their history. InstallFeedbackPanel registers a SetCommandFeedback callback that writes each
 * line into the panel and paints it red when it is the newest failed history entry. The callback
 * also refreshes an open history window. A left click on the panel, caught by an event filter,
 * creates the history dialog or reuses the form's one and fills it from CommandFeedbackHistory.
 */
#include "app/feedbackpanel.h"

#include "app/mainform.h"
#include "core/messages.h"
#include "workflow/cashfeedback.h"

#include <QColor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QLabel* panelOf(TMainForm& form)
{
    return form.statusBar()->findChild<QLabel*>(QStringLiteral("StatusPanel3"));
}

void fillHistory(QListWidget& list)
{
    list.clear();
    const QList<CommandFeedbackLine> lines = CommandFeedbackHistory();
    // An empty history still shows one placeholder line instead of a blank list.
    if (lines.isEmpty())
        list.addItem(text(msg::FeedbackHistoryEmpty));
    for (const CommandFeedbackLine& l : lines) {
        auto* item = new QListWidgetItem(l.line, &list);
        item->setToolTip(l.line);
        if (l.failed)
            item->setForeground(QColor(0xb0, 0x00, 0x20));
    }
    list.scrollToBottom();
}

QDialog* historyWindow(TMainForm& form, bool create)
{
    // The dialog is found by its object name, so each form gets one that later calls reuse. With
    // create false, nothing is built.
    if (auto* d = form.findChild<QDialog*>(QStringLiteral("FeedbackHistoryForm")))
        return d;
    if (!create)
        return nullptr;
    auto* d = new QDialog(&form);
    d->setObjectName(QStringLiteral("FeedbackHistoryForm"));
    d->setWindowTitle(text(msg::FeedbackHistoryCaption));
    auto* layout = new QVBoxLayout(d);
    auto* list = new QListWidget(d);
    list->setObjectName(QStringLiteral("FeedbackHistoryLB"));
    list->setWordWrap(true);
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, d);
    // Close only hides the dialog, so it stays a child of the form and the callback can refill it
    // while it is visible.
    QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::hide);
    layout->addWidget(buttons);
    d->resize(760, 420);
    return d;
}

void showHistory(TMainForm& form)
{
    QDialog* d = historyWindow(form, true);
    fillHistory(*d->findChild<QListWidget*>(QStringLiteral("FeedbackHistoryLB")));
    d->show();
    d->raise();
    d->activateWindow();
}

// A click on the panel opens the history.
class PanelClick final : public QObject {
public:
    // Parented to the panel, so the filter is deleted with it. The form is held by QPointer, and a
    // click after the form is gone does nothing.
    PanelClick(TMainForm& form, QLabel* panel)
        : QObject(panel)
        , m_form(&form)
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton
            && m_form) {
            showHistory(*m_form);
            // The release is consumed, so the label sees no click of its own.
            return true;
        }
        return false;
    }

private:
    QPointer<TMainForm> m_form;
};

} // namespace

void InstallFeedbackPanel(TMainForm& form)
{
    QLabel* panel = panelOf(form);
    if (!panel)
        return;
    // The line takes the room left: it never squeezes the list's period and totals (the whole
    // line is its tooltip).
    panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    panel->setCursor(Qt::PointingHandCursor);
    panel->installEventFilter(new PanelClick(form, panel));
    panel->setToolTip(text(msg::FeedbackPanelHint).arg(QString()).trimmed());
    // Painted at once: the request that follows holds the window's thread until the answer.
    QPointer<TMainForm> window(&form);
    SetCommandFeedback([window](const QString& line) {
        if (!window)
            return;
        QLabel* p = panelOf(*window);
        if (!p)
            return;
        const QList<CommandFeedbackLine> history = CommandFeedbackHistory();
        // A line counts as failed only when it equals the newest history entry and that entry is
        // marked failed.
        const bool failed = !history.isEmpty() && history.last().line == line && history.last().failed;
        window->setStatusPanel(3, line);
        p->setToolTip(text(msg::FeedbackPanelHint).arg(line));
        p->setStyleSheet(failed ? QStringLiteral("QLabel { color: white; background: #b00020; padding: 0 4px; }")
                                : QString());
        if (QDialog* d = historyWindow(*window, false); d && d->isVisible())
            fillHistory(*d->findChild<QListWidget*>(QStringLiteral("FeedbackHistoryLB")));
        window->statusBar()->repaint();
    });
}

void RemoveFeedbackPanel()
{
    // Clears the callback, so later lines no longer reach this form's panel.
    SetCommandFeedback(nullptr);
}

QDialog* FeedbackHistoryWindow(TMainForm& form)
{
    return historyWindow(form, false);
}
