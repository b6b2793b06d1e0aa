#pragma once
// The order grid's model: a tree over the order dataset with the grid's 27 columns (captions,
// formats, alignment), sorting, grouping by any columns (group rows with their counts, a group
// footer row repeating the sums under each group), the status as image and name, and the row
// colours of the styles "SS_n" / "SSD_n". The grand footer ("Orders:" / "Total:") comes from
// totalCount() and totalSum().
//
// Indexes: a data row's internal pointer is its group node (the root when ungrouped); the
// tree is rebuilt once per dataset reset (O(n log n) with a sort, O(n) without).
//
// Threading: the GUI thread (the thread of the dataset).

#include "core/shared.h"
#include "db/dataset.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QIcon>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

struct OrderGridColumn {
    const char* field;
    const char* caption;
    bool hidden;
    Qt::Alignment align;
    bool sum; // footer sum "Total:"
};

class OrderGridModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Kind { DataRow, GroupRow, FooterRow };
    enum Role { KindRole = Qt::UserRole + 1, DatasetRowRole, StyleRole, RawRole, NewRole };

    static const std::vector<OrderGridColumn>& Columns();
    static int columnOf(const QString& field); // -1 when not a grid column

    OrderGridModel(const Shared& shared, QObject* parent = nullptr);
    ~OrderGridModel() override;

    void setDataset(Dataset* ds);
    Dataset* dataset() const { return m_ds; }

    // Row styles: name -> background and text colour; status images 1..7.
    void setStyles(QHash<QString, std::pair<QColor, QColor>> styles) { m_styles = std::move(styles); }
    void setStatusImages(std::vector<QIcon> images) { m_images = std::move(images); }
    // Whether the alarm flash timer runs, and now (for the overdue test).
    void setAlarmState(std::function<bool()> running, std::function<QDateTime()> now)
    {
        m_alarmRunning = std::move(running);
        m_now = std::move(now);
    }
    QString rowStyle(int datasetRow) const;
    // The "new" mark of an order row (its number cell in the new colour, NewRole true).
    void setNewRowTest(std::function<bool(int datasetRow)> isNew) { m_isNew = std::move(isNew); }
    static QColor NewRowColor() { return QColor(0xFF, 0xD5, 0x4F); }

    // Only the dataset rows the test keeps are shown (empty: all); the model is rebuilt.
    void setRowFilter(std::function<bool(int datasetRow)> keep);
    bool filtered() const { return bool(m_keep); }

    // Grouping by grid columns (fields), outermost first.
    void setGrouping(const QStringList& fields);
    const QStringList& grouping() const { return m_grouping; }
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    int datasetRow(const QModelIndex& index) const; // -1 for group and footer rows
    QModelIndex indexOfDatasetRow(int row, int column = 0) const;
    Kind kind(const QModelIndex& index) const;
    int totalCount() const;
    double totalSum(int column) const;
    QString cellText(int datasetRow, int column) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    void rebuilt();

private:
    struct Node;
    void rebuild();
    void resetWith(const std::function<void()>& change);
    Node* nodeOf(const QModelIndex& index) const; // the group node a group index stands for
    int childCount(const Node* n) const;
    QVariant raw(int datasetRow, int column) const;

    const Shared& m_shared;
    QPointer<Dataset> m_ds;
    std::unique_ptr<Node> m_root;
    std::vector<std::pair<Node*, int>> m_pos; // dataset row -> (node, row in node)
    std::vector<int> m_dsCol; // grid column -> dataset column (-1 missing)
    int m_status = -1, m_deleted = -1, m_getOrder = -1, m_calcSendExp = -1, m_promised = -1, m_expected = -1;
    QStringList m_grouping;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QHash<QString, std::pair<QColor, QColor>> m_styles;
    std::vector<QIcon> m_images;
    std::function<bool()> m_alarmRunning;
    std::function<QDateTime()> m_now;
    std::function<bool(int)> m_isNew;
    std::function<bool(int)> m_keep;
    bool m_resetting = false;
};
