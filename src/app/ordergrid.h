#pragma once
// The order grid of the main window (`cxMainG`, view `cxFirstDBTV`, over `OrdersDS`, the order
// dataset): a group-by box above the view (drop a header there, or use the header's menu
// "Group by this column" / "Ungroup"), the view with sorting, moving and resizing of columns,
// hiding columns only while hiding is allowed (the "Allow to delete column" button), the status
// as image and name, the row styles, "No data for pointed period" when empty, incremental
// search on "№ of the order", 40-pixel rows in touch mode, and the footer "Orders:" / "Total:".
// The layout (columns, order, widths, hidden, sorting, grouping) is stored in an INI file.
//
// Threading: GUI thread.

#include "app/ordergridmodel.h"

#include <QElapsedTimer>

#include <functional>
#include <QTreeView>
#include <QWidget>

class QFontMetrics;
class QHBoxLayout;

// The default width of a grid column: its usual widest value, or its caption on two lines.
int DefaultColumnWidth(int column, const QFontMetrics& fm);
class QLabel;

class TOrderGridView : public QTreeView {
    Q_OBJECT
public:
    using QTreeView::QTreeView;
    void keyboardSearch(const QString& search) override;
    // The second line under "No data for pointed period": why the list is empty.
    void setEmptyReason(const QString& reason);
    QString emptyReason() const { return m_emptyReason; }

signals:
    // Right click, the Menu key or Enter on an order row (global position for the menu).
    void rowMenuRequested(const QModelIndex& index, const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QString m_emptyReason;
    QString m_search;
    QElapsedTimer m_typing;
};

class TOrderGrid : public QWidget {
    Q_OBJECT
public:
    explicit TOrderGrid(const Shared& shared, QWidget* parent = nullptr);

    OrderGridModel* model() const { return m_model; }
    // The order list the grid shows (set by the wiring).
    void setOrderList(class TOrderList* list) { m_list = list; }
    class TOrderList* orderList() const { return m_list; }
    TOrderGridView* view() const { return m_view; }

    // Binds the view to the order dataset (the data source `OrdersDS`).
    void setDataset(Dataset* ds);
    // Row styles "SS_1".."SS_9" and "SSD_1".."SSD_9" from the status table, and the status images.
    void CreateStyles();
    QStringList styleNames() const { return m_styles.keys(); }
    std::pair<QColor, QColor> style(const QString& name) const { return m_styles.value(name); }
    void setTouchRows(bool touch);
    int rowHeight() const;

    void setAllowHiding(bool allow) { m_allowHiding = allow; }
    bool allowHiding() const { return m_allowHiding; }
    void groupBy(const QString& field); // adds a grouping level
    void ungroup(const QString& field); // empty: all
    bool setColumnHidden(const QString& field, bool hidden); // false when hiding is not allowed

    // "Active work": only the orders waiting, in production, kitchen ready, sent or delivered
    // (not deleted), by the promised time ("Predicted delivery time"); switching it on focuses
    // the first waiting order. While it is on, a focused order the view does not show moves to
    // the first shown one. The layout file keeps it (and the sorting of the whole list).
    void setActiveWork(bool on);
    bool activeWork() const { return m_activeWork; }
signals:
    // A layout read from a file switched "Active work" on or off (the command's check follows).
    void activeWorkRestored(bool on);

public:
    // The first waiting order among the shown rows, else the first shown order; focused.
    void focusFirstWaiting();

    // False (error tells why) when the file could not be written.
    bool StoreLayout(const QString& file, QString* error = nullptr) const;
    bool RestoreLayout(const QString& file);

    // The footer's text under a column ("Orders: n", "Total: x" or empty).
    QString footerText(int column) const;
    // Called when the focused dataset row changes through the view, and when the focus moves to
    // or from a group or footer row.
    std::function<void()> onFocusChanged;
    // Whether the view's focus is on an order row (not on a group header or a group footer).
    bool focusOnOrder() const;

    // The platform colour encoding -> QColor (system colours through the palette).
    static QColor PlatformColor(qint32 value, bool background);
    static QIcon StatusImage(int status);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void afterRebuild();
    void syncFromDataset();
    void headerMenu(const QPoint& pos);
    void refreshGroupBox();
    void spanGroups(const QModelIndex& parent);
    bool shownActive(int datasetRow) const;

    const Shared& m_shared;
    class TOrderList* m_list = nullptr;
    OrderGridModel* m_model;
    TOrderGridView* m_view = nullptr;
    QWidget* m_groupBox;
    QHBoxLayout* m_groupLayout;
    QWidget* m_footer = nullptr;
    QHash<QString, std::pair<QColor, QColor>> m_styles;
    bool m_allowHiding = false;
    bool m_touch = false;
    bool m_syncing = false;
    int m_dragSection = -1;
    int m_dragVisual = -1; // where the dragged column stood when the mouse was pressed
    bool m_activeWork = false;
    int m_listSortColumn = -1; // the whole list's sorting while "Active work" is on
    Qt::SortOrder m_listSortOrder = Qt::AscendingOrder;
};
