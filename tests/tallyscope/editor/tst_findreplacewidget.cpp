/*
 * Drives a FindReplaceWidget bound to a QPlainTextEdit through its named fields, buttons and check
 * boxes, and through find and replace called directly. init gives each test a fresh editor holding
 * the five-line document, a widget bound to it and a spy on the widget's status text signal.
 * cleanup tears these down in reverse order, so the spy goes before the widget and the widget
 * before its editor. Results are read from the editor's cursor and text, from the status texts the
 * spy recorded and from the log lines the test environment reports.
 */
#include "editortestenv.h"
#include "findreplacewidget.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace CVReportView;

// Registers the flags type with Qt's meta-type system so it can be held in a QVariant.
Q_DECLARE_METATYPE(QTextDocument::FindFlags)

namespace {

const QString document = QStringLiteral("<Pages>\n"
                                        "<Page title=\"one\"/>\n"
                                        "<page title=\"two\"/>\n"
                                        "<Page title=\"three\"/>\n"
                                        "</Pages>");

} // namespace

// The find and replace bar as the user drives it: fields, buttons and check boxes.
class TstFindReplaceWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void findOptions_data();
    void findOptions();
    void forwardThenNoWrap();
    void backwardStopsAtTheFirstMatch();
    void matchLineIsReported();
    void matchIsColoured();
    void emptyFindFieldDoesNothing();
    void replaceWithoutAnyMatch();
    void replaceMovesOnToTheNextMatch();
    void replacingEveryMatch();
    void replacePressAfterTheLastMatch();
    void replaceActsOnTheFindFieldsText_data();
    void replaceActsOnTheFindFieldsText();
    void noEditor();
    void matchOfAnotherEditorIsNotReplaced();
    void statusToStringTexts();
    void typingResetsTheStatus();
    void optionsRoundTrip();

private:
    // Child widgets are found by object name; a wrong name gives a null pointer.
    QLineEdit *field(const char *name) { return bar->findChild<QLineEdit *>(name); }
    QPushButton *button(const char *name) { return bar->findChild<QPushButton *>(name); }
    QCheckBox *check(const char *name) { return bar->findChild<QCheckBox *>(name); }
    void search(const QString &text);
    QStringList statusTexts() const;

    EditorTestEnv env;
    std::unique_ptr<QPlainTextEdit> editor;
    std::unique_ptr<FindReplaceWidget> bar;
    std::unique_ptr<QSignalSpy> texts;
};

void TstFindReplaceWidget::initTestCase()
{
    QVERIFY(env.isValid());
}

void TstFindReplaceWidget::init()
{
    editor.reset(new QPlainTextEdit(document));
    bar.reset(new FindReplaceWidget);
    bar->setEditor(editor.get());
    // Records every status text from the moment the widget is bound.
    texts.reset(new QSignalSpy(bar.get(), SIGNAL(searchStatusChanged(QString))));
}

void TstFindReplaceWidget::cleanup()
{
    texts.reset();
    bar.reset();
    editor.reset();
}

// Types the text into the find field and clicks Find, as a user would.
void TstFindReplaceWidget::search(const QString &text)
{
    field("m_findedit")->setText(text);
    QTest::mouseClick(button("m_findbutton"), Qt::LeftButton);
}

// First argument of each recorded signal, oldest first.
QStringList TstFindReplaceWidget::statusTexts() const
{
    QStringList list;
    for (const QList<QVariant> &arguments : qAsConst(*texts))
        list << arguments.first().toString();
    return list;
}

void TstFindReplaceWidget::findOptions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("wholeWords");
    QTest::addColumn<QList<int>>("lines");

    QTest::newRow("page, any case") << "page" << false << false << QList<int>({ 1, 2, 3, 4, 5 });
    QTest::newRow("page, case sensitive") << "page" << true << false << QList<int>({ 3 });
    QTest::newRow("Page, whole word") << "Page" << false << true << QList<int>({ 2, 3, 4 });
    QTest::newRow("Page, both") << "Page" << true << true << QList<int>({ 2, 4 });
}

void TstFindReplaceWidget::findOptions()
{
    QFETCH(QString, text);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, wholeWords);
    QFETCH(QList<int>, lines);
    check("m_casecheck")->setChecked(caseSensitive);
    check("m_wholecheck")->setChecked(wholeWords);
    QList<int> found;
    // The bound of 10 exceeds any expected count; the loop really ends at the first "No match
    // found".
    for (int i = 0; i < 10; ++i) {
        search(text);
        if (texts->last().first().toString() == QLatin1String("No match found"))
            break;
        // blockNumber is zero-based, so 1 is added to get the line.
        found << editor->textCursor().blockNumber() + 1;
    }
    QCOMPARE(found, lines);
}

void TstFindReplaceWidget::forwardThenNoWrap()
{
    QVERIFY(bar->find(QStringLiteral("title"), {}));
    QVERIFY(bar->find(QStringLiteral("title"), {}));
    QVERIFY(bar->find(QStringLiteral("title"), {}));
    const int last = editor->textCursor().position();
    // Three matches exist, so the fourth search fails.
    QVERIFY(!bar->find(QStringLiteral("title"), {}));
    // No wrap: the cursor stays on the last match.
    QCOMPARE(editor->textCursor().position(), last);
    QCOMPARE(statusTexts().last(), QStringLiteral("No match found"));
}

void TstFindReplaceWidget::backwardStopsAtTheFirstMatch()
{
    editor->moveCursor(QTextCursor::End);
    check("m_reverse")->setChecked(true);
    search(QStringLiteral("title"));
    QCOMPARE(editor->textCursor().blockNumber(), 3);
    search(QStringLiteral("title"));
    search(QStringLiteral("title"));
    // Three searches have visited blocks 3, 2 and 1.
    QCOMPARE(editor->textCursor().blockNumber(), 1);
    search(QStringLiteral("title"));
    QCOMPARE(statusTexts().last(), QStringLiteral("No match found"));
    QCOMPARE(editor->textCursor().blockNumber(), 1);
}

void TstFindReplaceWidget::matchLineIsReported()
{
    QStringList lines;
    for (int i = 1; i <= 15; ++i)
        lines << (i == 12 ? QStringLiteral("the needle") : QStringLiteral("hay"));
    editor->setPlainText(lines.join(QLatin1Char('\n')));
    // Watches the enum form of the signal as well as the text form.
    QSignalSpy statuses(bar.get(),
                        SIGNAL(searchStatusChanged(CVReportView::FindReplaceWidget::SearchStatus)));
    search(QStringLiteral("needle"));
    QCOMPARE(statusTexts(), QStringList({ "Match found at line 12" }));
    // One search emits exactly one enum status.
    QCOMPARE(statuses.size(), 1);
    QCOMPARE(statuses.first().first().value<FindReplaceWidget::SearchStatus>(),
             FindReplaceWidget::SearchMatch);
}

void TstFindReplaceWidget::matchIsColoured()
{
    QVERIFY(bar->find(QStringLiteral("three"), {}));
    const QList<QTextEdit::ExtraSelection> selections = editor->extraSelections();
    QCOMPARE(selections.size(), 1);
    QCOMPARE(selections.first().cursor.selectedText(), QStringLiteral("three"));
    // A single extra selection covers the match, with a background of blue lightened by 160.
    QCOMPARE(selections.first().format.background().color(), QColor(Qt::blue).lighter(160));
}

void TstFindReplaceWidget::emptyFindFieldDoesNothing()
{
    // Nothing is emitted and the cursor stays where it was.
    search(QString());
    QVERIFY(texts->isEmpty());
    QCOMPARE(editor->textCursor().position(), 0);
}

void TstFindReplaceWidget::replaceWithoutAnyMatch()
{
    field("m_findedit")->setText(QStringLiteral("absent"));
    field("m_replaceedit")->setText(QStringLiteral("x"));
    // Cleared so only what the Replace press emits is checked.
    texts->clear();
    QTest::mouseClick(button("m_replacebutton"), Qt::LeftButton);
    QCOMPARE(editor->toPlainText(), document);
    QCOMPARE(statusTexts(), QStringList({ "No match found" }));
}

void TstFindReplaceWidget::replaceMovesOnToTheNextMatch()
{
    field("m_findedit")->setText(QStringLiteral("title"));
    field("m_replaceedit")->setText(QStringLiteral("name"));
    QTest::mouseClick(button("m_replacebutton"), Qt::LeftButton);
    QCOMPARE(editor->toPlainText().count(QStringLiteral("name=")), 1);
    QVERIFY(editor->toPlainText().contains(QStringLiteral("<Page name=\"one\"/>")));
    // The next match is selected already.
    QCOMPARE(editor->textCursor().selectedText(), QStringLiteral("title"));
    QCOMPARE(editor->textCursor().blockNumber(), 2);
}

void TstFindReplaceWidget::replacingEveryMatch()
{
    // Replacing all means pressing Replace until nothing is left: no press replaces twice.
    field("m_findedit")->setText(QStringLiteral("title"));
    // The replacement contains the searched text, so a press that searched from the start of the
    // replacement would hit the same spot again.
    field("m_replaceedit")->setText(QStringLiteral("title2"));
    // Return in the replace field acts as a Replace press.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(field("m_replaceedit"), Qt::Key_Return);
    QCOMPARE(editor->toPlainText().count(QStringLiteral("title2=")), 3);
    // Each title2 holds "title" once; a count of 3 means no title2 grew into title22.
    QCOMPARE(editor->toPlainText().count(QStringLiteral("title")), 3);
    QCOMPARE(statusTexts().last(), QStringLiteral("No match found"));
}

void TstFindReplaceWidget::replacePressAfterTheLastMatch()
{
    editor->setPlainText(QStringLiteral("a x b x"));
    field("m_findedit")->setText(QStringLiteral("x"));
    field("m_replaceedit")->setText(QStringLiteral("y"));
    QTest::mouseClick(button("m_replacebutton"), Qt::LeftButton);
    // Two presses replace both x's, the second one moving on from the first replacement.
    QTest::mouseClick(button("m_replacebutton"), Qt::LeftButton);
    QCOMPARE(editor->toPlainText(), QStringLiteral("a y b y"));
    // Drains the log lines written so far, so only the third press's line is counted.
    env.newLogLines();
    texts->clear();
    QTest::mouseClick(button("m_replacebutton"), Qt::LeftButton);
    QCOMPARE(editor->toPlainText(), QStringLiteral("a y b y"));
    const QStringList lines = env.newLogLines();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().endsWith(
                     "Error CVReportView::FindReplaceWidget: Unable to replace, no selection "
                     "defined."),
             qPrintable(lines.first()));
    // It searched on.
    QCOMPARE(statusTexts(), QStringList({ "No match found" }));
}

void TstFindReplaceWidget::replaceActsOnTheFindFieldsText_data()
{
    QTest::addColumn<bool>("searched");
    QTest::addColumn<QString>("afterFirstPress");
    QTest::addColumn<QString>("afterSecondPress");
    const QString text = QStringLiteral("<tallyscope>\n<server host=\"a\"/>\n");
    // The second search finds nothing after the first match (no wrap): nothing to replace.
    QTest::newRow("after a failed search") << true << text << text;
    // Typed but not searched: Replace searches for the typed text itself.
    QTest::newRow("typed, not searched")
        << false << QStringLiteral("<tallyscope>\n<server XXXX=\"a\"/>\n")
        << QStringLiteral("<tallyscope>\n<server XXXX=\"a\"/>\n");
}

void TstFindReplaceWidget::replaceActsOnTheFindFieldsText()
{
    QFETCH(bool, searched);
    QFETCH(QString, afterFirstPress);
    QFETCH(QString, afterSecondPress);
    // The editor's text is replaced, so the document used elsewhere does not apply here.
    editor->setPlainText(QStringLiteral("<tallyscope>\n<server host=\"a\"/>\n"));
    search(QStringLiteral("server"));
    QCOMPARE(editor->textCursor().selectedText(), QStringLiteral("server"));
    const QString second = searched ? QStringLiteral("tallyscope") : QStringLiteral("host");
    if (searched) {
        search(second);
        QCOMPARE(statusTexts().last(), QStringLiteral("No match found"));
    } else {
        field("m_findedit")->setText(second);
    }
    field("m_replaceedit")->setText(QStringLiteral("XXXX"));
    // Replace is pressed twice to check that a second press changes nothing more.
    QTest::mouseClick(button("m_replacebutton"), Qt::LeftButton);
    QCOMPARE(editor->toPlainText(), afterFirstPress);
    QTest::mouseClick(button("m_replacebutton"), Qt::LeftButton);
    QCOMPARE(editor->toPlainText(), afterSecondPress);
}

void TstFindReplaceWidget::noEditor()
{
    // Bound to no editor.
    FindReplaceWidget alone;
    QSignalSpy statuses(&alone, SIGNAL(searchStatusChanged(QString)));
    env.newLogLines();
    QVERIFY(!alone.find(QStringLiteral("x"), {}));
    alone.replace(QStringLiteral("y"));
    // One log line for find and one for replace.
    QCOMPARE(env.newLogLines().size(), 2);
    QVERIFY(env.logContains("Error CVReportView::FindReplaceWidget: No editor assigned."));
    // Neither call emits a status.
    QVERIFY(statuses.isEmpty());
}

void TstFindReplaceWidget::matchOfAnotherEditorIsNotReplaced()
{
    QVERIFY(bar->find(QStringLiteral("one"), {}));
    QPlainTextEdit other(QStringLiteral("one"));
    // The match is still selected in the first editor, but the widget is now bound to other.
    bar->setEditor(&other);
    bar->replace(QStringLiteral("1"));
    // Neither editor is changed.
    QCOMPARE(editor->toPlainText(), document);
    QCOMPARE(other.toPlainText(), QStringLiteral("one"));
}

void TstFindReplaceWidget::statusToStringTexts()
{
    QString text;
    // statusToString is called through the meta-object system, with the enum passed as a
    // registered meta-type.
    QMetaObject::invokeMethod(bar.get(), "statusToString", Q_RETURN_ARG(QString, text),
                              Q_ARG(CVReportView::FindReplaceWidget::SearchStatus,
                                    FindReplaceWidget::SearchMatch));
    // The text for a match keeps its %1 placeholder for the line number.
    QCOMPARE(text, QStringLiteral("Match found at line %1"));
    QMetaObject::invokeMethod(bar.get(), "statusToString", Q_RETURN_ARG(QString, text),
                              Q_ARG(CVReportView::FindReplaceWidget::SearchStatus,
                                    FindReplaceWidget::SearchStatus(7)));
    QCOMPARE(text, QStringLiteral("Unknown status."));
}

void TstFindReplaceWidget::typingResetsTheStatus()
{
    QSignalSpy statuses(bar.get(),
                        SIGNAL(searchStatusChanged(CVReportView::FindReplaceWidget::SearchStatus)));
    // Called as if the find field's text had changed.
    QMetaObject::invokeMethod(bar.get(), "onFindStringChanged", Q_ARG(QString, "x"));
    QCOMPARE(statuses.size(), 1);
    QCOMPARE(statuses.first().first().value<FindReplaceWidget::SearchStatus>(),
             FindReplaceWidget::SearchNotStarted);
    // The reset status comes with an empty text.
    QCOMPARE(statusTexts(), QStringList({ QString() }));
}

void TstFindReplaceWidget::optionsRoundTrip()
{
    // A new widget starts with no options set.
    QCOMPARE(bar->options(), QTextDocument::FindFlags());
    bar->setOptions(QTextDocument::FindBackward | QTextDocument::FindWholeWords);
    QVERIFY(check("m_reverse")->isChecked());
    QVERIFY(!check("m_casecheck")->isChecked());
    QVERIFY(check("m_wholecheck")->isChecked());
    // The options read back match what was set: backward and whole words, without case
    // sensitivity.
    QCOMPARE(bar->options(), QTextDocument::FindBackward | QTextDocument::FindWholeWords);
}

QTEST_MAIN(TstFindReplaceWidget)
#include "tst_findreplacewidget.moc"
