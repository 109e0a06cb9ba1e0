#ifndef CV_IPCSERIALIZER_H
#define CV_IPCSERIALIZER_H

#include "progressstatus.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QXmlStreamWriter>

class QByteArray;
class QIODevice;

namespace CV {

// Writes the cvipc document by which a fetcher reports to the program that started it: the
// declaration and the opening <cvipc version="1.1"> when built, one empty element per
// message, the closing tag by finish() or when destroyed. Each message is written whole and,
// on a file or pipe, flushed, so that the reader gets it as it is written; the device is never
// closed, its owner does that. A write that fails is reported once by writeFailed, and nothing
// more reaches the device after it: a stream with a gap would read as whole.
class IPCSerializer : public QObject
{
    Q_OBJECT

public:
    enum MessageTypes {
        MessageTypeProgress = 0,
        MessageTypeRate = 1,
        MessageTypeBytes = 2,
        MessageTypeText = 3,
        MessageTypeTime = 4,
        MessageTypeRows = 5,
        MessageTypeError = 6,
        MessageTypeCvdbError = 7,
        MessageTypeWarning = 8,
        MessageTypeVerbose = 9,
        MessageTypeData = 10,
        MessageTypeTaskCreate = 11,
        MessageTypeTaskTitle = 12,
        MessageTypeDebug = 13
    };
    Q_ENUM(MessageTypes)

    static const int versionMajor = 1;
    static const int versionMinor = 1;

    IPCSerializer(QIODevice *device, QObject *parent = nullptr);
    IPCSerializer(QByteArray *array, QObject *parent = nullptr);
    IPCSerializer(QString *string, QObject *parent = nullptr);
    ~IPCSerializer() override;

    // For the writers of their own elements (field dump, server errors of the sources). They
    // pass every text through xmlText and close their elements; on a file or pipe, what they
    // wrote is flushed with the next message or when the event loop next waits.
    QXmlStreamWriter *xmlWriter() { return &writer; }

    // Writes the closing tag and hands the rest of the document to the device, once.
    void finish();

    // The text with every character that XML 1.0 does not allow (control characters, lone
    // surrogates, U+FFFE, U+FFFF) replaced by U+FFFD: a reader could not parse the document
    // past such a character.
    static QString xmlText(const QString &text);

signals:
    // The device took no more of the stream, for the reason given (the system's text).
    void writeFailed(const QString &reason);

public slots:
    void taskProgress(int id, CV::ProgressStatus status);
    void taskBytes(int id, int bytes);
    void taskRate(int id, int rate);
    void taskText(int id, QString text);
    void taskRows(int id, int rows);
    void taskTime(int id, int time);
    void taskCreate(int id, int parentid);
    void taskTitle(int id, QString title);
    void debug(QString message);
    void error(int id, QString desc);
    void warning(int id, QString desc);
    void verbose(int id, QString desc);
    void message(CV::IPCSerializer::MessageTypes message, int id, QVariant value);

private:
    void startDocument();
    void beginMessage(const QString &element);
    void endMessage();
    // Hands what was written to the reader when the device is a file or pipe; reports a
    // write that failed.
    void flush();
    void writeIdValue(const QString &element, int id, int value);
    void writeIdText(const QString &element, int id, const QString &attribute,
                     const QString &text);

    QXmlStreamWriter writer;
    bool failed = false;
    bool finished = false;
};

} // namespace CV

Q_DECLARE_METATYPE(CV::IPCSerializer::MessageTypes)

#endif
