#include "quickconnectdialog.h"

#include "branding.h"
#include "cachedicon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStyle>

#include <algorithm>

namespace CVMainWindow {

namespace {
const char settingsGroup[] = "QuickConnect";
const char addressesKey[] = "Addresses";
const char lastAddressKey[] = "LastAddress";
} // namespace

QuickConnectDialog::QuickConnectDialog(QWidget *parent)
    : QDialog(parent),
      m_address(new QComboBox(this)),
      m_username(new QLineEdit(QStringLiteral("admin"), this)),
      m_password(new QLineEdit(this)),
      m_connectButton(nullptr),
      m_compression(new QCheckBox(tr("Use compression"), this))
{
    setWindowTitle(tr("%1 - Quick Connect").arg(CVReportView::brandWord()));

    auto *layout = new QGridLayout(this);
    m_address->setEditable(true);
    m_password->setEchoMode(QLineEdit::Password);

    auto *addressLabel = new QLabel(tr("&Address:"), this);
    addressLabel->setBuddy(m_address);
    auto *usernameLabel = new QLabel(tr("&Username:"), this);
    usernameLabel->setBuddy(m_username);
    auto *passwordLabel = new QLabel(tr("&Password:"), this);
    passwordLabel->setBuddy(m_password);
    layout->addWidget(addressLabel, 0, 0);
    layout->addWidget(m_address, 0, 1);
    layout->addWidget(usernameLabel, 1, 0);
    layout->addWidget(m_username, 1, 1);
    layout->addWidget(passwordLabel, 2, 0);
    layout->addWidget(m_password, 2, 1);
    layout->addWidget(m_compression, 3, 0, 1, -1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    m_connectButton = new QPushButton(tr("C&onnect"), buttons);
    buttons->addButton(m_connectButton, QDialogButtonBox::AcceptRole);
    layout->addWidget(buttons, 4, 0, 1, -1);

    connect(m_address, SIGNAL(editTextChanged(QString)), this, SLOT(updateButtons()));
    connect(m_username, SIGNAL(textChanged(QString)), this, SLOT(updateButtons()));
    connect(m_password, SIGNAL(textChanged(QString)), this, SLOT(updateButtons()));
    connect(buttons, SIGNAL(rejected()), this, SLOT(reject()));
    connect(m_connectButton, SIGNAL(clicked()), this, SLOT(accept()));

    if (style()->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons, nullptr, this))
        m_connectButton->setIcon(cachedIcon(QStringLiteral("server_connection.png")));

    updateButtons();
    setFixedSize(350, sizeHint().height());
    loadAddresses();
}

void QuickConnectDialog::loadAddresses()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(settingsGroup));
    QStringList addresses = settings.value(QLatin1String(addressesKey)).toStringList();
    const QString last = settings.value(QLatin1String(lastAddressKey)).toString();
    settings.endGroup();

    std::sort(addresses.begin(), addresses.end());
    m_address->addItems(addresses);
    // findText is case-insensitive by default; the remembered address must match exactly.
    m_address->setCurrentIndex(m_address->findText(last, Qt::MatchExactly | Qt::MatchCaseSensitive));
    if (m_address->currentIndex() < 0)
        m_address->setEditText(QString());
    if (m_address->lineEdit())
        m_address->lineEdit()->selectAll();
}

void QuickConnectDialog::setAddress(const QString &text)
{
    m_address->setEditText(text);
}

void QuickConnectDialog::setUsername(const QString &text)
{
    m_username->setText(text);
}

void QuickConnectDialog::setPassword(const QString &text)
{
    m_password->setText(text);
}

void QuickConnectDialog::setUseCompression(bool on)
{
    m_compression->setChecked(on);
}

QString QuickConnectDialog::address() const
{
    return m_address->currentText();
}

QString QuickConnectDialog::username() const
{
    return m_username->text();
}

QString QuickConnectDialog::password() const
{
    return m_password->text();
}

bool QuickConnectDialog::useCompression() const
{
    return m_compression->isChecked();
}

void QuickConnectDialog::updateButtons()
{
    m_connectButton->setEnabled(!address().isEmpty() && !username().isEmpty()
                                && !password().isEmpty());
}

void QuickConnectDialog::accept()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(settingsGroup));
    QStringList addresses = settings.value(QLatin1String(addressesKey)).toStringList();
    const QString text = address();
    if (!addresses.contains(text, Qt::CaseSensitive))
        addresses.append(text);
    settings.setValue(QLatin1String(addressesKey), addresses);
    settings.setValue(QLatin1String(lastAddressKey), text);
    settings.endGroup();
    QDialog::accept();
}

} // namespace CVMainWindow
