/*
 * Runs a FileServSaveDialog against cvdb test server processes and checks what it offers, requests
 * and returns. initTestCase starts two servers, at protocols 15.1 and 14.0, each with its own
 * store seeded with the same files and its own frame log. It connects a CVDBServer to each, asks
 * for its directories and waits until it is ready. table() hands the dialog those two connections
 * plus one that never connected, and preparedDialog picks a system before prepare() and a
 * directory after it. The tests read the frame logs to count listing requests and to check the
 * directory id at the end of each request. Two tests start and stop servers of their own, one
 * without a protocol argument and one at 13.0.
 */
#include "cvdbserver.h"
#include "editortestenv.h"
#include "fileservsavedialog.h"
#include "modaldriver.h"
#include "testserverprocess.h"

#include "cv_init.h"
#include "verndal_random.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace CVReportView;

namespace {

// Upper bound in milliseconds for every wait on a server reply or on the dialog's listing.
const int waitMs = 30000;
// Filter handed to the dialog, so the expected listings hold the .rdx and .xml files and never
// notes.txt.
const QString templateFilter = QStringLiteral("Report Templates (*.rdx *.xml)");

// One started server: the address it listens on, the value passed as --protocol, its process and
// the connection to it. Members are destroyed in reverse order, so the connection goes before the
// process.
struct StoreServer {
    QString address;
    QString protocol;
    std::unique_ptr<TestServerProcess> process;
    std::unique_ptr<CVDBServer> connection;
};

// Reads column 0 of every row of the dialog's file list model, in row order, which is the order
// the expected lists below use.
QStringList shownNames(const FileServDialog &dialog)
{
    const QAbstractItemModel *model = dialog.findChild<QListView *>("m_filelistview")->model();
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->index(row, 0).data().toString();
    return names;
}

// Item texts of a combo box in index order; empty for an empty box.
QStringList comboTexts(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

} // namespace

// The save dialog against cvdb-testserver stores of protocol 15.1 and 14.0: which systems and
// directories it offers, the listings it asks for and shows, and the location it gives back.
class TstFileServDialogFileStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void offersConnectedSystemsOnly();
    void offeredDirectories_data();
    void offeredDirectories();
    void listingOfTheChosenDirectory_data();
    void listingOfTheChosenDirectory();
    void changingTheSystemRequestsOneListing();
    void refreshListsAgain();
    void selectedUrl_data();
    void selectedUrl();
    void savingOverAListedTemplate();
    void systemWithoutNamedDirectories();
    void customOfA130SystemListsBookmarks();

private:
    QString storePath(int server, const QString &directory) const;
    QHash<QString, CVDBServer *> table() const;
    // Listing requests that the server's frame log holds so far.
    QStringList listingRequests(int server) const;
    // A save dialog on the system, prepared, showing the directory when one is named.
    bool connectTo(CVDBServer &connection, const QString &address);
    std::unique_ptr<FileServSaveDialog> preparedDialog(const QString &system,
                                                       const QString &directory = QString());

    EditorTestEnv env;
    // Index 0 is the 15.1 server and index 1 the 14.0 server; the same index picks storeN and
    // framesN.log.
    StoreServer servers[2];
    std::unique_ptr<CVDBServer> disconnected;
};

// Path under the test environment, e.g. storePath(1, "Custom/a.rdx") gives
// env.path("store1/Custom/a.rdx"); the index 2 and 3 stores belong to the tests that start their
// own server.
QString TstFileServDialogFileStore::storePath(int server, const QString &directory) const
{
    return env.path(QStringLiteral("store%1/%2").arg(server).arg(directory));
}

QHash<QString, CVDBServer *> TstFileServDialogFileStore::table() const
{
    QHash<QString, CVDBServer *> systems;
    for (const StoreServer &server : servers)
        systems.insert(server.address, server.connection.get());
    systems.insert(QStringLiteral("127.0.0.176"), disconnected.get());
    return systems;
}

// Returns an empty list when the log cannot be opened, e.g. when that server was never started.
QStringList TstFileServDialogFileStore::listingRequests(int server) const
{
    QFile log(env.path(QStringLiteral("frames%1.log").arg(server)));
    if (!log.open(QIODevice::ReadOnly))
        return QStringList();
    QStringList requests;
    for (const QByteArray &line : log.readAll().split('\n')) {
        // Lines are matched after lowering their case, so the marker is found whatever case the
        // log writes it in.
        const int at = line.toLower().indexOf("frame 0x1a201 ");
        if (at >= 0)
            requests << QString::fromLatin1(line.mid(line.lastIndexOf(':') + 2)).trimmed();
    }
    return requests;
}

void TstFileServDialogFileStore::initTestCase()
{
    QVERIFY(env.isValid());
    // The remembered keys of systems (each server here has a fresh key) in a home of its own.
    QVERIFY(QDir().mkpath(env.path("home")));
    qputenv("HOME", QFile::encodeName(env.path("home")));
    // Both must succeed before any connection is made below.
    QVERIFY(cv_init(0) && verndal_random_open());
    servers[0].address = QStringLiteral("127.0.0.173");
    servers[0].protocol = QStringLiteral("15.1");
    servers[1].address = QStringLiteral("127.0.0.174");
    servers[1].protocol = QStringLiteral("14.0");
    // Seeded into both stores: Stock is not among the dialog's directories, and notes.txt is
    // outside the filter.
    const QStringList placed = { "Custom/a.rdx", "Custom/b.xml", "Custom/notes.txt",
                                 "Bookmarks/marked.rdx", "Stock/stock.rdx" };
    for (int i = 0; i < 2; ++i) {
        for (const QString &file : placed) {
            const QString path = storePath(i, file);
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QFile content(path);
            QVERIFY(content.open(QIODevice::WriteOnly));
            content.write("<corvanetemplate/>");
        }
        StoreServer &server = servers[i];
        server.process.reset(new TestServerProcess(server.address));
        const QStringList arguments = {
            "--protocol=" + server.protocol,
            "--store=" + env.path(QStringLiteral("store%1").arg(i)),
            "--frame-log=" + env.path(QStringLiteral("frames%1.log").arg(i)),
        };
        // Each server gets its own protocol, store and frame log; a failed start reports the
        // process's error text.
        QVERIFY2(server.process->start(arguments), qPrintable(server.process->errorString()));
        server.connection.reset(new CVDBServer);
        QVERIFY(connectTo(*server.connection, server.address));
        // What the template browser does when the transaction has begun.
        QVERIFY(server.connection->listDirectories() != 0);
        // Waits for the directory list and readiness, so every test starts with servers that
        // already know their directories.
        QTRY_VERIFY_WITH_TIMEOUT(!server.connection->directories().isEmpty(), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(server.connection->isReady(), waitMs);
    }
    // Created but never connected, for table().
    disconnected.reset(new CVDBServer);
}

void TstFileServDialogFileStore::cleanupTestCase()
{
    // Connections are dropped before their processes are stopped. A process is stopped only if
    // initTestCase got as far as creating it.
    disconnected.reset();
    for (StoreServer &server : servers) {
        server.connection.reset();
        if (server.process)
            QVERIFY2(server.process->stop(), qPrintable(server.process->errorString()));
    }
}

// Connects as the program does and waits until the file store takes commands.
bool TstFileServDialogFileStore::connectTo(CVDBServer &connection, const QString &address)
{
    // The spy exists before connectToServer, so a transactionBegun emitted quickly is not missed.
    QSignalSpy begun(&connection, SIGNAL(transactionBegun(QString)));
    connection.connectToServer(address, TestServerProcess::defaultUser,
                               TestServerProcess::defaultPassword, false, false);
    // False if either wait times out; the second wait gets a fresh waitMs of its own.
    return begun.wait(waitMs) && QTest::qWaitFor([&]() { return connection.isReady(); }, waitMs);
}

std::unique_ptr<FileServSaveDialog> TstFileServDialogFileStore::preparedDialog(
        const QString &system, const QString &directory)
{
    // Built on table(), so the combo also sees the unconnected entry that the dialog should leave
    // out.
    std::unique_ptr<FileServSaveDialog> dialog(new FileServSaveDialog(table()));
    dialog->setWindowTitle("Save template as remote");
    dialog->setDirectories({ "Bookmarks", "Custom" });
    dialog->setFilters(QStringList(templateFilter));
    QComboBox *systems = dialog->findChild<QComboBox *>("m_serverselector");
    // Picking the system before prepare, as a user cannot, keeps the listings to one system.
    {
        const QSignalBlocker blocker(systems);
        // findText gives -1 for an unknown system, which leaves the combo with no current item.
        systems->setCurrentIndex(systems->findText(system));
    }
    dialog->prepare();
    // Only a non-null directory is chosen. Choosing it after prepare, with signals live, is what
    // requests its listing.
    if (!directory.isNull()) {
        QComboBox *directories = dialog->findChild<QComboBox *>("m_dirselector");
        directories->setCurrentIndex(directories->findText(directory));
    }
    return dialog;
}

void TstFileServDialogFileStore::offersConnectedSystemsOnly()
{
    // Not prepared: the system list is filled by construction alone. The texts are sorted because
    // the hash gives no order.
    FileServSaveDialog dialog(table());
    QStringList systems = comboTexts(dialog.findChild<QComboBox *>("m_serverselector"));
    systems.sort();
    QCOMPARE(systems, QStringList({ servers[0].address, servers[1].address }));
}

void TstFileServDialogFileStore::offeredDirectories_data()
{
    QTest::addColumn<int>("server");
    QTest::newRow("15.1") << 0;
    QTest::newRow("14.0") << 1;
}

void TstFileServDialogFileStore::offeredDirectories()
{
    QFETCH(int, server);
    const auto dialog = preparedDialog(servers[server].address);
    const QComboBox *directories = dialog->findChild<QComboBox *>("m_dirselector");
    const CVDBServer *connection = servers[server].connection.get();
    QStringList offered = comboTexts(directories);
    offered.sort();
    // Sorted, so the check does not depend on the order the dialog adds the directories in.
    QCOMPARE(offered, QStringList({ "Bookmarks", "Custom" }));
    for (int i = 0; i < directories->count(); ++i) {
        const QString name = directories->itemText(i);
        // Each item's data must be the id TemplateUrl gives for that name at the version this
        // connection reports, so the ids are checked per server.
        QCOMPARE(int(directories->itemData(i).toUInt()),
                 TemplateUrl::serverDirectoryId(name, connection->serverMajorVersion(),
                                                connection->serverMinorVersion()));
    }
}

void TstFileServDialogFileStore::listingOfTheChosenDirectory_data()
{
    QTest::addColumn<int>("server");
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QStringList>("shown");

    // Only a.rdx and b.xml pass the filter in Custom; notes.txt does not.
    QTest::newRow("15.1, Custom") << 0 << "Custom" << QStringList({ "a.rdx", "b.xml" });
    QTest::newRow("15.1, Bookmarks") << 0 << "Bookmarks" << QStringList("marked.rdx");
    QTest::newRow("14.0, Custom") << 1 << "Custom" << QStringList({ "a.rdx", "b.xml" });
}

void TstFileServDialogFileStore::listingOfTheChosenDirectory()
{
    QFETCH(int, server);
    QFETCH(QString, directory);
    QFETCH(QStringList, shown);
    const auto dialog = preparedDialog(servers[server].address, directory);
    // Retries until the asynchronous listing arrives or waitMs passes.
    QTRY_COMPARE_WITH_TIMEOUT(shownNames(*dialog), shown, waitMs);
}

void TstFileServDialogFileStore::changingTheSystemRequestsOneListing()
{
    const auto dialog = preparedDialog(servers[0].address);
    // Waits for server 0's listing first, so its request is done before server 1's log is counted.
    QTRY_VERIFY_WITH_TIMEOUT(!shownNames(*dialog).isEmpty(), waitMs);
    const int before = listingRequests(1).size();
    QComboBox *systems = dialog->findChild<QComboBox *>("m_serverselector");
    // Unlike in preparedDialog, signals are live here, so the change itself must cause the
    // listing.
    systems->setCurrentIndex(systems->findText(servers[1].address));
    // Takes whatever directory stays chosen after the switch, and the expected names follow it:
    // Custom shows a.rdx and b.xml, Bookmarks shows marked.rdx.
    const QString directory = dialog->findChild<QComboBox *>("m_dirselector")->currentText();
    const QStringList expected =
            directory == "Custom" ? QStringList({ "a.rdx", "b.xml" }) : QStringList("marked.rdx");
    QTRY_COMPARE_WITH_TIMEOUT(shownNames(*dialog), expected, waitMs);
    // Exactly one new request reaches server 1 for the change.
    QTRY_COMPARE_WITH_TIMEOUT(listingRequests(1).size(), before + 1, waitMs);
    // The 14.0 server knows its directories by the older ids.
    const int id = TemplateUrl::serverDirectoryId(directory, 14, 0);
    // The directory id closes the request.
    const QString request = listingRequests(1).last();
    // The id is written as two lower-case hex digits with zero padding, e.g. an id of 5 gives " 00
    // 00 00 05".
    QVERIFY2(request.endsWith(QStringLiteral(" 00 00 00 %1").arg(id, 2, 16, QLatin1Char('0'))),
             qPrintable(request));
}

void TstFileServDialogFileStore::refreshListsAgain()
{
    const auto dialog = preparedDialog(servers[0].address, "Custom");
    QTRY_COMPARE_WITH_TIMEOUT(shownNames(*dialog), QStringList({ "a.rdx", "b.xml" }), waitMs);
    // Added after the first listing, so it can only appear if refresh asks the server again.
    QFile added(storePath(0, "Custom/c.rdx"));
    QVERIFY(added.open(QIODevice::WriteOnly));
    added.close();
    // Takes the dialog's first action and checks that it carries the standard Refresh shortcut
    // before triggering it.
    QAction *refresh = dialog->actions().value(0);
    QVERIFY(refresh);
    QCOMPARE(refresh->shortcut(), QKeySequence(QKeySequence::Refresh));
    refresh->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(shownNames(*dialog), QStringList({ "a.rdx", "b.xml", "c.rdx" }),
                              waitMs);
    // Removed again, so later tests on server 0's Custom still see only a.rdx and b.xml.
    QVERIFY(added.remove());
}

void TstFileServDialogFileStore::selectedUrl_data()
{
    QTest::addColumn<int>("server");
    QTest::addColumn<QString>("directory");
    QTest::newRow("15.1, Custom") << 0 << "Custom";
    QTest::newRow("15.1, Bookmarks") << 0 << "Bookmarks";
    QTest::newRow("14.0, Custom") << 1 << "Custom";
}

void TstFileServDialogFileStore::selectedUrl()
{
    QFETCH(int, server);
    QFETCH(QString, directory);
    const auto dialog = preparedDialog(servers[server].address, directory);
    // Set without waiting for a listing: the URL is built from the chosen system, directory and
    // typed name.
    dialog->findChild<QLineEdit *>("m_filename")->setText("a.rdx");
    const TemplateUrl url = dialog->selectedUrl();
    QCOMPARE(url.scheme(), QStringLiteral("fserv"));
    QCOMPARE(url.host(), servers[server].address);
    QCOMPARE(url.path(), "/" + directory + "/a.rdx");
    QString system, listedDirectory, file;
    // The URL must also split back into the same directory and file.
    QVERIFY(url.splitServerUrl(&system, &listedDirectory, &file));
    QCOMPARE(listedDirectory, directory);
    QCOMPARE(file, QStringLiteral("a.rdx"));
}

void TstFileServDialogFileStore::savingOverAListedTemplate()
{
    const auto dialog = preparedDialog(servers[0].address, "Custom");
    QTRY_COMPARE_WITH_TIMEOUT(shownNames(*dialog), QStringList({ "a.rdx", "b.xml" }), waitMs);
    // A double click on a listed template saves over it once the user confirms.
    MessageBoxAnswer answer;
    // The next message box is answered with Ok, and its text is kept for the check further down.
    answer.answerNext(QMessageBox::Ok);
    QListView *view = dialog->findChild<QListView *>("m_filelistview");
    // Waits for the dialog's window to be exposed before the mouse events are sent.
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // Row 0 holds a.rdx, per the listing compared above.
    const QPoint first = view->visualRect(view->model()->index(0, 0)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, first);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, first);
    QTRY_COMPARE_WITH_TIMEOUT(dialog->result(), int(QDialog::Accepted), waitMs);
    // The confirmation names the file in double quotes.
    QVERIFY(answer.text.contains("\"a.rdx\""));
    QCOMPARE(dialog->selectedUrl().path(), QStringLiteral("/Custom/a.rdx"));
}

void TstFileServDialogFileStore::systemWithoutNamedDirectories()
{
    const QString address = QStringLiteral("127.0.0.175");
    // Started without --protocol, with an empty store, and never asked for its directories.
    TestServerProcess process(address);
    QVERIFY2(process.start({ "--store=" + env.path("store2"),
                             "--frame-log=" + env.path("frames2.log") }),
             qPrintable(process.errorString()));
    CVDBServer connection;
    QSignalSpy errors(&connection, SIGNAL(error(QString,cvdb_api_msg_cid_t,QString)));
    QVERIFY(connectTo(connection, address));
    {
        FileServSaveDialog dialog({ { address, &connection } });
        dialog.setDirectories({ "Bookmarks", "Custom" });
        dialog.prepare();
        // The connection has no directories, so none of the dialog's names are offered.
        QCOMPARE(dialog.findChild<QComboBox *>("m_dirselector")->count(), 0);
        dialog.onRefresh();
        // Gives any request the refresh might send 200 ms to reach the frame log.
        QTest::qWait(200);
    }
    // Nothing was asked of the server, so it reported nothing.
    QVERIFY(listingRequests(2).isEmpty());
    QVERIFY(errors.isEmpty());
    connection.disconnectFromServer();
    QVERIFY2(process.stop(), qPrintable(process.errorString()));
}

// Before 13.1 a system's store has one directory of templates: Custom is listed as Bookmarks.
void TstFileServDialogFileStore::customOfA130SystemListsBookmarks()
{
    // Same address as the unconnected entry in table(), which this test does not use.
    const QString address = QStringLiteral("127.0.0.176");
    TestServerProcess process(address);
    QVERIFY2(process.start({ "--protocol=13.0", "--store=" + env.path("store3"),
                             "--frame-log=" + env.path("frames3.log") }),
             qPrintable(process.errorString()));
    // Empty files, written after the server has started.
    for (const char *file : { "Bookmarks/marked.rdx", "Custom/custom.rdx" }) {
        QVERIFY(QDir().mkpath(QFileInfo(storePath(3, file)).path()));
        QFile content(storePath(3, file));
        QVERIFY(content.open(QIODevice::WriteOnly));
    }
    CVDBServer connection;
    QSignalSpy errors(&connection, SIGNAL(error(QString,cvdb_api_msg_cid_t,QString)));
    QVERIFY(connectTo(connection, address));
    // Asks for the directories, as initTestCase does, before the dialog is built.
    QVERIFY(connection.listDirectories() != 0);
    QTRY_VERIFY_WITH_TIMEOUT(!connection.directories().isEmpty(), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(connection.isReady(), waitMs);
    {
        FileServSaveDialog dialog({ { address, &connection } });
        dialog.setDirectories({ "Bookmarks", "Custom" });
        dialog.setFilters(QStringList(templateFilter));
        dialog.prepare();
        QComboBox *directories = dialog.findChild<QComboBox *>("m_dirselector");
        const int custom = directories->findText("Custom");
        // Custom is still offered by name at 13.0.
        QVERIFY(custom >= 0);
        directories->setCurrentIndex(custom);
        // Choosing Custom shows Bookmarks' marked.rdx, not custom.rdx.
        QTRY_COMPARE_WITH_TIMEOUT(shownNames(dialog), QStringList("marked.rdx"), waitMs);
        // The last request must end with the 13.0 id of Bookmarks, not of Custom.
        const QString request = listingRequests(3).last();
        QVERIFY2(request.endsWith(QStringLiteral(" 00 00 00 %1").arg(
                         TemplateUrl::serverDirectoryId("Bookmarks", 13, 0), 2, 16,
                         QLatin1Char('0'))),
                 qPrintable(request));
    }
    QVERIFY(errors.isEmpty());
    connection.disconnectFromServer();
    QVERIFY2(process.stop(), qPrintable(process.errorString()));
}

QTEST_MAIN(TstFileServDialogFileStore)
#include "tst_fileservdialog_filestore.moc"
