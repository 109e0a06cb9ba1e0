/*
 * Qt Test cases that drive MainWidget through its public methods, slots and signals, and check the
 * tabs, the log and the shared message model. init() builds a fresh MessageModel and a MainWidget
 * that holds a pointer to it, and cleanup() destroys them in the reverse order. EditorTestEnv
 * resets settings, gives a scratch path and captures log output. newLogLines() is called to drain
 * earlier lines so that the next call returns only what the step under test logged. The tab widget
 * is never exposed directly and is reached as the host's EditorTabWidget child.
 */
#include "editorpanel.h"
#include "editortabwidget.h"
#include "editortestenv.h"
#include "mainwidget.h"
#include "messagemodel.h"
#include "messagewidget.h"
#include "templateeditor.h"

#include <QLineEdit>
#include <QProcess>
#include <QTextBlock>
#include <QtTest>

using namespace CVReportView;

namespace {

// Builds the URL the host gives an unsaved document: scheme "buffer" with the name as path, which
// prints as buffer:Unnamed-0.rdx in the log lines checked below.
TemplateUrl bufferUrl(const QString &name)
{
    TemplateUrl url;
    url.setScheme(QStringLiteral("buffer"));
    url.setPath(name);
    return url;
}

// A file URL used as a second open document; its file name "traffic.rdx" is the tab text expected
// for it.
const TemplateUrl localUrl(QUrl::fromLocalFile(QStringLiteral("/templates/traffic.rdx")));

} // namespace

// The editor host: tabs keyed by document URL, buffer names, titles that follow each editor,
// schema validation with its result in the messages panel, and jumps to a message's place.
class TstMainWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void newBufferUrls();
    void newTab();
    void sameUrlTwice();
    void titleFollowsModification();
    void modificationOfAnUnknownUrl();
    void urlChange();
    void modifiedDocuments();
    void removal();
    void removalOfWidgetsThatAreNoTabs();
    void editorPanel();
    void validation_data();
    void validation();
    void validationClearsTheLineMark();
    void validationWithoutSchema();
    void messageActivation();
    void reloadSettings();

private:
    // Returns null if the host has no EditorTabWidget child, so every test that calls it relies on
    // the host creating one.
    QTabWidget *tabs() const { return host->findChild<EditorTabWidget *>(); }

    EditorTestEnv env;
    std::unique_ptr<MessageModel> messages;
    std::unique_ptr<MainWidget> host;
};

void TstMainWidget::initTestCase()
{
    QVERIFY(env.isValid());
}

void TstMainWidget::init()
{
    // Settings are cleared before the host is built, so each test sees default editor settings
    // such as visible line numbers.
    env.clearSettings();
    messages.reset(new MessageModel(nullptr));
    host.reset(new MainWidget(messages.get()));
    // Drains the lines logged while the host was being constructed.
    env.newLogLines();
}

void TstMainWidget::cleanup()
{
    // The host goes first because it keeps a pointer to the model for its whole life.
    host.reset();
    messages.reset();
}

void TstMainWidget::newBufferUrls()
{
    QCOMPARE(host->newBufferUrl(), bufferUrl("Unnamed-0.rdx"));
    // Opens Unnamed-0, Unnamed-1 and Unnamed-2, asking for each name right before adding it.
    for (int i = 0; i < 3; ++i)
        QVERIFY(host->addTab(host->newBufferUrl()));
    QVERIFY(host->removeTab(bufferUrl("Unnamed-1.rdx")));
    // Two open: the count comes first, whatever numbers are free below it.
    QCOMPARE(host->newBufferUrl(), bufferUrl("Unnamed-3.rdx"));
    QVERIFY(host->addTab(bufferUrl("Unnamed-3.rdx")));
    // With three tabs open the count gives 3, but Unnamed-3 is taken, so the next free number
    // above the count, 4, is returned.
    QCOMPARE(host->newBufferUrl(), bufferUrl("Unnamed-4.rdx"));
}

void TstMainWidget::newTab()
{
    // The string-based SIGNAL form records each documentsChanged emission; the first argument of
    // each record is the list of open URLs.
    QSignalSpy documents(host.get(), SIGNAL(documentsChanged(QList<QUrl>)));
    QList<QPair<TemplateUrl, TemplateUrl>> urlChanges;
    connect(host.get(), &MainWidget::templateUrlChanged,
            [&urlChanges](const TemplateUrl &from, const TemplateUrl &to) {
                urlChanges.append({ from, to });
            });
    TemplateEditor *editor = host->addTab(host->newBufferUrl());
    QVERIFY(editor);
    QCOMPARE(editor->templateUrl(), bufferUrl("Unnamed-0.rdx"));
    QCOMPARE(editor->objectName(), QStringLiteral("Unnamed-0.rdx"));
    QCOMPARE(tabs()->tabText(0), QStringLiteral("Unnamed-0.rdx"));
    QCOMPARE(tabs()->tabToolTip(0), QStringLiteral("Unnamed-0.rdx"));
    // Adding one tab emits the document list exactly once.
    QCOMPARE(documents.size(), 1);
    QCOMPARE(documents.first().first().value<QList<QUrl>>(),
             QList<QUrl>({ bufferUrl("Unnamed-0.rdx") }));
    // The announcement from the editor's empty URL reaches listeners once.
    QCOMPARE(urlChanges.size(), 1);
    QCOMPARE(host->editorForUrl(bufferUrl("Unnamed-0.rdx")), editor);
    QCOMPARE(host->indexOfUrl(bufferUrl("Unnamed-0.rdx")), 0);
    QCOMPARE(host->editorAt(0), editor);
    // editorAt returns null for indexes past either end instead of asserting.
    QVERIFY(!host->editorAt(1));
    QVERIFY(!host->editorAt(-1));
    // Only the prefix up to "(0x" is compared because the object's address follows it and differs
    // on each run.
    QVERIFY(env.newLogLines().last().contains(
            "Debug New editor created with URL buffer:Unnamed-0.rdx and index 0, object: "
            "Unnamed-0.rdx (0x"));

    TemplateEditor *second = host->addTab(localUrl);
    QCOMPARE(host->indexOfUrl(localUrl), 1);
    QCOMPARE(tabs()->tabToolTip(1), localUrl.displayName());
    QVERIFY(host->showEditor(localUrl));
    QCOMPARE(host->currentEditor(), second);
    QCOMPARE(host->currentTab(), 1);
    // showEditor returns false for a URL with no tab and leaves the current tab where it was.
    QVERIFY(!host->showEditor(bufferUrl("Unnamed-7.rdx")));
    QCOMPARE(host->currentTab(), 1);
    host->setCurrentTab(0);
    QCOMPARE(host->currentEditor(), editor);
}

void TstMainWidget::sameUrlTwice()
{
    QVERIFY(host->addTab(localUrl));
    env.newLogLines();
    // A second tab for the same URL is refused with null, and exactly one error line is logged.
    QVERIFY(!host->addTab(localUrl));
    QCOMPARE(tabs()->count(), 1);
    const QStringList lines = env.newLogLines();
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().endsWith(
            "Error An editor with URL " + localUrl.toString() + " already exists."));
}

void TstMainWidget::titleFollowsModification()
{
    TemplateEditor *editor = host->addTab(host->newBufferUrl());
    // Typing sets the document's modified flag, which the host shows as a trailing "*" in the tab
    // text.
    editor->insertPlainText("x");
    QCOMPARE(tabs()->tabText(0), QStringLiteral("Unnamed-0.rdx*"));
    editor->document()->setModified(false);
    QCOMPARE(tabs()->tabText(0), QStringLiteral("Unnamed-0.rdx"));
}

void TstMainWidget::modificationOfAnUnknownUrl()
{
    host->addTab(localUrl);
    // A modification report for a URL the host does not hold leaves every existing title
    // unchanged.
    host->onEditorModificationChanged(bufferUrl("Unnamed-0.rdx"), true);
    QCOMPARE(tabs()->tabText(0), QStringLiteral("traffic.rdx"));
}

void TstMainWidget::urlChange()
{
    TemplateEditor *editor = host->addTab(host->newBufferUrl());
    host->addTab(localUrl);
    QSignalSpy documents(host.get(), SIGNAL(documentsChanged(QList<QUrl>)));
    QList<QPair<TemplateUrl, TemplateUrl>> urlChanges;
    connect(host.get(), &MainWidget::templateUrlChanged,
            [&urlChanges](const TemplateUrl &from, const TemplateUrl &to) {
                urlChanges.append({ from, to });
            });
    TemplateUrl saved(QUrl::fromLocalFile("/templates/saved.rdx"));
    saved.setUserName("ignored");
    editor->setTemplateUrl(saved);
    // Once from the host's own handler, once relayed from the editor.
    QCOMPARE(urlChanges.size(), 2);
    QCOMPARE(urlChanges.at(0).first, bufferUrl("Unnamed-0.rdx"));
    QCOMPARE(urlChanges.at(0).second, saved);
    QCOMPARE(urlChanges.at(1), urlChanges.at(0));
    QCOMPARE(host->editorForUrl(saved), editor);
    QVERIFY(!host->editorForUrl(bufferUrl("Unnamed-0.rdx")));
    QCOMPARE(tabs()->tabText(0), QStringLiteral("saved.rdx"));
    QCOMPARE(tabs()->tabToolTip(0), saved.toString(QUrl::RemovePassword));
    // Two templateUrlChanged emissions still give only one documentsChanged.
    QCOMPARE(documents.size(), 1);
    // In the keys' order.
    QList<QUrl> open = { saved, localUrl };
    std::sort(open.begin(), open.end());
    QCOMPARE(documents.first().first().value<QList<QUrl>>(), open);
    QVERIFY(env.logContains("Debug Editor saved.rdx (0x"));
    QVERIFY(env.logContains("changed document URL from buffer:Unnamed-0.rdx to "
                            "file://ignored@/templates/saved.rdx."));
    // A URL the host does not hold changes nothing.
    host->onEditorUrlChanged(bufferUrl("Unnamed-9.rdx"), bufferUrl("Unnamed-8.rdx"));
    // The earlier single emission is still the only one.
    QCOMPARE(documents.size(), 1);
}

void TstMainWidget::modifiedDocuments()
{
    TemplateEditor *first = host->addTab(host->newBufferUrl());
    TemplateEditor *second = host->addTab(localUrl);
    QVERIFY(!host->isModified());
    QVERIFY(host->modifiedUrls().isEmpty());
    second->insertPlainText("a");
    first->insertPlainText("b");
    QVERIFY(host->isModified());
    // The order follows the tabs rather than the order of typing: the second tab was changed first
    // but is listed second.
    QCOMPARE(host->modifiedUrls(), QList<QUrl>({ bufferUrl("Unnamed-0.rdx"), localUrl }));
    tabs()->tabBar()->moveTab(1, 0);
    // Moving a tab in the bar reorders modifiedUrls to match.
    QCOMPARE(host->modifiedUrls(), QList<QUrl>({ localUrl, bufferUrl("Unnamed-0.rdx") }));
}

void TstMainWidget::removal()
{
    TemplateEditor *editor = host->addTab(host->newBufferUrl());
    host->addTab(localUrl);
    QSignalSpy documents(host.get(), SIGNAL(documentsChanged(QList<QUrl>)));
    env.newLogLines();
    // Removes by index; the calls below use the URL overload.
    QVERIFY(host->removeTab(0));
    QCOMPARE(tabs()->count(), 1);
    QVERIFY(!host->editorForUrl(bufferUrl("Unnamed-0.rdx")));
    QCOMPARE(documents.last().first().value<QList<QUrl>>(), QList<QUrl>({ localUrl }));
    QVERIFY(env.newLogLines().last().contains(
            "Debug Removing editor with URL buffer:Unnamed-0.rdx and index 0"));
    // Not deleted: a hidden child of the tabs.
    QCOMPARE(editor->parentWidget() != nullptr, true);
    QVERIFY(!host->removeTab(localUrl.resolved(QUrl("other.rdx"))));
    QVERIFY(env.newLogLines().last().endsWith("Debug Unable to remove editor with URL "
                                               "file:///templates/other.rdx, not found."));
    // An index past the last tab returns false.
    QVERIFY(!host->removeTab(5));
    QVERIFY(host->removeTab(localUrl));
    QCOMPARE(tabs()->count(), 0);
    // With no tabs left currentEditor returns null.
    QVERIFY(!host->currentEditor());
}

void TstMainWidget::removalOfWidgetsThatAreNoTabs()
{
    host->addTab(localUrl);
    QWidget stranger;
    env.newLogLines();
    // removeEditor returns false for a widget that is not a tab and for null, and logs nothing in
    // either case.
    QVERIFY(!host->removeEditor(&stranger));
    QVERIFY(!host->removeEditor(nullptr));
    QVERIFY(env.newLogLines().isEmpty());
    QCOMPARE(tabs()->count(), 1);
}

void TstMainWidget::editorPanel()
{
    // The window must be shown and exposed before visibility and focus mean anything; QTRY_VERIFY
    // polls because focus arrives through the event loop.
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    EditorPanel *panel = host->findChild<EditorPanel *>();
    QVERIFY(!panel->isVisible());
    TemplateEditor *editor = host->addTab(localUrl);
    editor->setPlainText("alpha\nbeta\n");
    host->showEditorPanel();
    QVERIFY(panel->isVisible());
    QLineEdit *find = panel->findChild<QLineEdit *>("m_findedit");
    QTRY_VERIFY(find->hasFocus());
    // The panel searches the current tab's editor.
    QTest::keyClicks(find, "beta");
    // Return starts the search; the selected text in the tab's editor shows which editor the panel
    // searched.
    QTest::keyClick(find, Qt::Key_Return);
    QCOMPARE(editor->textCursor().selectedText(), QStringLiteral("beta"));
    host->showEditorPanel(false);
    QVERIFY(!panel->isVisible());
}

void TstMainWidget::validation_data()
{
    // Each row gives the document text, the expected message type and the expected line, with -1
    // when the message has no line.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("line");

    QTest::newRow("valid") << "<CorvaneTemplate>\n<Book>\n<Page/>\n</Book>\n</CorvaneTemplate>\n"
                           << int(MessageItem::Info) << -1;
    QTest::newRow("unknown element on line 4")
            << "<CorvaneTemplate>\n<Book>\n<Page>\n<Chapter/>\n</Page>\n</Book>\n"
               "</CorvaneTemplate>\n"
            << int(MessageItem::Error) << 4;
    QTest::newRow("not well formed") << "<CorvaneTemplate>\n<Book>\n</CorvaneTemplate>\n"
                                     << int(MessageItem::Error) << 3;
}

void TstMainWidget::validation()
{
    QFETCH(QString, text);
    QFETCH(int, type);
    QFETCH(int, line);
    TemplateEditor *editor = host->addTab(localUrl);
    editor->setPlainText(text);
    host->validate();
    // Each validate call appends one message to the model.
    QCOMPARE(messages->rowCount(), 1);
    const MessageItem *message = messages->item(messages->index(0, 0));
    QCOMPARE(int(message->type), type);
    QCOMPARE(int(message->location.line()), line);
    QVERIFY(message->location.uri().isEmpty());
    QVERIFY(message->time.isNull());
    if (type == MessageItem::Info) {
        QCOMPARE(message->text, QStringLiteral("Validation successful"));
        return;
    }
    QVERIFY(!message->text.isEmpty());
    // QVERIFY2 prints the message text on failure; the check is that the text carries no markup.
    QVERIFY2(!message->text.contains('<'), qPrintable(message->text));
    // A failed validation moves the cursor to the reported line; blockNumber counts from 0 and the
    // line from 1.
    QCOMPARE(editor->textCursor().blockNumber() + 1, line);
    // A second run reuses the loaded schema.
    host->validate();
    // The earlier message stays and the second run's message is appended after it with the same
    // text.
    QCOMPARE(messages->rowCount(), 2);
    QCOMPARE(messages->item(messages->index(1, 0))->text, message->text);
}

void TstMainWidget::validationClearsTheLineMark()
{
    TemplateEditor *editor = host->addTab(localUrl);
    editor->setPlainText("<CorvaneTemplate>\n<Book/>\n</CorvaneTemplate>\n");
    editor->markLine(2);
    QVERIFY(editor->document()->findBlockByNumber(1).blockFormat().hasProperty(
            QTextFormat::BackgroundBrush));
    // Validation clears the mark even when the document is valid.
    host->validate();
    QVERIFY(!editor->document()->findBlockByNumber(1).blockFormat().hasProperty(
            QTextFormat::BackgroundBrush));
}

// Runs where the program has no schema beside it: a copy of this test in a folder of its own.
void TstMainWidget::validationWithoutSchema()
{
    // When the schema file is present, the test copies its own executable into a folder of its own
    // and runs only this function there, where the branch below is taken; exit code 0 means the
    // copy's checks passed, and its output is attached on failure.
    if (QFile::exists(MainWidget::schemaPath())) {
        const QString copy = env.path("alone/") + QFileInfo(QCoreApplication::applicationFilePath())
                                                          .fileName();
        QVERIFY(QDir().mkpath(env.path("alone")));
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
        QProcess child;
        child.start(copy, { "validationWithoutSchema" });
        // The child gets up to 60000 ms before the wait fails.
        QVERIFY(child.waitForFinished(60000));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 child.readAllStandardOutput() + child.readAllStandardError());
        return;
    }
    TemplateEditor *editor = host->addTab(localUrl);
    editor->setPlainText("<CorvaneTemplate>\n<Chapter/>\n</CorvaneTemplate>\n");
    editor->moveCursor(QTextCursor::End);
    const int position = editor->textCursor().position();
    host->validate();
    // Only the schema is reported; the document is not examined.
    QCOMPARE(messages->rowCount(), 1);
    const MessageItem *message = messages->item(messages->index(0, 0));
    QCOMPARE(int(message->type), int(MessageItem::Error));
    QCOMPARE(message->text, "The schema file (" + MainWidget::schemaPath()
                                    + ") is either invalid or missing.");
    QCOMPARE(int(message->location.line()), -1);
    // The cursor stays where it was placed, since no line is reported.
    QCOMPARE(editor->textCursor().position(), position);
    QVERIFY(env.logContains("Error Warning: Unable to load schema file: "));
}

void TstMainWidget::messageActivation()
{
    TemplateEditor *first = host->addTab(localUrl);
    TemplateEditor *second = host->addTab(host->newBufferUrl());
    first->setPlainText("one\ntwo\nthree\nfour\n");
    second->setPlainText("x\n");
    host->setCurrentTab(1);
    QSourceLocation located(localUrl, 3, 2);
    messages->addMessage(MessageItem::Error, "located", QTime(), located);
    messages->addMessage(MessageItem::Error, "validation", QTime(), QSourceLocation(QUrl(), 2, 1));
    messages->addMessage(MessageItem::Error, "nowhere", QTime(), QSourceLocation());
    host->onMessageActivated(messages->item(messages->index(1, 0)));
    host->onMessageActivated(messages->item(messages->index(2, 0)));
    // Activating the message with an empty URL and the one with no location both leave the current
    // tab at 1.
    QCOMPARE(host->currentTab(), 1);
    host->onMessageActivated(messages->item(messages->index(0, 0)));
    QCOMPARE(host->currentTab(), 0);
    QCOMPARE(first->textCursor().blockNumber(), 2);
    QCOMPARE(first->textCursor().positionInBlock(), 1);
}

void TstMainWidget::reloadSettings()
{
    TemplateEditor *editor = host->addTab(localUrl);
    QVERIFY(editor->lineNumbersVisible());
    // The value is only read back when reloadSettings is called, so it reaches the open editor at
    // that point.
    QSettings().setValue("Reports/EditorLineNumbersVisible", false);
    host->reloadSettings();
    QVERIFY(!editor->lineNumbersVisible());
}

QTEST_MAIN(TstMainWidget)
#include "tst_mainwidget.moc"
