#ifndef CVMAINWINDOW_QUICKCONNECTDIALOG_H
#define CVMAINWINDOW_QUICKCONNECTDIALOG_H

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace CVMainWindow {

// Asks for the address, user name and password of a system to connect to without the tree of
// systems. It offers the addresses confirmed before ("QuickConnect/Addresses", sorted, the
// last one used preselected), records the confirmed address, and connects to nothing itself:
// the caller reads the values back after an accepted run.
class QuickConnectDialog : public QDialog
{
    Q_OBJECT

public:
    explicit QuickConnectDialog(QWidget *parent = nullptr);

    void setAddress(const QString &text);
    void setUsername(const QString &text);
    void setPassword(const QString &text);
    void setUseCompression(bool on);
    QString address() const;
    QString username() const;
    QString password() const;
    bool useCompression() const;

    QPushButton *connectButton() const { return m_connectButton; }
    QComboBox *addressBox() const { return m_address; }

public slots:
    void accept() override;
    // Connect is enabled exactly when address, user name and password are all filled in.
    void updateButtons();

private:
    void loadAddresses();

    QComboBox *m_address;
    QLineEdit *m_username;
    QLineEdit *m_password;
    QPushButton *m_connectButton;
    QCheckBox *m_compression;
};

} // namespace CVMainWindow

#endif
