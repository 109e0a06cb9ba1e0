/*
 * Checks the quick-connect dialog against the settings it reads and writes. Before every test the
 * "QuickConnect" group is removed; a test may seed it through store, builds a dialog, drives it
 * through its setters and buttons, then reads back both the widgets and the settings. The rows fix
 * when Connect is enabled, how remembered addresses are ordered and which one is preselected, and
 * what accepting or rejecting leaves behind. initTestCase requires a valid environment before any
 * row runs.
 */
#include "apptestenv.h"
#include "quickconnectdialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

using namespace CVMainWindow;

// The quick-connect dialog: its fields, the Connect rule, and the remembered addresses.
class TstQuickConnectDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void freshDialog();
    void connectNeedsAllThree_data();
    void connectNeedsAllThree();
    void rememberedAddresses_data();
    void rememberedAddresses();
    void acceptRecords_data();
    void acceptRecords();
    void setAddressWins();
    void rejectStoresNothing();

private:
    // Its validity is checked once in initTestCase, before the first dialog is built.
    AppTestEnv env;
};

namespace {
// Writes both keys the dialog reads when it is constructed, so it must run before the dialog is
// built. An empty last still writes the key, as an empty string.
void store(const QStringList &addresses, const QString &last)
{
    QSettings settings;
    settings.setValue("QuickConnect/Addresses", addresses);
    settings.setValue("QuickConnect/LastAddress", last);
}

// When the key is absent this yields an empty list, since an invalid QVariant converts to an empty
// QStringList.
QStringList storedAddresses()
{
    return QSettings().value("QuickConnect/Addresses").toStringList();
}

// Reads the combo's items in display order, so comparisons check the order the dialog put them in,
// not the order they were stored in.
QStringList offered(const QuickConnectDialog &dialog)
{
    QStringList items;
    for (int i = 0; i < dialog.addressBox()->count(); ++i)
        items << dialog.addressBox()->itemText(i);
    return items;
}
} // namespace

void TstQuickConnectDialog::initTestCase()
{
    QVERIFY(env.isValid());
}

void TstQuickConnectDialog::init()
{
    // Removing the group drops both child keys, so one test's saved addresses never seed the next
    // test's dialog.
    QSettings().remove("QuickConnect");
}

// With no settings the dialog offers no remembered addresses, prefills only the user name and so
// starts with Connect disabled.
void TstQuickConnectDialog::freshDialog()
{
    QuickConnectDialog dialog;
    QCOMPARE(dialog.windowTitle(), QString("Corvane - Quick Connect"));
    QCOMPARE(dialog.addressBox()->count(), 0);
    QCOMPARE(dialog.address(), QString());
    QCOMPARE(dialog.username(), QString("admin"));
    QCOMPARE(dialog.password(), QString());
    QVERIFY(!dialog.useCompression());
    QVERIFY(!dialog.connectButton()->isEnabled());
    QCOMPARE(dialog.width(), 350);
}

// Each false row empties exactly one field, so any single missing field is enough to disable
// Connect.
void TstQuickConnectDialog::connectNeedsAllThree_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("all three") << "10.0.0.1" << "admin" << "x" << true;
    QTest::newRow("no address") << "" << "admin" << "x" << false;
    QTest::newRow("no user") << "10.0.0.1" << "" << "x" << false;
    QTest::newRow("no password") << "10.0.0.1" << "admin" << "" << false;
}

void TstQuickConnectDialog::connectNeedsAllThree()
{
    QFETCH(QString, address);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, enabled);
    QuickConnectDialog dialog;
    dialog.setAddress(address);
    dialog.setUsername(user);
    dialog.setPassword(password);
    // Read straight after the setters, with no event loop turn, so the button state must follow
    // each setter at once.
    QCOMPARE(dialog.connectButton()->isEnabled(), enabled);
}

// In the first row the stored order b, A, a is shown as A, a, b, and the exact match "a" is
// preselected. The other two rows show that a last address not in the list, or one that differs
// only in case, leaves the field empty.
void TstQuickConnectDialog::rememberedAddresses_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("address");
    QTest::newRow("b, A, a") << QStringList{ "b", "A", "a" } << "a"
                             << QStringList{ "A", "a", "b" } << "a";
    QTest::newRow("last not remembered") << QStringList{ "b", "c" } << "z"
                                         << QStringList{ "b", "c" } << "";
    QTest::newRow("last in other case") << QStringList{ "host" } << "HOST"
                                        << QStringList{ "host" } << "";
}

void TstQuickConnectDialog::rememberedAddresses()
{
    QFETCH(QStringList, stored);
    QFETCH(QString, last);
    QFETCH(QStringList, shown);
    QFETCH(QString, address);
    store(stored, last);
    QuickConnectDialog dialog;
    QCOMPARE(offered(dialog), shown);
    QCOMPARE(dialog.address(), address);
    // The dialog sorts only what it shows; the stored list keeps its original order.
    QCOMPARE(storedAddresses(), stored);
}

// A new address is appended at the end rather than sorted in; a known one is not added twice; a
// case-only difference counts as new; surrounding blanks are kept, not trimmed.
void TstQuickConnectDialog::acceptRecords_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("new address") << QStringList{ "b", "a" } << "c" << QStringList{ "b", "a", "c" };
    QTest::newRow("known address") << QStringList{ "b", "a" } << "a" << QStringList{ "b", "a" };
    QTest::newRow("other case") << QStringList{ "host" } << "HOST"
                                << QStringList{ "host", "HOST" };
    QTest::newRow("blanks kept") << QStringList() << " 10.0.0.1 " << QStringList{ " 10.0.0.1 " };
}

void TstQuickConnectDialog::acceptRecords()
{
    QFETCH(QStringList, stored);
    QFETCH(QString, typed);
    QFETCH(QStringList, after);
    // LastAddress starts empty, so the final comparison shows the accept wrote the typed value.
    store(stored, QString());
    QuickConnectDialog dialog;
    dialog.setAddress(typed);
    // The user name keeps its "admin" default, so the password is the only field still needed to
    // enable Connect.
    dialog.setPassword("secret");
    // Clicking the button, not calling accept, also shows Connect is wired to accept the dialog.
    dialog.connectButton()->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(storedAddresses(), after);
    QCOMPARE(QSettings().value("QuickConnect/LastAddress").toString(), typed);
    // Neither the user name nor the password is stored.
    QSettings settings;
    settings.beginGroup("QuickConnect");
    // Exactly two keys remain in the group: Addresses and LastAddress.
    QCOMPARE(settings.childKeys().size(), 2);
}

// The dialog first preselects "one" from LastAddress; setAddress replaces it, and accept stores
// the replacement, not the preselection.
void TstQuickConnectDialog::setAddressWins()
{
    store({ "one", "two" }, "one");
    QuickConnectDialog dialog;
    QCOMPARE(dialog.address(), QString("one"));
    dialog.setAddress("three");
    QCOMPARE(dialog.address(), QString("three"));
    dialog.setPassword("x");
    dialog.accept();
    QCOMPARE(QSettings().value("QuickConnect/LastAddress").toString(), QString("three"));
}

// init removed the group, so the absence of both keys shows reject wrote nothing, even with every
// field filled.
void TstQuickConnectDialog::rejectStoresNothing()
{
    QuickConnectDialog dialog;
    dialog.setAddress("10.1.1.1");
    dialog.setPassword("x");
    dialog.reject();
    QVERIFY(!QSettings().contains("QuickConnect/Addresses"));
    QVERIFY(!QSettings().contains("QuickConnect/LastAddress"));
}

QTEST_MAIN(TstQuickConnectDialog)
#include "tst_quickconnectdialog.moc"
