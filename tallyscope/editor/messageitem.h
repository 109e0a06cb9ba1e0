#ifndef CVREPORTVIEW_MESSAGEITEM_H
#define CVREPORTVIEW_MESSAGEITEM_H

#include <QObject>
#include <QSourceLocation>
#include <QString>
#include <QTime>

namespace CVReportView {

// One message of the messages panel. Owned by its MessageModel; no QObject parent.
class MessageItem : public QObject
{
    Q_OBJECT

public:
    enum MessageTypes : int { Verbose = 0, Warning = 1, Error = 2, Info = 3 };
    Q_ENUM(MessageTypes)

    MessageItem();

    // "Verbose" for any value that is not Warning, Error or Info.
    static QString typeName(MessageTypes type);

    MessageTypes type = Warning;
    QString text;
    // Line and column -1: no location.
    QSourceLocation location;
    // Null: the message has no time.
    QTime time;
};

} // namespace CVReportView

#endif
