#pragma once
// The report data module and the variables every template may read.
//
// TRepDM holds `ForReportsTab`, the data set every standard report fills with its statement and
// whose current row the report-row variables read; a client-side index may order its rows.
// ReportVariables answers the engine's value requests for both template kinds:
//     ReportVariables vars(shared, repDM, [&](qint64 id) { return shared.EmployeeName(id); });
//     QVariant v; if (vars.FR_ReportGetValue("from_date", v)) ...;   // "*.frf" templates
//     vars.frxReportGetValue("EXP_NAMEBYID", v);                      // "*.fr3" templates
// TOrderReportInfo and TOrderDetailsList keep their neutral values: nothing fills them.
//
// Threading: main thread (the data set runs on the main connection).

#include "db/dataset.h"
#include "reports/engine/reportdata.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

class Shared;

struct TOrderReportInfo {
    qint32 OrderNo = 0;
    qint32 GuestID = 0;
    qint32 AddressID = 0;
    qint32 ExpID = 0;
    qint32 Reserved = 0;
    double Discount = 0;
    QString Entry, Floor, Notes, UName, Addr, Phones, ExpName;
    QDateTime ApplyTime;
    QString Company;
    double CDiscount = 0;
    QDateTime SendTime;
    QString Subway, Car, CashType, CardType, COD, OperName, OAdvInfo;
    double MoneyRate = 0;
    QString BMoneyName, CompanyAddressUr, CompanyAddressFiz, CompanyINN, FTownName;
};

struct TOrderDetailItem {
    qint32 ItemNum = 0;
    QString ItemName;
    double ItemPrice = 0;
    double ItemCount = 0;
    bool IsModifier = false;
    QString AltName;
};
using TOrderDetailsList = std::vector<TOrderDetailItem>;

// "RepPrinters": kind 1 for a value starting with "w", else 0; the name without its first letter.
struct TRepPrinter {
    int kind = 0;
    QString name;
};
// Reads "st11", "st12", ... of the section until the first empty or missing key; "( None )" is
// skipped.
std::vector<TRepPrinter> ReadRepPrinters(const QString& settingsFile);

class TRepDM {
public:
    explicit TRepDM(fb::Connection* connection);
    Dataset ForReportsTab;
    // The client-side index: the rows in the order of the fields (nulls first); empty fields:
    // the order of the statement.
    void AddIndex(const QString& name, const QStringList& fields);
    void ClearIndex();
    const QString& IndexName() const { return m_indexName; }
    // Report row n -> row of ForReportsTab.
    int RowOf(int reportRow) const;

private:
    QString m_indexName;
    std::vector<int> m_order;
};

// ForReportsTab as the master data set of a report ("ForReportsTab"), in its index order.
class RepDataSet final : public ReportDataSet {
public:
    explicit RepDataSet(TRepDM& dm)
        : m_dm(dm)
    {
    }
    QString name() const override { return QStringLiteral("ForReportsTab"); }
    int rowCount() const override { return m_dm.ForReportsTab.isOpen() ? m_dm.ForReportsTab.rowCount() : 0; }
    int fieldIndex(const QString& field) const override { return m_dm.ForReportsTab.columnIndex(field); }
    QStringList fieldNames() const override;
    QVariant value(int row, int field) const override { return m_dm.ForReportsTab.value(m_dm.RowOf(row), field); }
    void moveTo(int row) const override;

private:
    TRepDM& m_dm;
};

class ReportVariables {
public:
    ReportVariables(const Shared& shared, TRepDM& dm, std::function<QString(qint64)> employeeName);

    // FastReport 2 kind ("*.frf") and FastReport 3 kind ("*.fr3"): true when the name is known
    // (any case) and the value was set.
    bool FR_ReportGetValue(const QString& name, QVariant& value) const;
    bool frxReportGetValue(const QString& name, QVariant& value) const;
    // By the template kind ("frf" or "fr3").
    bool GetValue(const QString& kind, const QString& name, QVariant& value) const;
    // The names answered from the current row or order item, which stay unset without one (an
    // empty period): a template prints them empty instead of failing.
    static bool IsRowName(const QString& name);
    // End test of the order-item data set: its range-end count is the item count; true (end)
    // when recNo is not below it.
    bool frxUserDataSetCheckEOF(int recNo, int* rangeEndCount = nullptr) const;

    TOrderReportInfo OrderReportInfo;
    TOrderDetailsList OrderDetailsList;
    QString RestaurantName;       // RESTAURANT: the station's restaurant, for report titles
    int UserDatasetRecNo = 0;     // record number of the order-item data set ("*.frf")
    int frxUserDataSetRecNo = 0;  // the same for "*.fr3"

    // Minute counts of "Photo of the day": a real number of minutes, or the integer 0 when the
    // difference is negative. Arguments are date-times (null counts as the zero date).
    static QVariant DayPhExpTime(const QVariant& sendTime, const QVariant& realDelivery, const QVariant& applyTime);
    static QVariant DayPhOrderTime(const QVariant& applyTime, const QVariant& realDelivery);

private:
    bool getValue(bool fr3, const QString& name, QVariant& value) const;
    bool rowValue(bool fr3, const QString& upperName, QVariant& value) const;

    const Shared& m_shared;
    TRepDM& m_dm;
    std::function<QString(qint64)> m_employeeName;
};
