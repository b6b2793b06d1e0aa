#pragma once
// A Qt table model over a Dataset: one row per dataset row, one column per dataset column
// (headers are the column names). DisplayRole shows values through the column's display
// format; EditRole gives the raw value; setData edits and posts the row. The dataset's
// signals become the model's reset / insert / remove / dataChanged notifications.
//
// Threading: the thread of the dataset (the GUI thread when a view shows it).

#include "db/dataset.h"

#include <QAbstractTableModel>
#include <QPointer>

class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DatasetModel(Dataset* dataset, QObject* parent = nullptr);

    Dataset* dataset() const { return m_ds; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The text a value shows with a display format: date-time formats as QDateTime patterns,
    // number formats like "###,###,##0.00" (grouping, decimals after the point).
    static QString formatValue(const QVariant& value, const QString& format);

private:
    QPointer<Dataset> m_ds;
    bool m_readOnly = false;
    int m_columns = 0;
};
