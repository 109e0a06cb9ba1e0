#include "codeeditor.h"
#include "editortestenv.h"

#include <QDomDocument>
#include <QTextBlock>
#include <QtTest>

using namespace CVReportView;

namespace {

// The room left of the text: the gutter's width.
int leftMargin(const CodeEditor &editor)
{
    return editor.viewport()->geometry().left() - editor.contentsRect().left();
}

QString numberedLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("line %1").arg(i);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// The plain-text editor under every template tab: gutter, cursor placement, marked line,
// find colouring and the names read from a schema.
class TstCodeEditor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void aidsAreOnAfterConstruction();
    void gutterWidth_data();
    void gutterWidth();
    void lineNumbersOffAndOn();
    void cursorByOffset_data();
    void cursorByOffset();
    void cursorByLineAndColumn_data();
    void cursorByLineAndColumn();
    void cursorByLineIsLoggedEvenWhenRefused();
    void cursorBySourceLocation();
    void markAndClearLine();
    void clearingWithoutMarkChangesNothing();
    void findColoursTheMatch();
    void findMatchesAccumulateWithoutLineHighlight();
    void findWithoutMatch();
    void lineHighlightFollowsCursor();
    void highlightingOffAndOn();
    void schemaNames();
    void schemaFailures_data();
    void schemaFailures();

private:
    EditorTestEnv env;
};

void TstCodeEditor::initTestCase()
{
    QVERIFY(env.isValid());
}

void TstCodeEditor::aidsAreOnAfterConstruction()
{
    CodeEditor editor;
    QVERIFY(editor.lineNumbersVisible());
    QVERIFY(editor.syntaxHighlightEnabled());
    QVERIFY(editor.highlightCurrentLine());
    QCOMPARE(editor.extraSelections().size(), 1);
    QVERIFY(editor.extraSelections().first().format.boolProperty(QTextFormat::FullWidthSelection));
    QVERIFY(editor.elementNames().isEmpty());
}

void TstCodeEditor::gutterWidth_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("digits");
    QTest::newRow("empty document") << 0 << 1;
    QTest::newRow("1 line") << 1 << 1;
    QTest::newRow("9 lines") << 9 << 1;
    QTest::newRow("10 lines") << 10 << 2;
    QTest::newRow("99 lines") << 99 << 2;
    QTest::newRow("100 lines") << 100 << 3;
}

void TstCodeEditor::gutterWidth()
{
    QFETCH(int, lines);
    QFETCH(int, digits);
    CodeEditor editor(numberedLines(lines));
    const int expected = 3 + digits * editor.fontMetrics().horizontalAdvance(QLatin1Char('9'));
    QCOMPARE(editor.lineNumberAreaWidth(), expected);
    QCOMPARE(leftMargin(editor), expected);
}

void TstCodeEditor::lineNumbersOffAndOn()
{
    CodeEditor editor(numberedLines(12));
    editor.resize(300, 200);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    const int width = editor.lineNumberAreaWidth();
    QVERIFY(width > 0);

    editor.setLineNumbersVisible(false);
    QCOMPARE(editor.lineNumberAreaWidth(), 0);
    QCOMPARE(leftMargin(editor), 0);

    editor.setLineNumbersVisible();
    QCOMPARE(editor.lineNumberAreaWidth(), width);
    QCOMPARE(leftMargin(editor), width);
}

void TstCodeEditor::cursorByOffset_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("position");
    QTest::newRow("0") << 0 << true << 0;
    QTest::newRow("7") << 7 << true << 7;
    QTest::newRow("-1") << -1 << false << 3;
}

void TstCodeEditor::cursorByOffset()
{
    QFETCH(int, offset);
    QFETCH(bool, accepted);
    QFETCH(int, position);
    CodeEditor editor(QStringLiteral("abc\ndefgh\nij"));
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(3);
    editor.setTextCursor(cursor);
    QCOMPARE(editor.setCursorPosition(offset), accepted);
    QCOMPARE(editor.textCursor().position(), position);
    QVERIFY(!editor.textCursor().hasSelection());
}

void TstCodeEditor::cursorByLineAndColumn_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("position");
    // "abc\ndefgh\nij": line 2 starts at 4, line 3 at 10.
    QTest::newRow("line 1, column 1") << 1 << 1 << true << 0;
    QTest::newRow("line 2, column 3") << 2 << 3 << true << 6;
    QTest::newRow("line 2, column 0") << 2 << 0 << true << 4;
    QTest::newRow("line 2, column -1") << 2 << -1 << true << 4;
    QTest::newRow("column beyond the line") << 1 << 6 << true << 5;
    QTest::newRow("line beyond the last") << 9 << 3 << true << 2;
    QTest::newRow("line 0") << 0 << 1 << false << 1;
}

void TstCodeEditor::cursorByLineAndColumn()
{
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(bool, accepted);
    QFETCH(int, position);
    CodeEditor editor(QStringLiteral("abc\ndefgh\nij"));
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(1);
    editor.setTextCursor(cursor);
    QCOMPARE(editor.setCursorPosition(line, column), accepted);
    QCOMPARE(editor.textCursor().position(), position);
}

void TstCodeEditor::cursorByLineIsLoggedEvenWhenRefused()
{
    CodeEditor editor(QStringLiteral("abc"));
    env.newLogLines();
    QVERIFY(!editor.setCursorPosition(0, 5));
    const QStringList lines = env.newLogLines();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().endsWith(" Debug Set cursor position to line: 0, column: 5"),
             qPrintable(lines.first()));
}

void TstCodeEditor::cursorBySourceLocation()
{
    CodeEditor editor(QStringLiteral("abc\ndefgh\nij"));
    QSourceLocation location(QUrl(QStringLiteral("file:///t.rdx")), 3, 2);
    QVERIFY(editor.setCursorPosition(location));
    QCOMPARE(editor.textCursor().position(), 11);
}

void TstCodeEditor::markAndClearLine()
{
    CodeEditor editor(QStringLiteral("one\ntwo\nthree"));
    const QColor highlight = editor.palette().color(QPalette::Highlight);
    editor.markLine(2);
    const QTextBlock second = editor.document()->findBlockByNumber(1);
    QCOMPARE(second.blockFormat().background().color(), highlight);
    QCOMPARE(second.blockFormat().foreground().color(),
             editor.palette().color(QPalette::HighlightedText));

    // Lines below 1 mark the first; beyond the last nothing changes.
    editor.markLine(-4);
    QCOMPARE(editor.document()->firstBlock().blockFormat().background().color(), highlight);
    editor.markLine(10);
    QCOMPARE(editor.document()->lastBlock().blockFormat().background().style(), Qt::NoBrush);

    // Only the last marked block is cleared.
    editor.clearLineMark();
    QCOMPARE(editor.document()->firstBlock().blockFormat().background().style(), Qt::NoBrush);
    QCOMPARE(second.blockFormat().background().color(), highlight);
}

void TstCodeEditor::clearingWithoutMarkChangesNothing()
{
    CodeEditor editor(QStringLiteral("one\ntwo"));
    QTextBlockFormat format;
    format.setIndent(2);
    QTextCursor(editor.document()->firstBlock()).setBlockFormat(format);
    editor.clearLineMark();
    QCOMPARE(editor.document()->firstBlock().blockFormat().indent(), 2);
}

void TstCodeEditor::findColoursTheMatch()
{
    CodeEditor editor(QStringLiteral("<Page>\n<Table/>\n</Page>"));
    QVERIFY(editor.find(QStringLiteral("Table")));
    QCOMPARE(editor.textCursor().selectedText(), QStringLiteral("Table"));
    const QList<QTextEdit::ExtraSelection> selections = editor.extraSelections();
    // The line highlight, rebuilt by the cursor move, then the match.
    QCOMPARE(selections.size(), 2);
    QCOMPARE(selections.last().format.background().color(), QColor(Qt::blue).lighter(160));
    QCOMPARE(selections.last().cursor.selectedText(), QStringLiteral("Table"));

    // The next cursor move takes the match colour away.
    editor.moveCursor(QTextCursor::End);
    QCOMPARE(editor.extraSelections().size(), 1);

    editor.setReadOnly(true);
    editor.moveCursor(QTextCursor::Start);
    QVERIFY(editor.find(QStringLiteral("Page")));
    QCOMPARE(editor.extraSelections().last().format.background().color(), QColor(Qt::darkGray));
}

void TstCodeEditor::findMatchesAccumulateWithoutLineHighlight()
{
    CodeEditor editor(QStringLiteral("a b a b a"));
    editor.setHighlightCurrentLine(false);
    QVERIFY(editor.extraSelections().isEmpty());
    QVERIFY(editor.find(QStringLiteral("a")));
    QVERIFY(editor.find(QStringLiteral("a")));
    QCOMPARE(editor.extraSelections().size(), 2);
    editor.setHighlightCurrentLine(true);
    QCOMPARE(editor.extraSelections().size(), 1);
    QVERIFY(editor.extraSelections().first().format.boolProperty(QTextFormat::FullWidthSelection));
}

void TstCodeEditor::findWithoutMatch()
{
    CodeEditor editor(QStringLiteral("abc"));
    QVERIFY(!editor.find(QStringLiteral("x")));
    QCOMPARE(editor.extraSelections().size(), 1);
    QCOMPARE(editor.textCursor().position(), 0);
}

void TstCodeEditor::lineHighlightFollowsCursor()
{
    CodeEditor editor(QStringLiteral("one\ntwo"));
    // Connected twice, as the template editor does: still one highlight.
    connect(&editor, SIGNAL(cursorPositionChanged()), &editor, SLOT(onCursorPositionChanged()));
    editor.moveCursor(QTextCursor::End);
    const QList<QTextEdit::ExtraSelection> selections = editor.extraSelections();
    QCOMPARE(selections.size(), 1);
    QCOMPARE(selections.first().cursor.blockNumber(), 1);
    QCOMPARE(selections.first().format.background().color(),
             editor.palette().color(QPalette::Active, QPalette::Highlight));
}

void TstCodeEditor::highlightingOffAndOn()
{
    CodeEditor editor(QStringLiteral("<a/>"));
    QVERIFY(editor.syntaxHighlightEnabled());
    editor.setSyntaxHighlightEnabled(false);
    QVERIFY(!editor.syntaxHighlightEnabled());
    QVERIFY(editor.document()->firstBlock().layout()->formats().isEmpty());
    editor.setSyntaxHighlightEnabled();
    QVERIFY(editor.syntaxHighlightEnabled());
    QTRY_VERIFY(!editor.document()->firstBlock().layout()->formats().isEmpty());
}

void TstCodeEditor::schemaNames()
{
    CodeEditor editor;
    editor.setSchema(QFINDTESTDATA("data/names.xsd"));
    QCOMPARE(editor.elementNames(), QStringList({ "book", "page", "Page" }));
    QCOMPARE(editor.attributeNames(), QStringList({ "papersize", "orientation" }));
    QVERIFY(editor.syntaxHighlightEnabled());

    editor.setSyntaxHighlightEnabled(false);
    QDomDocument empty;
    QVERIFY(empty.setContent(QStringLiteral("<xs:schema xmlns:xs=\"http://www.w3.org/2001/"
                                            "XMLSchema\"/>"),
                             true));
    editor.setSchema(empty);
    QVERIFY(editor.elementNames().isEmpty());
    QVERIFY(!editor.syntaxHighlightEnabled());
}

void TstCodeEditor::schemaFailures_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("logged");
    QTest::newRow("missing file") << env.path("missing.xsd")
                                  << "Error Warning: Unable to open schema file "
                                     + env.path("missing.xsd")
                                     + " for syntax highlighting purposes.";
    QTest::newRow("not XML") << QFINDTESTDATA("data/invalid/not_well_formed.rdx")
                             << "Error Unable to load schema file for syntax highlighting.";
    QTest::newRow("empty name") << QString() << QString();
}

void TstCodeEditor::schemaFailures()
{
    QFETCH(QString, fileName);
    QFETCH(QString, logged);
    CodeEditor editor;
    editor.setSchema(QFINDTESTDATA("data/names.xsd"));
    env.newLogLines();
    editor.setSchema(fileName);
    const QStringList lines = env.newLogLines();
    if (logged.isEmpty()) {
        QVERIFY(lines.isEmpty());
    } else {
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().endsWith(logged), qPrintable(lines.first()));
    }
    QCOMPARE(editor.elementNames(), QStringList({ "book", "page", "Page" }));
}

QTEST_MAIN(TstCodeEditor)
#include "tst_codeeditor.moc"
