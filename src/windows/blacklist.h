#pragma once
// The black list ("Black book"): TFormBlackList shows the entries with the client's phones,
// addresses and orders, searches them (by client number, name, order number, phone, address)
// and marks entries, phones and addresses deleted; TFormBLSearch asks for the search text.
//
//     TFormBlackList form(station, &searchDialog, parent);   // null dialog: TFormBLSearch
//     form.exec();    // BL_OK commits the main transaction, BL_CANCEL rolls it back
//
// Every search text and every key goes to the database as a statement parameter: what a person
// types never changes what the statement does.
//
// Threading: main (GUI) thread only.

#include "db/dataset.h"
#include "windows/datasetview.h"

#include <QDialog>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

class QAction;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;
class TDM;
class TitledProxy;
struct Station;

// The answer of the search dialog: the text and, for the search by parameters, the chosen item
// (0 client number, 1 names, 2 order number; -1 none).
struct BLSearchAnswer {
    QString text;
    int item = -1;
};

// The search dialog as the window sees it (kind 0 parameters, 1 phone, 2 address).
class BlackListSearchDialog {
public:
    virtual ~BlackListSearchDialog() = default;
    virtual std::optional<BLSearchAnswer> AskBlackListSearch(int kind) = 0;
};

// The entries' statement: the base statement alone (empty text or no item), or with the line
// of the chosen search; a text of blanks only searches for "^". The name (last, first, middle,
// a missing part left out) is searched without regard to letter case, the text found at the
// start of any of its words; a phone by its digits, found anywhere in the stored number
// whatever stands between them.
SqlCommand BlackListSearchSql(int kind, int item, const QString& text);
// The one-line statement the window opens with.
QString BlackListStartSql();
// "str. Main" "h. 5" ... joined without separators (empty parts left out).
QString BlackListAddressText(const QString& street, const QString& house, const QString& building, const QString& flat);
// UPDATE table SET DELETED=1 WHERE keyField=? with the key (a decimal comma made a point), run
// with the retrying execution on the data module's query; nothing when the key is empty.
// table and keyField are the window's own constants, never typed text.
bool MarkDeleted(TDM& dm, const QString& table, const QString& keyField, QString keyValue);

class TFormBLSearch : public QDialog, public BlackListSearchDialog {
    Q_OBJECT
public:
    explicit TFormBLSearch(QWidget* parent = nullptr);
    // Shows the dialog modally for one search.
    std::optional<BLSearchAnswer> AskBlackListSearch(int kind) override;
    // Prepares the dialog for a kind without showing it (the first step of the ask).
    void Prepare(int kind);

    QLineEdit* EditSearch = nullptr;
    QComboBox* CBParamSearch = nullptr;
    QPushButton* BitBtnOK = nullptr;
    QPushButton* BitBtnCancel = nullptr;
};

class TFormBlackList : public QDialog {
    Q_OBJECT
public:
    TFormBlackList(Station& station, BlackListSearchDialog* search = nullptr, QWidget* parent = nullptr);
    ~TFormBlackList() override;

    // The searches, as the three search buttons run them after asking.
    void SearchByParameters(int item, const QString& text);
    void SearchByPhone(const QString& text);
    void SearchByAddress(const QString& text);
    // The three deletions, on the current rows.
    void DeleteEntry();
    void DeletePhone();
    void DeleteAddress();

    Dataset CDSBlackList;
    Dataset cdsBL_Phones;
    Dataset cdsBL_Addresses;
    Dataset cdsBL_Orders;

    QTableView* GridBL = nullptr;
    QTableView* GridPhones = nullptr;
    QTableView* GridAddress = nullptr;
    QTableView* GridOrders = nullptr;
    QAction* ActionDelBL = nullptr;
    QAction* ActionSearchBL = nullptr;
    QAction* ActionDelPH = nullptr;
    QAction* ASearchPhones = nullptr;
    QAction* ActionDelAddress = nullptr;
    QAction* ActionSearchAddress = nullptr;
    QPushButton* BL_OK = nullptr;
    QPushButton* BL_CANCEL = nullptr;

    void done(int result) override;

private:
    void guarded(const std::function<void()>& command);
    void openDetails();
    void deleteCurrent(Dataset& ds, const QString& table, const QString& keyField);
    void runSearch(const SqlCommand& cmd);
    void ask(int kind);

    Station& m_station;
    BlackListSearchDialog* m_search;
    TitledProxy* m_blProxy = nullptr;
    TitledProxy* m_phonesProxy = nullptr;
    TitledProxy* m_addrProxy = nullptr;
    TitledProxy* m_ordersProxy = nullptr;
};
