#include "editortestenv.h"
#include "templateeditor.h"

#include <QFontMetricsF>
#include <QSettings>
#include <QtTest>

using namespace CVReportView;

// The editor of one template: its settings from "Reports", palette insertion and the signals
// the editor host keeps its tabs by.
class TstTemplateEditor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void defaultsWithoutSettings();
    void storedSwitches();
    void storedFont_data();
    void storedFont();
    void insertTag_data();
    void insertTag();
    void insertTagIsOneUndoStep();
    void setTemplateUrl();
    void modificationChangedCarriesTheUrl();

private:
    EditorTestEnv env;
};

void TstTemplateEditor::initTestCase()
{
    QVERIFY(env.isValid());
}

void TstTemplateEditor::init()
{
    env.clearSettings();
}

void TstTemplateEditor::defaultsWithoutSettings()
{
    TemplateEditor editor;
    QCOMPARE(editor.objectName(), QStringLiteral("TemplateEditor"));
    QVERIFY(editor.templateUrl().isEmpty());
    QVERIFY(editor.syntaxHighlightEnabled());
    QVERIFY(editor.highlightCurrentLine());
    QVERIFY(editor.lineNumbersVisible());
    QCOMPARE(editor.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    QCOMPARE(editor.font().family(), QStringLiteral("Monospace"));
    QCOMPARE(editor.tabStopDistance(),
             4 * QFontMetricsF(editor.font()).horizontalAdvance(QLatin1Char(' ')));
}

void TstTemplateEditor::storedSwitches()
{
    QSettings settings;
    settings.setValue("Reports/EditorSyntaxHighlight", false);
    settings.setValue("Reports/EditorLineHighlight", false);
    settings.setValue("Reports/EditorLineNumbersVisible", false);
    settings.setValue("Reports/EditorWrapMode", 0);
    TemplateEditor editor;
    QVERIFY(!editor.syntaxHighlightEnabled());
    QVERIFY(!editor.highlightCurrentLine());
    QVERIFY(!editor.lineNumbersVisible());
    QCOMPARE(editor.wordWrapMode(), QTextOption::NoWrap);

    // Preferences changed while the editor is open.
    settings.setValue("Reports/EditorSyntaxHighlight", true);
    settings.setValue("Reports/EditorLineNumbersVisible", true);
    editor.loadSettings();
    QVERIFY(editor.syntaxHighlightEnabled());
    QVERIFY(!editor.highlightCurrentLine());
    QVERIFY(editor.lineNumbersVisible());
}

void TstTemplateEditor::storedFont_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<bool>("fixedPitch");
    QTest::addColumn<bool>("tabStopsSet");
    QTest::addColumn<QString>("logged");
    QTest::newRow("Serif,13") << QFont(QStringLiteral("Serif"), 13).toString() << "Serif" << 13
                              << false << true << QString();
    QTest::newRow("empty text") << QString() << "Monospace" << 10 << true << false << QString();
    QTest::newRow("three fields") << "Serif,13,x" << QString() << -1 << false << true
                                  << "Error Warning: Unable to restore font from config.";
}

void TstTemplateEditor::storedFont()
{
    QFETCH(QString, stored);
    QFETCH(QString, family);
    QFETCH(int, pointSize);
    QFETCH(bool, fixedPitch);
    QFETCH(bool, tabStopsSet);
    QFETCH(QString, logged);
    QSettings().setValue("Reports/EditorFont", stored);
    TemplateEditor editor;
    const QFont before = editor.font();
    const qreal tabStops = editor.tabStopDistance();
    if (!logged.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("QFont::fromString"));
    env.newLogLines();
    editor.loadSettings();
    const QStringList lines = env.newLogLines();
    if (logged.isEmpty()) {
        QVERIFY(lines.isEmpty());
        QCOMPARE(editor.font().family(), family);
        QCOMPARE(editor.font().pointSize(), pointSize);
        QCOMPARE(editor.font().fixedPitch(), fixedPitch);
    } else {
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().endsWith(logged), qPrintable(lines.first()));
        QCOMPARE(editor.font(), before);
    }
    if (tabStopsSet)
        QCOMPARE(editor.tabStopDistance(),
                 4 * QFontMetricsF(editor.font()).horizontalAdvance(QLatin1Char(' ')));
    else
        QCOMPARE(editor.tabStopDistance(), tabStops);
}

void TstTemplateEditor::insertTag_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selectionStart");
    QTest::addColumn<int>("selectionEnd");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("cursor");

    const QStringList page = { "<Page>\n", "</Page>" };
    QTest::newRow("page around X") << "aXb" << 1 << 2 << page << "a<Page>\nX</Page>b" << 16;
    QTest::newRow("page without selection")
            << "ab" << 1 << 1 << page << "a<Page>\n</Page>b" << 15;
    QTest::newRow("single text with selection")
            << "aXb" << 1 << 2 << QStringList({ "<Spacer />\n" }) << "a<Spacer />\nXb" << 13;
    QTest::newRow("selection over two lines")
            << "a\nb\nc" << 0 << 3 << QStringList({ "<t>", "</t>" }) << "<t>a\nb</t>\nc" << 10;
    QTest::newRow("six texts without selection")
            << "" << 0 << 0 << QStringList({ "<P>\n", "\t<B/>\n", "\t<E/>\n", "</P>" })
            << "<P>\n\t<B/>\n\t<E/>\n</P>" << 20;
    QTest::newRow("six texts around a selection: two used")
            << "X" << 0 << 1 << QStringList({ "<P>", "<B/>", "<E/>", "</P>" }) << "<P>X<B/>"
            << 8;
}

void TstTemplateEditor::insertTag()
{
    QFETCH(QString, text);
    QFETCH(int, selectionStart);
    QFETCH(int, selectionEnd);
    QFETCH(QStringList, texts);
    QFETCH(QString, result);
    QFETCH(int, cursor);
    TemplateEditor editor;
    editor.setPlainText(text);
    QTextCursor selection = editor.textCursor();
    selection.setPosition(selectionStart);
    selection.setPosition(selectionEnd, QTextCursor::KeepAnchor);
    editor.setTextCursor(selection);
    editor.insertTag(texts);
    QCOMPARE(editor.toPlainText(), result);
    QCOMPARE(editor.textCursor().position(), cursor);
    QVERIFY(!editor.textCursor().hasSelection());
}

void TstTemplateEditor::insertTagIsOneUndoStep()
{
    TemplateEditor editor;
    editor.setPlainText(QStringLiteral("aXb"));
    QTextCursor selection = editor.textCursor();
    selection.setPosition(1);
    selection.setPosition(2, QTextCursor::KeepAnchor);
    editor.setTextCursor(selection);
    editor.insertTag({ "<Text>", "</Text>" });
    editor.undo();
    QCOMPARE(editor.toPlainText(), QStringLiteral("aXb"));
}

void TstTemplateEditor::setTemplateUrl()
{
    TemplateEditor editor;
    QList<QPair<QUrl, QUrl>> changes;
    connect(&editor, &TemplateEditor::templateUrlChanged,
            [&changes](const TemplateUrl &oldUrl, const TemplateUrl &newUrl) {
                changes.append({ oldUrl, newUrl });
            });
    const TemplateUrl url(QUrl::fromLocalFile(QStringLiteral("/reports/daily.rdx")));
    editor.setTemplateUrl(url);
    QCOMPARE(editor.objectName(), QStringLiteral("daily.rdx"));
    QCOMPARE(editor.templateUrl(), url);
    editor.setTemplateUrl(url);
    const QList<QPair<QUrl, QUrl>> expected = { { QUrl(), url }, { url, url } };
    QCOMPARE(changes, expected);
    QCOMPARE(TemplateEditor::nameForUrl(TemplateUrl(QStringLiteral("buffer:Unnamed-0.rdx"))),
             QStringLiteral("Unnamed-0.rdx"));
}

void TstTemplateEditor::modificationChangedCarriesTheUrl()
{
    TemplateEditor editor;
    const TemplateUrl url(QStringLiteral("buffer:Unnamed-3.rdx"));
    editor.setTemplateUrl(url);
    QList<QPair<QUrl, bool>> changes;
    connect(&editor, &TemplateEditor::modificationChanged,
            [&changes](const TemplateUrl &changed, bool modified) {
                changes.append({ changed, modified });
            });
    editor.insertPlainText(QStringLiteral("x"));
    editor.document()->setModified(false);
    const QList<QPair<QUrl, bool>> expected = { { url, true }, { url, false } };
    QCOMPARE(changes, expected);
}

QTEST_MAIN(TstTemplateEditor)
#include "tst_templateeditor.moc"
