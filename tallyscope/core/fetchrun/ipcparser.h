#ifndef CVREPORTVIEW_IPCPARSER_H
#define CVREPORTVIEW_IPCPARSER_H

#include "ipcserializer.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

class QByteArray;
class QIODevice;
class QXmlStreamReader;

namespace CVReportView {

// Reads the cvipc document of a fetcher (versions 1.0 and 1.1) and emits one parsed() per
// message element. Reading is incremental: parse() takes what has arrived and, at a premature
// end, waits quietly for the next call. Malformed XML, an unsupported version, unexpected
// elements and stray text go out through error() with the position where they were met.
class IPCParser : public QObject
{
    Q_OBJECT

public:
    // The device (not owned) is read as its data arrives.
    explicit IPCParser(QIODevice *device, QObject *parent = nullptr);
    explicit IPCParser(const QByteArray &data, QObject *parent = nullptr);
    explicit IPCParser(const QString &data, QObject *parent = nullptr);
    explicit IPCParser(const char *data, QObject *parent = nullptr);
    ~IPCParser() override;

    // Reads every token that is available; never blocks.
    void parse();

    // "IPCParser: Error: " in front of text: the form of every error().
    static QString errorText(const QString &text);
    qint64 lineNumber() const;
    qint64 columnNumber() const;

signals:
    void parsed(CV::IPCSerializer::MessageTypes type, int id, QVariant value);
    void error(QString text, int line, int column);

private:
    enum State { WaitingForDocument = 0, WaitingForRoot = 1, ReadingMessages = 2 };

    void checkRoot();
    void readMessage();
    void readCvdbError();
    void reportError(const QString &text);

    std::unique_ptr<QXmlStreamReader> reader;
    State state = WaitingForDocument;
};

} // namespace CVReportView

#endif
