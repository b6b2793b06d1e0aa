#pragma once
// The rows a report reads: a named data set of columns and rows. The engine walks the master
// data set row by row and moves it (moveTo) so that a host whose variables read "the current
// row" sees the row being printed.
//
//     TableDataSet t(QStringLiteral("ForReportsTab"), {"NAME", "SUM"});
//     t.addRow({QStringLiteral("Ivan"), 120.5});
//
// Threading: the thread that renders.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

class ReportDataSet {
public:
    virtual ~ReportDataSet() = default;
    virtual QString name() const = 0;
    virtual int rowCount() const = 0;
    virtual int fieldIndex(const QString& field) const = 0; // any case; -1 when missing
    virtual QStringList fieldNames() const = 0;
    virtual QVariant value(int row, int field) const = 0;
    // The row the host's variables see as current (report order).
    virtual void moveTo(int row) const { m_current = row; }
    int currentRow() const { return m_current; }

protected:
    mutable int m_current = -1;
};

// Rows held in memory.
class TableDataSet : public ReportDataSet {
public:
    TableDataSet(QString name, QStringList fields)
        : m_name(std::move(name))
        , m_fields(std::move(fields))
    {
    }
    void addRow(QVariantList row) { m_rows.push_back(std::move(row)); }
    QString name() const override { return m_name; }
    int rowCount() const override { return int(m_rows.size()); }
    int fieldIndex(const QString& field) const override
    {
        for (int i = 0; i < m_fields.size(); ++i)
            if (m_fields[i].compare(field, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    QStringList fieldNames() const override { return m_fields; }
    QVariant value(int row, int field) const override { return m_rows[size_t(row)].value(field); }

private:
    QString m_name;
    QStringList m_fields;
    std::vector<QVariantList> m_rows;
};
