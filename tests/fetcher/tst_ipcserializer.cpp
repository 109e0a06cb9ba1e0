/*
 * Drives IPCSerializer and checks the exact XML text it leaves in a QString or on a QIODevice. The
 * text sits inside a cvipc root with version 1.1. The body helper cuts the declaration and the
 * root tags away, so most rows compare only the elements. The written helper scopes the serializer
 * so that its destruction closes the root before the text is read. Data-driven rows store each
 * call to make as a Writer lambda next to the element it must produce. Further tests cover
 * escaping and cleaning of texts, a device that fills up, and formatting switched on after the
 * root is open.
 */
#include "ipcserializer.h"

#include <QBuffer>
#include <QXmlStreamReader>
#include <QtTest>

#include <functional>

using CV::IPCSerializer;
using CV::ProgressStatus;

namespace {

// The elements between <cvipc ...> and </cvipc> of a document written without formatting.
QString body(const QString &document)
{
    // Matches the opening tag literally, so the root must carry the version attribute in exactly
    // this spelling; lastIndexOf finds the closing tag even when formatting puts text between it
    // and the last element.
    const int open = document.indexOf(QLatin1String("<cvipc version=\"1.1\">"));
    const int close = document.lastIndexOf(QLatin1String("</cvipc>"));
    // A missing root yields a marker that equals no expected row, so QCOMPARE fails and prints it
    // instead of mid() working from -1.
    if (open < 0 || close < 0)
        return QStringLiteral("<no cvipc root>");
    // Skips the 21 characters of the opening tag; with the tag at offset 0, the body starts at
    // offset 21.
    const int start = open + int(qstrlen("<cvipc version=\"1.1\">"));
    return document.mid(start, close - start);
}

// The inner scope destroys the serializer before the text is returned, and that destruction writes
// the closing root tag that body() looks for.
QString written(const std::function<void(IPCSerializer &)> &write)
{
    QString document;
    {
        // With a QString target the declaration has no encoding attribute, as autoFormatting
        // shows, unlike the UTF-8 declaration written to a device.
        IPCSerializer serializer(&document);
        write(serializer);
    }
    return document;
}

// Fills the three fields as given, without ordering them, so rows can pass a minimum above the
// maximum.
ProgressStatus progress(int minimum, int value, int maximum)
{
    ProgressStatus status;
    status.minimum = minimum;
    status.value = value;
    status.maximum = maximum;
    return status;
}

// Takes the first room bytes written to it and refuses every write after them, as a disk
// that fills up; counts the writes it refused.
class FillingDevice : public QIODevice
{
public:
    // Opens itself write-only, so the serializer can write without the test opening the device
    // first.
    explicit FillingDevice(qint64 room) : room(room) { open(WriteOnly); }

    // Bytes accepted so far; never more than room, because a refused write takes nothing.
    QByteArray taken;
    // Number of writes that returned -1; the failure test expects exactly one.
    int refused = 0;

protected:
    // The device is write-only; -1 reports that nothing can be read.
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        // A write is taken only whole: with room 150 and 140 bytes taken, a 10-byte write fits,
        // but an 11-byte one is refused and none of it is kept.
        if (taken.size() + size > room) {
            ++refused;
            // This text is what the serializer must pass on through writeFailed, as
            // failedWriteIsReportedOnce compares it.
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        taken.append(data, int(size));
        return size;
    }

private:
    const qint64 room;
};

} // namespace

using Writer = std::function<void(IPCSerializer &)>;
// Lets std::function values travel through QTest data columns, which store them in QVariant.
Q_DECLARE_METATYPE(Writer)

class tst_IPCSerializer : public QObject
{
    Q_OBJECT

private slots:
    void documentOnDevice();
    void elements_data();
    void elements();
    void unhandledMessageTypes_data();
    void unhandledMessageTypes();
    void textsComeBackUnchanged();
    void forbiddenCharacters_data();
    void forbiddenCharacters();
    void autoFormatting();
    void failedWriteIsReportedOnce_data();
    void failedWriteIsReportedOnce();
};

// On a device the whole document has no formatting whitespace, ends with the closing tag and one
// newline, and the serializer leaves the device open when destroyed.
void tst_IPCSerializer::documentOnDevice()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        IPCSerializer serializer(&buffer);
        serializer.verbose(-1, QStringLiteral("Corvane Data Fetcher 15.1 for Tallyscope 1.2v15"));
    }
    QCOMPARE(buffer.data(),
             QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><cvipc version=\"1.1\">"
                        "<verbose id=\"-1\" text=\"Corvane Data Fetcher 15.1 for Tallyscope "
                        "1.2v15\"/></cvipc>\n"));
    QVERIFY(buffer.isOpen());
}

// Each row pairs one call with the single element it must produce; ids are written as given,
// negative ones included, and debug never carries an id.
void tst_IPCSerializer::elements_data()
{
    QTest::addColumn<Writer>("write");
    QTest::addColumn<QString>("expected");

    QTest::newRow("taskProgress") << Writer([](IPCSerializer &s) {
        s.taskProgress(3, progress(0, 40, 100));
    }) << "<progress id=\"3\" min=\"0\" value=\"40\" max=\"100\"/>";
    // The serializer writes progress values as given and does not check that min, value and max
    // are in order.
    QTest::newRow("taskProgress min above max") << Writer([](IPCSerializer &s) {
        s.taskProgress(3, progress(9, 5, 1));
    }) << "<progress id=\"3\" min=\"9\" value=\"5\" max=\"1\"/>";
    QTest::newRow("taskBytes") << Writer([](IPCSerializer &s) { s.taskBytes(1, 2048); })
                               << "<bytes id=\"1\" value=\"2048\"/>";
    QTest::newRow("taskRate") << Writer([](IPCSerializer &s) { s.taskRate(1, -5); })
                              << "<rate id=\"1\" value=\"-5\"/>";
    QTest::newRow("taskText") << Writer([](IPCSerializer &s) { s.taskText(2, "Done"); })
                              << "<text id=\"2\" value=\"Done\"/>";
    QTest::newRow("taskRows") << Writer([](IPCSerializer &s) { s.taskRows(2, 17); })
                              << "<rows id=\"2\" value=\"17\"/>";
    QTest::newRow("taskTime") << Writer([](IPCSerializer &s) { s.taskTime(2, 250); })
                              << "<time id=\"2\" value=\"250\"/>";
    QTest::newRow("taskCreate parent -1") << Writer([](IPCSerializer &s) {
        s.taskCreate(7, -1);
    }) << "<taskcreate id=\"7\" parentid=\"-1\"/>";
    QTest::newRow("taskTitle") << Writer([](IPCSerializer &s) { s.taskTitle(7, "Hosts"); })
                               << "<tasktitle id=\"7\" text=\"Hosts\"/>";
    QTest::newRow("debug has no id") << Writer([](IPCSerializer &s) { s.debug("d"); })
                                     << "<debug text=\"d\"/>";
    QTest::newRow("error") << Writer([](IPCSerializer &s) { s.error(-1, "bad"); })
                           << "<error id=\"-1\" text=\"bad\"/>";
    QTest::newRow("warning") << Writer([](IPCSerializer &s) { s.warning(4, "w"); })
                             << "<warning id=\"4\" text=\"w\"/>";
    QTest::newRow("verbose") << Writer([](IPCSerializer &s) { s.verbose(4, "v"); })
                             << "<verbose id=\"4\" text=\"v\"/>";

    QTest::newRow("message progress") << Writer([](IPCSerializer &s) {
        s.message(IPCSerializer::MessageTypeProgress, 1,
                  QVariant::fromValue(progress(0, 3, 9)));
    }) << "<progress id=\"1\" min=\"0\" value=\"3\" max=\"9\"/>";
    // A payload that is not a ProgressStatus does not print the int 55; the row expects the values
    // 0, 0 and 100 instead.
    QTest::newRow("message progress of an int") << Writer([](IPCSerializer &s) {
        s.message(IPCSerializer::MessageTypeProgress, 1, 55);
    }) << "<progress id=\"1\" min=\"0\" value=\"0\" max=\"100\"/>";
    QTest::newRow("message rate") << Writer([](IPCSerializer &s) {
        s.message(IPCSerializer::MessageTypeRate, 1, 10);
    }) << "<rate id=\"1\" value=\"10\"/>";
    QTest::newRow("message bytes") << Writer([](IPCSerializer &s) {
        s.message(IPCSerializer::MessageTypeBytes, 1, 11);
    }) << "<bytes id=\"1\" value=\"11\"/>";
    QTest::newRow("message text") << Writer([](IPCSerializer &s) {
        s.message(IPCSerializer::MessageTypeText, 1, "t");
    }) << "<text id=\"1\" value=\"t\"/>";
    QTest::newRow("message time") << Writer([](IPCSerializer &s) {
        s.message(IPCSerializer::MessageTypeTime, 1, 12);
    }) << "<time id=\"1\" value=\"12\"/>";
    QTest::newRow("message rows") << Writer([](IPCSerializer &s) {
        s.message(IPCSerializer::MessageTypeRows, 1, 13);
    }) << "<rows id=\"1\" value=\"13\"/>";
    QTest::newRow("message error") << Writer([](IPCSerializer &s) {
        s.message(IPCSerializer::MessageTypeError, 1, "e");
    }) << "<error id=\"1\" text=\"e\"/>";
    QTest::newRow("message warning") << Writer([](IPCSerializer &s) {
        s.message(IPCSerializer::MessageTypeWarning, 1, "w");
    }) << "<warning id=\"1\" text=\"w\"/>";
    QTest::newRow("message verbose") << Writer([](IPCSerializer &s) {
        s.message(IPCSerializer::MessageTypeVerbose, 1, "v");
    }) << "<verbose id=\"1\" text=\"v\"/>";
    QTest::newRow("message taskcreate") << Writer([](IPCSerializer &s) {
        s.message(IPCSerializer::MessageTypeTaskCreate, 5, 2);
    }) << "<taskcreate id=\"5\" parentid=\"2\"/>";
    QTest::newRow("message tasktitle") << Writer([](IPCSerializer &s) {
        s.message(IPCSerializer::MessageTypeTaskTitle, 5, "T");
    }) << "<tasktitle id=\"5\" text=\"T\"/>";
    // message() with the debug type ignores the id of 5, exactly as debug() has none.
    QTest::newRow("message debug drops the id") << Writer([](IPCSerializer &s) {
        s.message(IPCSerializer::MessageTypeDebug, 5, "D");
    }) << "<debug text=\"D\"/>";
}

void tst_IPCSerializer::elements()
{
    QFETCH(Writer, write);
    QFETCH(QString, expected);
    // The first check covers the finished document, with the serializer already destroyed.
    QCOMPARE(body(written(write)), expected);

    // Whole on the device as soon as it is written, so that the reader need not wait for the
    // next message to read it.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // This serializer stays alive past the check, so its closing tag is not yet written and the
    // expected element must be the last bytes on the device.
    IPCSerializer serializer(&buffer);
    write(serializer);
    // On failure the message shows the whole buffer, declaration included.
    QVERIFY2(buffer.data().endsWith(expected.toUtf8()), buffer.data().constData());
}

// Type values that message() has no element for, including 42, which has no named enumerator at
// all.
void tst_IPCSerializer::unhandledMessageTypes_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("7 cvdberror") << 7;
    QTest::newRow("10 data") << 10;
    QTest::newRow("42") << 42;
}

void tst_IPCSerializer::unhandledMessageTypes()
{
    QFETCH(int, type);
    // The payload text is dropped; only the id and the type number reach the warning.
    const QString document = written([type](IPCSerializer &s) {
        // The cast takes any int, so values outside the enumeration reach message() as well.
        s.message(IPCSerializer::MessageTypes(type), 8, QStringLiteral("ignored"));
    });
    // An unhandled type becomes a warning with the same id whose text names the type number,
    // rather than being dropped.
    QCOMPARE(body(document),
             QStringLiteral("<warning id=\"8\" text=\"Warning: Unhandled message type %1 in "
                            "IPCSerializer.\"/>")
                 .arg(type));
}

void tst_IPCSerializer::textsComeBackUnchanged()
{
    // Quotes, apostrophes, angle brackets, an ampersand, a line feed, a carriage return and a tab
    // must all survive an attribute; XML attribute normalization would turn raw whitespace
    // characters into spaces.
    const QString text = QStringLiteral("a \"quoted\" 'text' <b> & c\nsecond line\r\tend");
    const QString document = written([&text](IPCSerializer &s) { s.error(-1, text); });
    QXmlStreamReader reader(document);
    QString read;
    // readNextStartElement descends into the root and skips every other element; it returns false
    // at the root's end or on a parse error.
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("error"))
            read = reader.attributes().value(QLatin1String("text")).toString();
        else if (reader.name() != QLatin1String("cvipc"))
            reader.skipCurrentElement();
    }
    // Checked after the loop, because a parse error also ends readNextStartElement's loop quietly.
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    QCOMPARE(read, text);
}

// Each character that XML 1.0 forbids becomes one U+FFFD and keeps its place: C0 controls other
// than tab, LF and CR, NUL, U+FFFE, U+FFFF and unpaired surrogates.
void tst_IPCSerializer::forbiddenCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const QString fffd(QChar(QChar::ReplacementCharacter));
    QTest::newRow("U+0001") << QStringLiteral("a\001b") << QString("a" + fffd + "b");
    // The explicit length of 5 keeps the NUL and the z after it, which a terminated string would
    // lose.
    QTest::newRow("U+001F and NUL") << QString::fromUtf16(u"x\u001Fy\u0000z", 5)
                                    << QString("x" + fffd + "y" + fffd + "z");
    QTest::newRow("U+FFFE") << QString(QChar(0xFFFE)) << fffd;
    QTest::newRow("U+FFFF") << QString(QChar(0xFFFF)) << fffd;
    QTest::newRow("lone high surrogate")
        << QString(QChar(0xD800)) + QStringLiteral("x") << QString(fffd + "x");
    QTest::newRow("lone low surrogate at the end")
        << QStringLiteral("x") + QString(QChar(0xDC00)) << QString("x" + fffd);
    // A valid surrogate pair is one character and is kept whole, so the cleaning treats pairs as a
    // unit, not as two lone surrogates.
    QTest::newRow("pair U+1F600 kept") << QString::fromUcs4(U"\U0001F600")
                                       << QString::fromUcs4(U"\U0001F600");
    QTest::newRow("tab, line feed, carriage return kept") << QStringLiteral("\t\n\r")
                                                          << QStringLiteral("\t\n\r");
    // U+D7FF and U+E000 lie on either side of the surrogate range and are allowed.
    QTest::newRow("U+D7FF and U+E000 kept") << QString::fromUtf16(u"\uD7FF\uE000")
                                            << QString::fromUtf16(u"\uD7FF\uE000");
}

void tst_IPCSerializer::forbiddenCharacters()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The static xmlText is checked on its own first, then through every call that writes text.
    QCOMPARE(IPCSerializer::xmlText(text), expected);

    // Every text slot cleans its text, so the document stays readable.
    const QString document = written([&text](IPCSerializer &s) {
        s.taskText(1, text);
        s.taskTitle(1, text);
        s.debug(text);
        s.error(1, text);
        s.warning(1, text);
        s.verbose(1, text);
    });
    QXmlStreamReader reader(document);
    int texts = 0;
    // Walks all tokens; anything that is not a start tag, and the root itself, is passed over.
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement
            || reader.name() == QLatin1String("cvipc"))
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        // taskText writes its text into a value attribute, while the other five calls use a text
        // attribute.
        const QString value = attributes.hasAttribute(QLatin1String("text"))
                                  ? attributes.value(QLatin1String("text")).toString()
                                  : attributes.value(QLatin1String("value")).toString();
        QCOMPARE(value, expected);
        ++texts;
    }
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    // Exactly six matches shows that no call dropped its element or split it into several.
    QCOMPARE(texts, 6);
}

void tst_IPCSerializer::failedWriteIsReportedOnce_data()
{
    QTest::addColumn<int>("room");
    // Room 0 refuses the very first write, the XML declaration.
    QTest::newRow("not even the declaration") << 0;
    // Room 150 takes the first writes and refuses a later one.
    QTest::newRow("the first messages") << 150;
}

// A device that takes no more of the stream is reported once, with its reason, and is given
// nothing after the write it refused: a stream with a gap would read as whole.
void tst_IPCSerializer::failedWriteIsReportedOnce()
{
    // Reasons reach the test only through the writeFailed signal.
    QFETCH(int, room);
    FillingDevice device(room);
    QStringList reasons;
    {
        IPCSerializer serializer(&device);
        connect(&serializer, &IPCSerializer::writeFailed,
                [&reasons](const QString &reason) { reasons << reason; });
        // Eight messages, finish() and the destructor give the serializer many chances to write
        // again after the refusal; the device must see none of them.
        for (int task = 1; task <= 8; ++task)
            serializer.taskText(task, QStringLiteral("Fetching"));
        serializer.finish();
    }
    // One reason, with the device's own error string, however many writes came after the failure.
    QCOMPARE(reasons, QStringList { QStringLiteral("No space left on device") });
    QCOMPARE(device.refused, 1);
    // Holds because FillingDevice keeps nothing from the write it refuses.
    QVERIFY(device.taken.size() <= room);
}

void tst_IPCSerializer::autoFormatting()
{
    QString document;
    {
        IPCSerializer serializer(&document);
        // xmlWriter() exposes the serializer's underlying writer, so its settings apply to all
        // later elements.
        serializer.xmlWriter()->setAutoFormatting(true);
        serializer.verbose(-1, QStringLiteral("one"));
        serializer.debug(QStringLiteral("two"));
    }
    // Switched on after the root was opened, as the fetcher does after its banner.
    QCOMPARE(document, QStringLiteral("<?xml version=\"1.0\"?><cvipc version=\"1.1\">\n"
                                      "    <verbose id=\"-1\" text=\"one\"/>\n"
                                      "    <debug text=\"two\"/>\n"
                                      "</cvipc>\n"));
}

// Builds a main() with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(tst_IPCSerializer)
#include "tst_ipcserializer.moc"
