#pragma once
// Small helpers the reference-data windows share to show a Dataset in a QTableView: a proxy that
// gives the columns their titles and can hide rows (the "DELETED=0" filter of the editors), and
// a function that shows only the listed columns, in the listed order.
//
//     auto* proxy = new TitledProxy(new DatasetModel(&ds, view), view);
//     view->setModel(proxy);
//     ShowColumns(view, proxy, { { "CLIENT_ID", "№ of the client" }, { "COUSE", "Entering reason" } });
//
// Threading: main (GUI) thread only.

#include <QColor>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

class Dataset;
class DatasetModel;
class QTableView;

// A statement and its parameters.
struct SqlCommand {
    QString sql;
    QVariantList params;
};

class TitledProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TitledProxy(DatasetModel* source, QObject* parent = nullptr);

    void setTitle(const QString& column, const QString& title) { m_titles.insert(column.toUpper(), title); }
    // Rows for which the function answers false are hidden; an empty function shows all rows.
    void setRowFilter(std::function<bool(int datasetRow)> filter);
    // A column shown as a check box (checked when the value is not 0; nothing when empty).
    void setCheckColumn(const QString& column) { m_checkColumn = column; }
    // The text colour of a row (an invalid colour: the view's own).
    void setRowColor(std::function<QColor(int datasetRow)> color) { m_color = std::move(color); }
    // Columns a person may not edit even when the model is editable.
    void setReadOnlyColumns(const QStringList& columns) { m_readOnly = columns; }
    // The alignment of a column's cells (the view's own when not set).
    void setColumnAlignment(const QString& column, Qt::Alignment alignment) { m_align.insert(column.toUpper(), alignment); }
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Dataset* dataset() const;
    // The dataset row of a view row (-1 when none).
    int datasetRow(int proxyRow) const;
    int proxyRow(int datasetRow) const;
    // The view column of a dataset column name (-1 when missing).
    int columnOf(const QString& name) const;

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QVariant data(const QModelIndex& index, int role) const override;

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

private:
    DatasetModel* m_source;
    QHash<QString, QString> m_titles;
    std::function<bool(int)> m_filter;
    std::function<QColor(int)> m_color;
    QString m_checkColumn;
    QStringList m_readOnly;
    QHash<QString, Qt::Alignment> m_align;
};

// Draws the check boxes of the proxy's check column centred in their cells (square, flat).
void CenterCheckColumn(QTableView* view, TitledProxy* proxy, const QString& column);

// Shows the listed columns (dataset column name, title) in the listed order and hides the rest.
void ShowColumns(QTableView* view, TitledProxy* proxy, const QList<QPair<QString, QString>>& columns);
// A read-only grid: whole-row single selection, no editing.
QTableView* MakeReadOnlyGrid(const QString& objectName, QWidget* parent);
// Puts the view's current index on the dataset's current row.
void ShowDatasetRow(QTableView* view, TitledProxy* proxy);
// Keeps the dataset's current row on the view's current row (the scroll reaction of the windows).
void FollowCurrentRow(QTableView* view, TitledProxy* proxy);
