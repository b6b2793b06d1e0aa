#pragma once
// SelectItems: the station's common choice of items from a list (restaurants for a report, for
// stopping or renewing their work). The window TFormSelectItem implements it; commands and tests
// reach it through this interface.
//
//     std::vector<SelectEntry> chosen;
//     if (choice.SelectItems(entries, title, true, false, chosen) == SelectChoose) ...
//
// Threading: main thread.

#include <QString>
#include <QVariant>

#include <vector>

// One entry of the list: its shown text and the object it carries (a restaurant code, ...).
struct SelectEntry {
    QString text;
    QVariant object;
};

inline constexpr int SelectChoose = 1; // "Choose", a double click, Enter
inline constexpr int SelectCancel = 2; // "Cancel", Escape

class ItemsChoice {
public:
    virtual ~ItemsChoice() = default;
    // `chosen` is emptied, then receives the selected entries in list order (as text the typed
    // password when `password`); returns SelectChoose or SelectCancel.
    virtual int SelectItems(const std::vector<SelectEntry>& entries, const QString& title, bool multiple,
        bool password, std::vector<SelectEntry>& chosen)
        = 0;
};
