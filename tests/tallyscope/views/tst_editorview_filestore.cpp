/*
 * Tests EditorView::onEditorSaveAsRemote against a test server that keeps its file store in a
 * temporary folder, answering the write-permission question with each of its three buttons.
 * initTestCase starts the server once for all rows, and cleanupTestCase stops it. Each data row
 * ties a button to the expected return value and to whether the template ends up in the store, in
 * a local file, or nowhere. Before the call, the test queues the answers for the message box,
 * input dialog and file dialog through Answer. Afterwards it checks the editor's URL, its modified
 * flag, the bytes written and the templateTouched reports for the chosen branch.
 */
#include "viewstesting.h"

#include "cvdbserver.h"
#include "editorview.h"
#include "testserverprocess.h"

#include "cv_init.h"
#include "verndal_random.h"

#include <QtTest>

using namespace CVReportView;

namespace {

// Upper bound in milliseconds for each qWaitFor poll, both for the server becoming ready and for
// the asynchronous templateTouched report.
const int waitMs = 30000;
const QString serverAddress = QStringLiteral("127.0.0.215");

} // namespace

// Save As of a template to a system's file store, against cvdb-testserver with a store folder
// of the test's own. The test server's log-in grants no right to write to the store, so the
// write-permission question comes every time.
class TstEditorViewFileStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void remoteSaveAs_data();
    void remoteSaveAs();

private:
    // Maps a file name to its place under the store root's Custom folder, where the upload checks
    // expect the server to have written it.
    QString storePath(const QString &name) const
    {
        return storeRoot.filePath(QStringLiteral("Custom/") + name);
    }

    // Handed to the server as its --store folder; QTemporaryDir deletes it when the test object
    // goes away.
    QTemporaryDir storeRoot;
    // Stays null if initTestCase returns before creating it, which is why cleanupTestCase checks
    // it first.
    std::unique_ptr<TestServerProcess> testServer;
};

void TstEditorViewFileStore::initTestCase()
{
    QVERIFY(storeRoot.isValid());
    // Both must succeed before the server process is started; the && means verndal_random_open is
    // not called if cv_init fails.
    QVERIFY(cv_init(0) && verndal_random_open());
    testServer.reset(new TestServerProcess(serverAddress));
    QVERIFY2(testServer->start({ QStringLiteral("--store=") + storeRoot.path() }),
             qPrintable(testServer->errorString()));
}

void TstEditorViewFileStore::cleanupTestCase()
{
    if (testServer)
        QVERIFY(testServer->stop());
}

void TstEditorViewFileStore::remoteSaveAs_data()
{
    // The answer text also names the uploaded file and goes into the template body, so each row
    // writes a file of its own and the read-back proves which row wrote it.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("uploaded");
    QTest::addColumn<bool>("savedLocally");
    QTest::newRow("Ignore") << "Ignore" << true << true << false;
    QTest::newRow("Save") << "Save" << true << false << true;
    // Cancel returns false and writes nothing, so the editor keeps its buffer URL and stays
    // modified.
    QTest::newRow("Cancel") << "Cancel" << false << false << false;
}

void TstEditorViewFileStore::remoteSaveAs()
{
    QFETCH(QString, answer);
    QFETCH(bool, result);
    QFETCH(bool, uploaded);
    QFETCH(bool, savedLocally);

    ViewsTestEnv env;
    FakeMainWindow window;
    EditorView view(&window);
    FakeEditorHost *host = window.parts.host;
    window.systems->systemConnect(serverAddress,
                                  QString::fromLatin1(TestServerProcess::defaultUser),
                                  QString::fromLatin1(TestServerProcess::defaultPassword), false);
    CVDBServer *server = window.systems->server(serverAddress);
    // Connecting completes later, so the server is polled until it reports ready or waitMs runs
    // out.
    QVERIFY(QTest::qWaitFor([server]() { return server->isReady(); }, waitMs));
    // Every row below expects the permission question, and this asserts that bit 0x400 is clear in
    // the server's permissions before the save is tried.
    QVERIFY(!(server->permissions() & 0x400));

    QPlainTextEdit *editor = host->addTab(host->newBufferUrl());
    // The non-ASCII character makes the later comparison against text.toUtf8() check that the
    // saved bytes are UTF-8.
    const QString text = QStringLiteral("<corvanetemplate>%1 ü</corvanetemplate>").arg(answer);
    editor->setPlainText(text);
    // Set so the Cancel row can check that the flag survives, and the upload row can check that it
    // was cleared.
    editor->document()->setModified(true);
    // Taken before the save so the Cancel branch can check that the editor still points at its
    // unsaved buffer.
    const TemplateUrl bufferUrl = host->editorUrl(editor);
    const QString name = answer + QStringLiteral(".rdx");
    const TemplateUrl target =
        TemplateUrl::fromServerPath(serverAddress, TemplateUrl::customDirectory(), name);
    // The fake window hands this URL back as the choice in the remote-save dialog;
    // remoteSaveSystems and remoteSaveTitle record what the view asked for.
    window.parts.remoteSaveAnswer = target;
    const QString localPath = env.path(answer + QStringLiteral("-local.rdx"));

    QList<QUrl> touched;
    QObject::connect(&view, &EditorView::templateTouched,
                     [&touched](const TemplateUrl &url) { touched << url; });
    // The message box answer is the row's button, and seen records the box. The input-dialog text
    // is queued only for the upload row, and the file-dialog path only for the local-save row.
    Answer::Box seen;
    Answer::messageBox(answer, &seen);
    if (uploaded)
        Answer::inputDialog(QStringLiteral("saved from the test"));
    if (savedLocally)
        Answer::fileDialog(localPath);
    QCOMPARE(view.onEditorSaveAsRemote(), result);

    QCOMPARE(window.parts.remoteSaveSystems, QStringList{ serverAddress });
    QCOMPARE(window.parts.remoteSaveTitle, QStringLiteral("Save template as remote"));
    QCOMPARE(seen.title, QStringLiteral("No FileServ Write Permissions"));
    QCOMPARE(seen.text,
             QStringLiteral("You do not have permission to write to the file server %1. Do you "
                            "want to ignore this and attempt a write anyway, save the file on "
                            "your local machine or abort?")
                 .arg(serverAddress));
    QCOMPARE(seen.buttons.size(), 3);
    for (const QString &button : { "Ignore", "Save", "Cancel" })
        QVERIFY2(seen.buttons.contains(button), qPrintable(button));
    // The question box is expected to be shown without a parent widget.
    QVERIFY(!seen.hasParent);

    if (uploaded) {
        QCOMPARE(host->editorUrl(editor), target);
        QCOMPARE(editor->objectName(), name);
        // templateTouched may arrive after onEditorSaveAsRemote returns, so the test waits for it
        // before comparing.
        QVERIFY(QTest::qWaitFor([&touched]() { return !touched.isEmpty(); }, waitMs));
        QCOMPARE(touched, QList<QUrl>{ target });
        QCOMPARE(ViewsTestEnv::readFile(storePath(name)), text.toUtf8());
        QVERIFY(!editor->document()->isModified());
        // The main window must also have been told of the target, and of nothing else.
        QCOMPARE(window.touched, QList<QUrl>{ target });
    } else if (savedLocally) {
        QCOMPARE(host->editorUrl(editor), TemplateUrl(QUrl::fromLocalFile(localPath)));
        QCOMPARE(ViewsTestEnv::readFile(localPath), text.toUtf8());
        // A local save leaves the store untouched and reports no template.
        QVERIFY(!QFile::exists(storePath(name)));
        QVERIFY(touched.isEmpty());
    } else {
        QCOMPARE(host->editorUrl(editor), bufferUrl);
        QVERIFY(editor->document()->isModified());
        QVERIFY(!QFile::exists(storePath(name)));
        QVERIFY(touched.isEmpty());
        QVERIFY(window.touched.isEmpty());
    }
    // Drops the connection so the next data row connects afresh.
    window.systems->disconnectAll();
}

QTEST_MAIN(TstEditorViewFileStore)
#include "tst_editorview_filestore.moc"
