#pragma once
// The windows of the output commands:
// - TfrmSendByEmail ("Choice of addressee"): the restaurant list `cbMailAddress` (editable), "Send"
//   (`OkBtn`) and "Cancel" (`CancelBtn`); "Send" is refused with a message while the address is
//   empty or incorrect. SendByEmailDialogs makes one for each choice (AddresseeDialog).
// - TLabelPreview: the composed label drawn to scale on the label printer's page, "Print" prints
//   it there (LabelPreviewViewer shows one for each label).
//
// Threading: GUI thread.

#include "reports/labels.h"
#include "reports/ordermail.h"

#include <QDialog>

class QComboBox;
class QPushButton;
class Shared;
class Ui;

class TfrmSendByEmail : public QDialog {
    Q_OBJECT
public:
    TfrmSendByEmail(const QStringList& restaurantEmails, const QString& proposed, Ui& ui, QWidget* parent = nullptr);
    // The checked address after "Send".
    QString address() const { return m_address; }

    QComboBox* cbMailAddress;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;

public slots:
    void accept() override;

private:
    QStringList m_emails;
    Ui& m_ui;
    QString m_address;
};

class SendByEmailDialogs final : public AddresseeDialog {
public:
    SendByEmailDialogs(QWidget* parent, Ui& ui)
        : m_parent(parent)
        , m_ui(ui)
    {
    }
    std::optional<QString> ChooseAddressee(const QStringList& restaurantEmails, const QString& proposed) override;

private:
    QWidget* m_parent;
    Ui& m_ui;
};

class TLabelPreview : public QDialog {
    Q_OBJECT
public:
    TLabelPreview(const TLabel& label, double widthMm, double heightMm, const Shared& shared, QWidget* parent = nullptr);
    // Prints the label on the label page of the printer (the settings' label printer, else the
    // station's printer); false when the printer did not start.
    bool printLabel();
    QString printerName;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QRectF labelRect() const;
    TLabel m_label;
    double m_width, m_height;
    const Shared& m_shared;
};

class LabelPreviewViewer final : public LabelViewer {
public:
    LabelPreviewViewer(QWidget* parent, const Shared& shared)
        : m_parent(parent)
        , m_shared(shared)
    {
    }
    void ShowLabel(const TLabel& label, double widthMm, double heightMm, const QString& printer) override;

private:
    QWidget* m_parent;
    const Shared& m_shared;
};
