#include "chunkdevice.h"
#include "fetchruntest.h"
#include "ipcparser.h"

#include <QFile>
#include <QtTest>

using CV::IPCSerializer;
using CVReportView::IPCParser;

namespace {

QByteArray fixture(const char *name)
{
    QFile file(QFINDTESTDATA("data") + QLatin1Char('/') + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll();
}

const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

QByteArray document(const QByteArray &messages, const QByteArray &version = "1.1")
{
    return declaration + "<cvipc version=\"" + version + "\">" + messages + "</cvipc>";
}

// Every signal of a parser as one line: "parsed <type> <id> <value>" or "error <text> @l:c".
class Recorder : public QObject
{
public:
    explicit Recorder(IPCParser *parser)
    {
        connect(parser, &IPCParser::parsed, this,
                [this](IPCSerializer::MessageTypes type, int id, const QVariant &value) {
                    const QString text = FetchRunTest::describe(value);
                    const char *kind = value.userType() == QMetaType::Int ? "int" : "";
                    lines << QStringLiteral("parsed %1 %2 %3%4")
                                 .arg(int(type))
                                 .arg(id)
                                 .arg(text, QLatin1String(kind));
                });
        connect(parser, &IPCParser::error, this, [this](const QString &text, int line,
                                                        int column) {
            lines << QStringLiteral("error %1 @%2:%3").arg(text).arg(line).arg(column);
        });
    }
    QStringList lines;
    QStringList errors() const { return lines.filter(QRegularExpression("^error ")); }
};

QStringList expectedEveryElement()
{
    QStringList lines;
    for (const char *line : {
    "parsed 9 -1 Corvane Data Fetcher 15.1 for Tallyscope 1.2v15",
    "parsed 11 13 1int",
    "parsed 12 13 Fetch list data from /Sales?Group/",
    "parsed 3 13 Awaiting server response",
    "parsed 0 13 0/40/100",
    "parsed 1 13 7579int",
    "parsed 2 13 65536int",
    "parsed 4 13 19int",
    "parsed 5 13 120int",
    "parsed 8 2 Unknown field \"Nope\" in threshold",
    "parsed 6 3 Request failed & was dropped",
    "parsed 7 4 CVDB Error: cid: 4294967295, msg: No such path, type: list, path: /Lab?Group/, "
    "start: 2024-03-01 00:00, end: 2024-03-02 00:00, splittype: none, numvalues: 24, "
    "recursivedepth: 2",
    "parsed 10 5 raw",
    "parsed 13 -1 sent 3 commands",
    "parsed 9 -1 Done <all> in Zürich" })
        lines << QString::fromUtf8(line);
    return lines;
}

} // namespace

class tst_IPCParser : public QObject
{
    Q_OBJECT

private slots:
    void everyElementOfVersion11();
    void version10();
    void documents_data();
    void documents();
    void inputFromEveryConstructor_data();
    void inputFromEveryConstructor();
    void chunks_data();
    void chunks();
    void elementSplitInTwoGivesOneMessageOnSecondCall();
    void prematureEndIsNotReported();
    void brokenDocumentIsReportedOnEveryCall();
};

void tst_IPCParser::everyElementOfVersion11()
{
    IPCParser parser(fixture("every_element_1_1.xml"));
    Recorder recorder(&parser);
    parser.parse();
    QCOMPARE(recorder.lines, expectedEveryElement());
}

void tst_IPCParser::version10()
{
    IPCParser parser(fixture("version_1_0.xml"));
    Recorder recorder(&parser);
    parser.parse();
    QCOMPARE(recorder.lines, QStringList({ "parsed 11 2 0int", "parsed 12 2 Fetch graph data",
                                           "parsed 0 2 0/100/100", "parsed 5 2 288int" }));
}

void tst_IPCParser::documents_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("rows 3 120") << document("<rows id=\"3\" value=\"120\"/>")
                                << QStringList{ "parsed 5 3 120int" };
    QTest::newRow("text value before id") << document("<text value=\"v\" id=\"4\"/>")
                                          << QStringList{ "parsed 3 -1 v" };
    QTest::newRow("text without value") << document("<text id=\"4\"/>") << QStringList{};
    QTest::newRow("progress with id only") << document("<progress id=\"2\"/>")
                                           << QStringList{ "parsed 0 2 0/0/100" };
    QTest::newRow("number that is no number") << document("<rate id=\"x\" value=\"fast\"/>")
                                              << QStringList{ "parsed 1 0 0int" };
    QTest::newRow("cvdberror id 5 cid 77 depth 3")
        << document("<cvdberror id=\"5\" cid=\"77\" msg=\"m\" recursivedepth=\"3\"/>")
        << QStringList{ "parsed 7 5 CVDB Error: cid: 77, msg: m, type: , path: , start: , "
                        "end: , splittype: , recursivedepth: 3" };
    QTest::newRow("cvdberror depth 1 and no values")
        << document("<cvdberror id=\"1\" cid=\"2\" msg=\"m\" recursivedepth=\"1\" "
                    "numvalues=\"0\"/>")
        << QStringList{ "parsed 7 1 CVDB Error: cid: 2, msg: m, type: , path: , start: , "
                        "end: , splittype: " };
    QTest::newRow("debug ignores id") << document("<debug id=\"8\" text=\"t\"/>")
                                      << QStringList{ "parsed 13 -1 t" };
    QTest::newRow("data without text") << document("<data id=\"6\"/>")
                                       << QStringList{ "parsed 10 6 " };
    QTest::newRow("element foo")
        << document("<foo id=\"1\" value=\"2\"/><rows id=\"1\" value=\"2\"/>")
        << QStringList{ "error IPCParser: Error: Unexpected element: foo @1:82",
                        "parsed 5 1 2int" };
    QTest::newRow("children of an unknown element are messages")
        << document("<group><rows id=\"1\" value=\"2\"/></group>")
        << QStringList{ "error IPCParser: Error: Unexpected element: group @1:66",
                        "parsed 5 1 2int" };
    QTest::newRow("newline between elements")
        << document("<rows id=\"1\" value=\"2\"/>\n<rows id=\"1\" value=\"3\"/>")
        << QStringList{ "parsed 5 1 2int", "error IPCParser: Error: Unexpected text: \"\n\" @2:1",
                        "parsed 5 1 3int" };
    QTest::newRow("comment between elements")
        << document("<!--note--><rows id=\"1\" value=\"3\"/>")
        << QStringList{ "error IPCParser: Error: Unexpected text: \"note\" @1:70",
                        "parsed 5 1 3int" };
    QTest::newRow("version 2.0") << document("<rows id=\"1\" value=\"2\"/>", "2.0")
                                 << QStringList{ "error IPCParser: Error: Unsupported CVIPC "
                                                 "version (2.0) @1:59" };
    QTest::newRow("version 1.2") << document("<rows id=\"1\" value=\"2\"/>", "1.2")
                                 << QStringList{ "error IPCParser: Error: Unsupported CVIPC "
                                                 "version (1.2) @1:59" };
    QTest::newRow("version 1.1.5") << document("<rows id=\"1\" value=\"2\"/>", "1.1.5")
                                   << QStringList{ "parsed 5 1 2int" };
    QTest::newRow("version 1.") << document("<rows id=\"1\" value=\"2\"/>", "1.")
                                << QStringList{ "parsed 5 1 2int" };
    QTest::newRow("version 1") << document("<rows id=\"1\" value=\"2\"/>", "1")
                               << QStringList{ "parsed 5 1 2int" };
    QTest::newRow("root without version")
        << declaration + "<cvipc><rows id=\"1\" value=\"2\"/></cvipc>" << QStringList{};
    QTest::newRow("no declaration") << QByteArray("<cvipc version=\"1.1\"><rows id=\"1\" "
                                                  "value=\"2\"/></cvipc>")
                                    << QStringList{};
    QTest::newRow("other root before cvipc")
        << declaration + "<other><rows id=\"1\" value=\"2\"/><cvipc version=\"1.1\">"
                         "<rows id=\"7\" value=\"8\"/></cvipc></other>"
        << QStringList{ "parsed 5 7 8int" };
}

void tst_IPCParser::documents()
{
    QFETCH(QByteArray, input);
    QFETCH(QStringList, expected);
    IPCParser parser(input);
    Recorder recorder(&parser);
    parser.parse();
    QCOMPARE(recorder.lines, expected);
}

void tst_IPCParser::inputFromEveryConstructor_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("QByteArray") << 0;
    QTest::newRow("QString") << 1;
    QTest::newRow("const char *") << 2;
}

void tst_IPCParser::inputFromEveryConstructor()
{
    QFETCH(int, kind);
    const QByteArray data = document("<text id=\"1\" value=\"Zürich\"/>");
    std::unique_ptr<IPCParser> parser;
    if (kind == 0)
        parser = std::make_unique<IPCParser>(data);
    else if (kind == 1)
        parser = std::make_unique<IPCParser>(QString::fromUtf8(data));
    else
        parser = std::make_unique<IPCParser>(data.constData());
    Recorder recorder(parser.get());
    parser->parse();
    QCOMPARE(recorder.lines, QStringList({ QString::fromUtf8("parsed 3 1 Zürich") }));
}

void tst_IPCParser::chunks_data()
{
    QTest::addColumn<int>("chunkSize");
    for (int size : { 1, 2, 7, 64, 1000 })
        QTest::newRow(qPrintable(QStringLiteral("%1 bytes").arg(size))) << size;
}

void tst_IPCParser::chunks()
{
    QFETCH(int, chunkSize);
    const QByteArray data = fixture("every_element_1_1.xml");
    ChunkDevice device;
    IPCParser parser(&device);
    Recorder recorder(&parser);
    for (int offset = 0; offset < data.size(); offset += chunkSize) {
        device.feed(data.mid(offset, chunkSize));
        parser.parse();
    }
    QCOMPARE(recorder.lines, expectedEveryElement());
}

void tst_IPCParser::elementSplitInTwoGivesOneMessageOnSecondCall()
{
    const QByteArray data = document("<progress id=\"2\" min=\"0\" value=\"7\" max=\"10\"/>");
    const int split = data.indexOf("value=") + 3;
    ChunkDevice device;
    IPCParser parser(&device);
    Recorder recorder(&parser);
    device.feed(data.left(split));
    parser.parse();
    QCOMPARE(recorder.lines, QStringList());
    device.feed(data.mid(split));
    parser.parse();
    QCOMPARE(recorder.lines, QStringList({ "parsed 0 2 0/7/10" }));
}

void tst_IPCParser::prematureEndIsNotReported()
{
    ChunkDevice device;
    IPCParser parser(&device);
    Recorder recorder(&parser);
    device.feed(declaration + "<cvipc version=\"1.1\"><rows id=\"1\" value=\"2\"/><ro");
    parser.parse();
    parser.parse();
    QCOMPARE(recorder.lines, QStringList({ "parsed 5 1 2int" }));
}

void tst_IPCParser::brokenDocumentIsReportedOnEveryCall()
{
    ChunkDevice device;
    IPCParser parser(&device);
    Recorder recorder(&parser);
    device.feed(fixture("unclosed_attribute.xml"));
    parser.parse();
    QCOMPARE(recorder.lines.value(0), QStringLiteral("parsed 5 1 5int"));
    QCOMPARE(recorder.errors().size(), 1);
    QVERIFY2(recorder.errors().at(0).startsWith("error IPCParser: Error: "),
             qPrintable(recorder.errors().at(0)));

    // The reader reads no further: later output brings the same report and no message.
    device.feed("<rows id=\"1\" value=\"9\"/>");
    parser.parse();
    QCOMPARE(recorder.lines.size(), 3);
    QCOMPARE(recorder.lines.at(2), recorder.lines.at(1));
}

QTEST_GUILESS_MAIN(tst_IPCParser)
#include "tst_ipcparser.moc"
