#pragma once
// The small general-purpose windows:
// - TFormSelectItem: the item selection dialog (SelectItems). The list ItemsList shows one entry
//   per item; the bottom bar holds "Choose" (OkBtn), "Multi choice (Ctrl)" (MultiSelectBtn, a
//   check button that switches the list to its own multiple selection, where plain clicks extend
//   the selection) and "Cancel" (CancelBtn); the bar dxPassBar with the masked PassEdit is shown
//   only when a password is asked for. Created for one use.
// - TFormProgGif: the progress window, a borderless window kept on top with a small animation
//   the station draws itself (RxGIFAnim) and the text Label1, shown at once, before the long
//   work starts (ShowProgress), and freed when hidden (HideProgress).
// - SelectItemsWindow and ProgGifWindow: the same windows behind the interfaces of the commands
//   (ItemsChoice) and of the reports (ItemsSelector, ProgressWindow).
//
//     SelectItemsWindow choice(mainWindow);
//     std::vector<SelectEntry> chosen;
//     if (choice.SelectItems(entries, title, true, false, chosen) == SelectChoose) ...
//
// Threading: main thread.

#include "core/selectitems.h"
#include "reports/reportdialogs.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QTimer;
class QToolBar;
class QToolButton;

class TFormSelectItem final : public QDialog {
    Q_OBJECT
public:
    explicit TFormSelectItem(QWidget* parent = nullptr);

    // Steps 1 to 3 of SelectItems: caption, entries, "Multi choice (Ctrl)" enabled only when
    // several may be chosen, the password bar only when asked for.
    void setup(const std::vector<SelectEntry>& entries, const QString& title, bool multiple, bool password);
    // The selected entries in list order, as text the password when one was asked for.
    std::vector<SelectEntry> chosen() const;
    // Whether the list is in its multiple-selection mode.
    bool multiSelecting() const;

    QListWidget* ItemsList = nullptr;
    QToolBar* dxBarBottom = nullptr;
    QToolButton* OkBtn = nullptr;
    QToolButton* MultiSelectBtn = nullptr;
    QToolButton* CancelBtn = nullptr;
    QToolBar* dxPassBar = nullptr;
    QLineEdit* PassEdit = nullptr;

    void reject() override; // Escape and "Cancel": result 2

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setMultiSelect(bool on);

    std::vector<SelectEntry> m_entries;
    bool m_password = false;
};

// The animation of the progress window: a ring of dots turning, drawn by the station.
class TProgressAnimation final : public QWidget {
    Q_OBJECT
public:
    explicit TProgressAnimation(QWidget* parent = nullptr);
    QSize sizeHint() const override { return { 48, 48 }; }
    int frame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* m_timer = nullptr;
    int m_frame = 0;
};

class TFormProgGif final : public QWidget {
    Q_OBJECT
public:
    explicit TFormProgGif(QWidget* owner = nullptr);

    TProgressAnimation* RxGIFAnim = nullptr;
    QLabel* Label1 = nullptr;
};

class SelectItemsWindow final : public ItemsChoice, public ItemsSelector {
public:
    explicit SelectItemsWindow(QWidget* parent)
        : m_parent(parent)
    {
    }
    int SelectItems(const std::vector<SelectEntry>& entries, const QString& title, bool multiple, bool password,
        std::vector<SelectEntry>& chosen) override;
    // The reports' form of the choice: ids in and out, nothing when cancelled.
    std::optional<QList<qint64>> SelectItems(
        const QString& title, const std::vector<ChoiceItem>& items, bool multiple) override;

private:
    QWidget* m_parent;
};

class ProgGifWindow final : public ProgressWindow {
public:
    explicit ProgGifWindow(QWidget* owner)
        : m_owner(owner)
    {
    }
    ~ProgGifWindow() override;
    void ShowProgress(const QString& text) override;
    void HideProgress() override;
    TFormProgGif* window() const { return m_window; }

private:
    QWidget* m_owner;
    QPointer<TFormProgGif> m_window;
};
