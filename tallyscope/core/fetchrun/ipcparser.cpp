#include "ipcparser.h"

#include "progressstatus.h"

#include <QByteArray>
#include <QIODevice>
#include <QStringList>
#include <QXmlStreamReader>

namespace CVReportView {

namespace {

using CV::IPCSerializer;

// The message elements whose value attribute carries the message; the message goes out when
// that attribute is met, with the id read up to then.
struct ValueMessage
{
    const char *element;
    const char *attribute;
    IPCSerializer::MessageTypes type;
    bool number;
};

const ValueMessage valueMessages[] = {
    { "rate", "value", IPCSerializer::MessageTypeRate, true },
    { "bytes", "value", IPCSerializer::MessageTypeBytes, true },
    { "text", "value", IPCSerializer::MessageTypeText, false },
    { "time", "value", IPCSerializer::MessageTypeTime, true },
    { "rows", "value", IPCSerializer::MessageTypeRows, true },
    { "error", "text", IPCSerializer::MessageTypeError, false },
    { "warning", "text", IPCSerializer::MessageTypeWarning, false },
    { "verbose", "text", IPCSerializer::MessageTypeVerbose, false },
    { "taskcreate", "parentid", IPCSerializer::MessageTypeTaskCreate, true },
    { "tasktitle", "text", IPCSerializer::MessageTypeTaskTitle, false },
};

const int registeredTypes = [] {
    qRegisterMetaType<CV::IPCSerializer::MessageTypes>("CV::IPCSerializer::MessageTypes");
    return 0;
}();

} // namespace

IPCParser::IPCParser(QIODevice *device, QObject *parent)
    : QObject(parent), reader(std::make_unique<QXmlStreamReader>(device))
{
}

IPCParser::IPCParser(const QByteArray &data, QObject *parent)
    : QObject(parent), reader(std::make_unique<QXmlStreamReader>(data))
{
}

IPCParser::IPCParser(const QString &data, QObject *parent)
    : QObject(parent), reader(std::make_unique<QXmlStreamReader>(data))
{
}

IPCParser::IPCParser(const char *data, QObject *parent)
    : QObject(parent), reader(std::make_unique<QXmlStreamReader>(data))
{
}

IPCParser::~IPCParser() = default;

QString IPCParser::errorText(const QString &text)
{
    return tr("IPCParser: Error: %1").arg(text);
}

qint64 IPCParser::lineNumber() const
{
    return reader->lineNumber();
}

qint64 IPCParser::columnNumber() const
{
    return reader->columnNumber();
}

void IPCParser::reportError(const QString &text)
{
    emit error(errorText(text), int(reader->lineNumber()), int(reader->columnNumber()));
}

void IPCParser::parse()
{
    while (!reader->atEnd()) {
        const QXmlStreamReader::TokenType token = reader->readNext();
        switch (state) {
        case WaitingForDocument:
            if (token == QXmlStreamReader::StartDocument
                && reader->documentVersion() == QLatin1String("1.0"))
                state = WaitingForRoot;
            break;
        case WaitingForRoot:
            if (token == QXmlStreamReader::StartElement && reader->name() == QLatin1String("cvipc"))
                checkRoot();
            break;
        case ReadingMessages:
            if (token == QXmlStreamReader::StartElement) {
                readMessage();
            } else if (token == QXmlStreamReader::EndElement) {
                if (reader->name() == QLatin1String("cvipc"))
                    state = WaitingForRoot;
            } else if (!reader->text().isEmpty()) {
                reportError(tr("Unexpected text: \"%1\"").arg(reader->text().toString()));
            }
            break;
        }
    }
    // A premature end is output still to come: the next call goes on from here.
    if (reader->hasError() && reader->error() != QXmlStreamReader::PrematureEndOfDocumentError)
        reportError(reader->errorString());
}

void IPCParser::checkRoot()
{
    const QXmlStreamAttributes attributes = reader->attributes();
    if (!attributes.hasAttribute(QLatin1String("version")))
        return;
    const QString version = attributes.value(QLatin1String("version")).toString();
    const QStringList parts = version.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    // A version without a minor part reads as minor 0.
    const int major = parts.value(0).toInt();
    const int minor = parts.value(1).toInt();
    if (major == 1 && (minor == 0 || minor == 1))
        state = ReadingMessages;
    else
        reportError(tr("Unsupported CVIPC version (%1)").arg(version));
}

void IPCParser::readMessage()
{
    const QStringRef name = reader->name();
    const QXmlStreamAttributes attributes = reader->attributes();

    if (name == QLatin1String("progress")) {
        int id = -1;
        CV::ProgressStatus progress;
        for (const QXmlStreamAttribute &attribute : attributes) {
            const QStringRef attributeName = attribute.name();
            if (attributeName == QLatin1String("id"))
                id = attribute.value().toInt();
            else if (attributeName == QLatin1String("min"))
                progress.minimum = attribute.value().toInt();
            else if (attributeName == QLatin1String("value"))
                progress.value = attribute.value().toInt();
            else if (attributeName == QLatin1String("max"))
                progress.maximum = attribute.value().toInt();
        }
        emit parsed(IPCSerializer::MessageTypeProgress, id, QVariant::fromValue(progress));
        return;
    }
    if (name == QLatin1String("cvdberror")) {
        readCvdbError();
        return;
    }
    if (name == QLatin1String("data") || name == QLatin1String("debug")) {
        const bool isData = name == QLatin1String("data");
        int id = -1;
        QString text;
        for (const QXmlStreamAttribute &attribute : attributes) {
            if (isData && attribute.name() == QLatin1String("id"))
                id = attribute.value().toInt();
            else if (attribute.name() == QLatin1String("text"))
                text = attribute.value().toString();
        }
        emit parsed(isData ? IPCSerializer::MessageTypeData : IPCSerializer::MessageTypeDebug,
                    id, text);
        return;
    }
    for (const ValueMessage &message : valueMessages) {
        if (name != QLatin1String(message.element))
            continue;
        int id = -1;
        for (const QXmlStreamAttribute &attribute : attributes) {
            if (attribute.name() == QLatin1String("id")) {
                id = attribute.value().toInt();
            } else if (attribute.name() == QLatin1String(message.attribute)) {
                const QVariant value = message.number ? QVariant(attribute.value().toInt())
                                                      : QVariant(attribute.value().toString());
                emit parsed(message.type, id, value);
            }
        }
        return;
    }
    reportError(tr("Unexpected element: %1").arg(name.toString()));
}

void IPCParser::readCvdbError()
{
    int id = -1;
    uint cid = 0;
    QString msg, type, path, startDate, endDate, splitType;
    int numValues = 0;
    int recursiveDepth = 1;
    const QXmlStreamAttributes attributes = reader->attributes();
    for (const QXmlStreamAttribute &attribute : attributes) {
        const QStringRef name = attribute.name();
        const QStringRef value = attribute.value();
        if (name == QLatin1String("id"))
            id = value.toInt();
        else if (name == QLatin1String("cid"))
            cid = value.toUInt();
        else if (name == QLatin1String("msg"))
            msg = value.toString();
        else if (name == QLatin1String("type"))
            type = value.toString();
        else if (name == QLatin1String("startdate"))
            startDate = value.toString();
        else if (name == QLatin1String("enddate"))
            endDate = value.toString();
        else if (name == QLatin1String("path"))
            path = value.toString();
        else if (name == QLatin1String("splittype"))
            splitType = value.toString();
        else if (name == QLatin1String("numvalues"))
            numValues = value.toInt();
        else if (name == QLatin1String("recursivedepth"))
            recursiveDepth = value.toInt();
    }
    QString text = QStringLiteral("CVDB Error: cid: %1, msg: %2, type: %3, path: %4, start: %5, "
                                  "end: %6, splittype: %7")
                       .arg(QString::number(cid), msg, type, path, startDate, endDate,
                            splitType);
    if (numValues != 0)
        text += QStringLiteral(", numvalues: %1").arg(numValues);
    if (recursiveDepth != 1)
        text += QStringLiteral(", recursivedepth: %1").arg(recursiveDepth);
    emit parsed(IPCSerializer::MessageTypeCvdbError, id, text);
}

} // namespace CVReportView
