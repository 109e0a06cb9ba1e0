#ifndef CVREPORTVIEW_VALIDATIONMESSAGEHANDLER_P_H
#define CVREPORTVIEW_VALIDATIONMESSAGEHANDLER_P_H

#include <QAbstractMessageHandler>
#include <QRegExp>
#include <QSourceLocation>
#include <QString>

namespace CVReportView {

// Keeps the last message of a schema validation, its markup taken out.
class ValidationMessageHandler : public QAbstractMessageHandler
{
public:
    QString description;
    QSourceLocation sourceLocation;

protected:
    void handleMessage(QtMsgType, const QString &text, const QUrl &,
                       const QSourceLocation &location) override
    {
        description = text;
        description.remove(QRegExp(QStringLiteral("<[^>]*>")));
        sourceLocation = location;
    }
};

} // namespace CVReportView

#endif
