/*
 * Runs the manager's login dialog. The constructor fills the user combo from the candidate list
 * and keeps each entry's record pointer in m_records at the same index. It puts the sentinel text
 * into the masked password field, and either embeds the on-screen keyboard or hides its panel. The
 * event filter on the password field removes the sentinel on focus-in, puts it back on focus-out
 * when the field is empty, and handles Enter and Escape. After exec() returns, choice() turns the
 * combo index and the field text into a LoginChoice. TfrmPassDialog::Execute builds one dialog per
 * call.
 */
#include "app/loginform.h"

#include "app/keyboard.h"
#include "core/messages.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kKeyboardHeight = 230;
// Built once from PasswordSentinel, and used both to fill the field and to test its text in
// eventFilter, so the two always agree.
const QString kSentinel = QString::fromLatin1(PasswordSentinel);
} // namespace

TfrmPass::TfrmPass(const EmployeeView& candidates, bool touchScreen, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPass"));
    setWindowTitle(QString::fromUtf8(msg::LoginCaption));
    setModal(true);

    UsersCB = new QComboBox(this);
    UsersCB->setObjectName(QStringLiteral("UsersCB"));
    UsersCB->setMinimumWidth(260);
    UPassME = new QLineEdit(this);
    UPassME->setObjectName(QStringLiteral("UPassME"));
    UPassME->setEchoMode(QLineEdit::Password);
    // Each character shows as "*".
    UPassME->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    // The dialog filters the field's events, so focus and key handling in eventFilter runs before
    // the QLineEdit sees them.
    UPassME->installEventFilter(this);

    ReceiveBtn = new QPushButton(QString::fromUtf8(msg::LoginReceive), this);
    ReceiveBtn->setObjectName(QStringLiteral("ReceiveBtn"));
    // As the default button, Receive is pressed by Enter from the other widgets too; in the
    // password field Enter is taken by eventFilter instead.
    ReceiveBtn->setDefault(true);
    CancelBtn = new QPushButton(QString::fromUtf8(msg::LoginCancel), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(ReceiveBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(new QLabel(QString::fromUtf8(msg::LoginUser), this), UsersCB);
    form->addRow(new QLabel(QString::fromUtf8(msg::LoginPassword), this), UPassME);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ReceiveBtn);
    buttons->addWidget(CancelBtn);

    KBPanel = new QWidget(this);
    KBPanel->setObjectName(QStringLiteral("KBPanel"));
    KBPanel->setFixedHeight(kKeyboardHeight);
    auto* panelLayout = new QVBoxLayout(KBPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);

    auto* main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addLayout(buttons);
    main->addWidget(KBPanel);

    // 1.-2. an empty combo with the candidates in list order, the sentinel in the field
    UsersCB->clear();
    for (const EmployeeRef& c : candidates) {
        UsersCB->addItem(c.text);
        // m_records grows in step with the combo, so combo entry i always maps to m_records[i];
        // choice() depends on that.
        m_records.push_back(c.item);
    }
    UPassME->setText(kSentinel);

    // 3. the keyboard, or no panel and a shorter window
    if (touchScreen) {
        m_keyboard = new TOnScreenKeyboard(KBPanel);
        panelLayout->addWidget(m_keyboard);
    } else {
        KBPanel->hide();
    }
    adjustSize();
    // With the keyboard panel hidden, the size hint leaves out its 230 pixels, so the fixed height
    // makes the window that much shorter; the user cannot resize it vertically.
    setFixedHeight(sizeHint().height());
}

bool TfrmPass::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == UPassME) {
        switch (e->type()) {
        case QEvent::FocusIn:
            if (UPassME->text() == kSentinel)
                UPassME->clear();
            break;
        case QEvent::FocusOut:
            if (UPassME->text().isEmpty())
                UPassME->setText(kSentinel);
            break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // click() emits clicked, which accepts the dialog; returning true keeps the key
                // away from the line edit.
                ReceiveBtn->click();
                return true;
            }
            if (key == Qt::Key_Escape) {
                // The event is consumed here, so Escape in this field only empties it and never
                // reaches the dialog's own reject handling.
                UPassME->clear();
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, e);
}

LoginChoice TfrmPass::choice() const
{
    LoginChoice c;
    const int index = UsersCB->currentIndex();
    // An index of -1 (empty combo or no selection) or one beyond m_records leaves c.employee at
    // its default.
    if (index >= 0 && index < int(m_records.size()))
        c.employee = m_records[size_t(index)];
    // If the field never got focus it still holds the sentinel, so the text goes through
    // PasswordFromField rather than being used as is.
    c.password = PasswordFromField(UPassME->text());
    return c;
}

std::optional<LoginChoice> TfrmPassDialog::Execute(const EmployeeView& candidates, bool touchScreen)
{
    // A new window for every login, destroyed when it closes.
    TfrmPass window(candidates, touchScreen, m_parent);
    // exec() runs a local event loop until accept or reject. The window is a stack object, so it
    // is destroyed only after choice() has read it.
    const int result = window.exec();
    if (result != QDialog::Accepted)
        return std::nullopt;
    return window.choice();
}
