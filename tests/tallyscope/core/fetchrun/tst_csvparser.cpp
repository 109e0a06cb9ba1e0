#include "csvparser.h"

#include <QTextStream>
#include <QtTest>

using CVReportView::CSVParser;

namespace {

// Fields joined by "|", a null field written as "(null)".
QString describe(const QStringList &fields)
{
    QStringList shown;
    for (const QString &field : fields)
        shown << (field.isNull() ? QStringLiteral("(null)") : field);
    return shown.join(QLatin1Char('|'));
}

} // namespace

class tst_CSVParser : public QObject
{
    Q_OBJECT

private slots:
    void splitLine_data();
    void splitLine();
    void linesUntilEndOfStream();
    void longLineComesInPieces();
    void statusTexts_data();
    void statusTexts();
};

void tst_CSVParser::splitLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<int>("count");
    QTest::addColumn<qint64>("position");

    const QChar nul(0);
    QTest::newRow("a,b,c") << "a,b,c" << "a|b|c" << 3 << qint64(5);
    QTest::newRow("a,,c") << "a,,c" << "a|(null)|c" << 3 << qint64(4);
    QTest::newRow("a,b,") << "a,b," << "a|b" << 2 << qint64(4);
    QTest::newRow(",a") << ",a" << "(null)|a" << 2 << qint64(2);
    QTest::newRow("empty line") << "" << "" << 0 << qint64(0);
    QTest::newRow("\"x,y\",z") << "\"x,y\",z" << "x,y|z" << 2 << qint64(7);
    QTest::newRow("\"say \"\"hi\"\"\"") << "\"say \"\"hi\"\"\"" << "say \"hi\"" << 1
                                        << qint64(12);
    QTest::newRow("\"\"") << "\"\"" << "" << 0 << qint64(2);
    QTest::newRow("ab\"c,d\"e") << "ab\"c,d\"e" << "abc,de" << 1 << qint64(8);
    QTest::newRow("\"abc without closing quote") << "\"abc" << "abc" << 1 << qint64(4);
    QTest::newRow("x CR y") << "x\ry" << "x|y" << 2 << qint64(3);
    QTest::newRow("line feed inside quotes") << "\"a\nb\",c" << "a\nb|c" << 2 << qint64(7);
    QTest::newRow("a NUL b") << QString(QStringLiteral("a") + nul + QStringLiteral("b")) << ""
                             << 0 << qint64(1);
    QTest::newRow("a,b NUL") << QString(QStringLiteral("a,b") + nul) << "a" << 1 << qint64(3);
}

void tst_CSVParser::splitLine()
{
    QFETCH(QString, line);
    QFETCH(QString, fields);
    QFETCH(int, count);
    QFETCH(qint64, position);

    QString empty;
    QTextStream stream(&empty);
    CSVParser parser(&stream);
    const QStringList result = parser.splitLine(line, QLatin1Char(','));
    QCOMPARE(result.size(), count);
    QCOMPARE(describe(result), fields);
    QCOMPARE(parser.position(), position);
}

void tst_CSVParser::linesUntilEndOfStream()
{
    QString text = QStringLiteral("id,name\n1,\"Web, Host\"\n2,\n");
    QTextStream stream(&text);
    CSVParser parser(&stream);

    QCOMPARE(parser.parseLine(), int(CSVParser::LineParsed));
    QCOMPARE(parser.lineNumber(), qint64(1));
    QCOMPARE(describe(parser.fields()), QStringLiteral("id|name"));
    QCOMPARE(parser.parseLine(), int(CSVParser::LineParsed));
    QCOMPARE(describe(parser.fields()), QStringLiteral("1|Web, Host"));
    QCOMPARE(parser.parseLine(), int(CSVParser::LineParsed));
    QCOMPARE(parser.lineNumber(), qint64(3));
    QCOMPARE(describe(parser.fields()), QStringLiteral("2"));

    QCOMPARE(parser.parseLine(), int(CSVParser::EndOfStream));
    QCOMPARE(parser.lineNumber(), qint64(3));
    QCOMPARE(describe(parser.fields()), QStringLiteral("2"));
}

void tst_CSVParser::longLineComesInPieces()
{
    QString text = QString(3000, QLatin1Char('x'));
    QTextStream stream(&text);
    CSVParser parser(&stream);

    QCOMPARE(parser.parseLine(), int(CSVParser::LineParsed));
    QCOMPARE(parser.fields().value(0).size(), 2048);
    QCOMPARE(parser.parseLine(), int(CSVParser::LineParsed));
    QCOMPARE(parser.fields().value(0).size(), 952);
    QCOMPARE(parser.lineNumber(), qint64(2));
    QCOMPARE(parser.parseLine(), int(CSVParser::EndOfStream));
}

void tst_CSVParser::statusTexts_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "line parsed";
    QTest::newRow("1") << 1 << "end of stream";
    QTest::newRow("2") << 2 << "line length exceeded";
    QTest::newRow("3") << 3 << "error";
    QTest::newRow("7") << 7 << "error";
    QTest::newRow("-1") << -1 << "error";
}

void tst_CSVParser::statusTexts()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    QCOMPARE(CSVParser::statusText(status), text);
}

QTEST_GUILESS_MAIN(tst_CSVParser)
#include "tst_csvparser.moc"
