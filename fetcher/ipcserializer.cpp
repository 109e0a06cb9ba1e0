#include "ipcserializer.h"

#include <QAbstractEventDispatcher>
#include <QByteArray>
#include <QFileDevice>
#include <QIODevice>

namespace CV {

namespace {

bool isXmlChar(uint c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
           || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Takes every write and keeps nothing: where the stream goes once its device has failed.
class DiscardingDevice : public QIODevice
{
public:
    explicit DiscardingDevice(QObject *parent) : QIODevice(parent) { open(WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 size) override { return size; }
};

// Hands the file's buffer to the system. A short write is not yet a failure: the rest is
// written again while that makes progress, and the write that takes nothing gives the
// system's reason.
bool flushFile(QFileDevice *file)
{
    qint64 left = file->bytesToWrite();
    while (!file->flush()) {
        const qint64 now = file->bytesToWrite();
        if (now == 0 || now >= left)
            return false;
        left = now;
    }
    return true;
}

} // namespace

IPCSerializer::IPCSerializer(QIODevice *device, QObject *parent)
    : QObject(parent), writer(device)
{
    startDocument();
    // The elements written through xmlWriter() reach the reader at the latest when the
    // program next waits for something to happen.
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher && qobject_cast<QFileDevice *>(device))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &IPCSerializer::flush);
}

IPCSerializer::IPCSerializer(QByteArray *array, QObject *parent)
    : QObject(parent), writer(array)
{
    startDocument();
}

IPCSerializer::IPCSerializer(QString *string, QObject *parent)
    : QObject(parent), writer(string)
{
    startDocument();
}

IPCSerializer::~IPCSerializer()
{
    // Its receivers may be going as well: a failure this late is the owner's to ask for.
    blockSignals(true);
    finish();
}

void IPCSerializer::finish()
{
    if (finished)
        return;
    finished = true;
    writer.writeEndDocument();
    flush();
}

void IPCSerializer::startDocument()
{
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("cvipc"));
    writer.writeAttribute(QStringLiteral("version"),
                          QStringLiteral("%1.%2").arg(versionMajor).arg(versionMinor));
}

void IPCSerializer::beginMessage(const QString &element)
{
    writer.writeStartElement(element);
}

void IPCSerializer::endMessage()
{
    // An empty element's "/>" would wait in the writer for the next message: closed here,
    // the message is whole.
    writer.writeEndElement();
    flush();
}

void IPCSerializer::flush()
{
    if (failed)
        return;
    // The reader follows the run by the stream, so a message must not wait in the buffer of
    // a file or pipe until it fills or the run ends.
    QIODevice *device = writer.device();
    auto *file = qobject_cast<QFileDevice *>(device);
    if ((!file || flushFile(file)) && !writer.hasError())
        return;
    failed = true;
    const QString reason = device->errorString();
    writer.setDevice(new DiscardingDevice(this));
    emit writeFailed(reason);
}

QString IPCSerializer::xmlText(const QString &text)
{
    QString clean;
    const int length = text.size();
    for (int i = 0; i < length; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < length && text.at(i + 1).isLowSurrogate()) {
            clean.append(c);
            clean.append(text.at(++i));
        } else if (isXmlChar(c.unicode()) && !c.isSurrogate()) {
            clean.append(c);
        } else {
            clean.append(QChar(QChar::ReplacementCharacter));
        }
    }
    return clean;
}

void IPCSerializer::writeIdValue(const QString &element, int id, int value)
{
    beginMessage(element);
    writer.writeAttribute(QStringLiteral("id"), QString::number(id));
    writer.writeAttribute(QStringLiteral("value"), QString::number(value));
    endMessage();
}

void IPCSerializer::writeIdText(const QString &element, int id, const QString &attribute,
                                const QString &text)
{
    beginMessage(element);
    writer.writeAttribute(QStringLiteral("id"), QString::number(id));
    writer.writeAttribute(attribute, xmlText(text));
    endMessage();
}

void IPCSerializer::taskProgress(int id, ProgressStatus status)
{
    beginMessage(QStringLiteral("progress"));
    writer.writeAttribute(QStringLiteral("id"), QString::number(id));
    writer.writeAttribute(QStringLiteral("min"), QString::number(status.minimum));
    writer.writeAttribute(QStringLiteral("value"), QString::number(status.value));
    writer.writeAttribute(QStringLiteral("max"), QString::number(status.maximum));
    endMessage();
}

void IPCSerializer::taskBytes(int id, int bytes)
{
    writeIdValue(QStringLiteral("bytes"), id, bytes);
}

void IPCSerializer::taskRate(int id, int rate)
{
    writeIdValue(QStringLiteral("rate"), id, rate);
}

void IPCSerializer::taskText(int id, QString text)
{
    writeIdText(QStringLiteral("text"), id, QStringLiteral("value"), text);
}

void IPCSerializer::taskRows(int id, int rows)
{
    writeIdValue(QStringLiteral("rows"), id, rows);
}

void IPCSerializer::taskTime(int id, int time)
{
    writeIdValue(QStringLiteral("time"), id, time);
}

void IPCSerializer::taskCreate(int id, int parentid)
{
    beginMessage(QStringLiteral("taskcreate"));
    writer.writeAttribute(QStringLiteral("id"), QString::number(id));
    writer.writeAttribute(QStringLiteral("parentid"), QString::number(parentid));
    endMessage();
}

void IPCSerializer::taskTitle(int id, QString title)
{
    writeIdText(QStringLiteral("tasktitle"), id, QStringLiteral("text"), title);
}

void IPCSerializer::debug(QString message)
{
    beginMessage(QStringLiteral("debug"));
    writer.writeAttribute(QStringLiteral("text"), xmlText(message));
    endMessage();
}

void IPCSerializer::error(int id, QString desc)
{
    writeIdText(QStringLiteral("error"), id, QStringLiteral("text"), desc);
}

void IPCSerializer::warning(int id, QString desc)
{
    writeIdText(QStringLiteral("warning"), id, QStringLiteral("text"), desc);
}

void IPCSerializer::verbose(int id, QString desc)
{
    writeIdText(QStringLiteral("verbose"), id, QStringLiteral("text"), desc);
}

void IPCSerializer::message(MessageTypes message, int id, QVariant value)
{
    switch (message) {
    case MessageTypeProgress:
        taskProgress(id, value.userType() == qMetaTypeId<ProgressStatus>()
                             ? value.value<ProgressStatus>()
                             : ProgressStatus());
        return;
    case MessageTypeRate:
        taskRate(id, value.toInt());
        return;
    case MessageTypeBytes:
        taskBytes(id, value.toInt());
        return;
    case MessageTypeText:
        taskText(id, value.toString());
        return;
    case MessageTypeTime:
        taskTime(id, value.toInt());
        return;
    case MessageTypeRows:
        taskRows(id, value.toInt());
        return;
    case MessageTypeError:
        error(id, value.toString());
        return;
    case MessageTypeWarning:
        warning(id, value.toString());
        return;
    case MessageTypeVerbose:
        verbose(id, value.toString());
        return;
    case MessageTypeTaskCreate:
        taskCreate(id, value.toInt());
        return;
    case MessageTypeTaskTitle:
        taskTitle(id, value.toString());
        return;
    case MessageTypeDebug:
        debug(value.toString());
        return;
    case MessageTypeCvdbError:
    case MessageTypeData:
        break;
    }
    warning(id, QStringLiteral("Warning: Unhandled message type %1 in IPCSerializer.")
                    .arg(int(message)));
}

} // namespace CV
