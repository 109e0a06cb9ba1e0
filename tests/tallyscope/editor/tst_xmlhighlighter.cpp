#include "formatspans.h"
#include "xmlhighlighter.h"

#include <QTextDocument>
#include <QtTest>

using namespace CVReportView;

// The colours of template XML, as the editor shows them line by line.
class TstXmlHighlighter : public QObject
{
    Q_OBJECT

private slots:
    void singleLine_data();
    void singleLine();
    void commentOverSeveralLines();
    void deletingTheHighlighterRemovesTheColours();
};

void TstXmlHighlighter::singleLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("spans");

    QTest::newRow("<Page title=\"x\">")
            << "<Page title=\"x\">" << "0+5:magenta 6+5:blue 12+3:green 15+1:magenta";
    QTest::newRow("</Page>") << "</Page>" << "0+7:magenta";
    QTest::newRow("<Spacer />") << "<Spacer />" << "0+7:magenta 8+2:magenta";
    QTest::newRow("<?xml version=\"1.0\"?>")
            << "<?xml version=\"1.0\"?>" << "0+5:magenta 6+7:blue 14+5:green 19+2:magenta";
    QTest::newRow("single quotes") << "<a b='c'>" << "0+2:magenta 3+1:blue 5+3:green 8+1:magenta";
    QTest::newRow("blanks before =") << "<a b  =\"c\">"
                                     << "0+2:magenta 3+1:blue 7+3:green 10+1:magenta";
    QTest::newRow("element content") << "a \"b\" c=d" << "2+3:green 6+1:blue";
    QTest::newRow("comment over a tag") << "<!-- <a x=\"1\"> -->" << "0+18:grey";
    QTest::newRow("two comments") << "<!--a--> b <!--c-->" << "0+8:grey 11+8:grey";
    QTest::newRow("<!-->") << "<!-->x" << "0+5:grey";
    QTest::newRow("comment left open") << "<x/> <!-- open" << "0+4:magenta 5+9:grey";
    QTest::newRow("plain text") << "nothing here" << "";
}

void TstXmlHighlighter::singleLine()
{
    QFETCH(QString, text);
    QFETCH(QString, spans);
    QTextDocument document(text);
    XmlHighlighter highlighter(&document);
    highlighter.rehighlight();
    QCOMPARE(formatSpans(document.firstBlock()), spans);
}

void TstXmlHighlighter::commentOverSeveralLines()
{
    QTextDocument document(
            QStringLiteral("<a>\n<!-- start\n<b x=\"1\"/>\n\"q\" c=d\nend -->\n<c/>"));
    XmlHighlighter highlighter(&document);
    highlighter.rehighlight();
    QStringList lines;
    for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next())
        lines << formatSpans(block);
    QCOMPARE(lines, QStringList({ "0+3:magenta", "0+10:grey", "0+10:grey",
                                  "0+7:grey", "0+7:grey", "0+4:magenta" }));
}

void TstXmlHighlighter::deletingTheHighlighterRemovesTheColours()
{
    QTextDocument document(QStringLiteral("<Page title=\"x\">"));
    XmlHighlighter *highlighter = new XmlHighlighter(&document);
    highlighter->rehighlight();
    QVERIFY(!formatSpans(document.firstBlock()).isEmpty());
    delete highlighter;
    QCOMPARE(formatSpans(document.firstBlock()), QString());
}

QTEST_MAIN(TstXmlHighlighter)
#include "tst_xmlhighlighter.moc"
