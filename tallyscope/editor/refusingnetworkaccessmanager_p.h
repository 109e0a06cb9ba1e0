#ifndef CVREPORTVIEW_REFUSINGNETWORKACCESSMANAGER_P_H
#define CVREPORTVIEW_REFUSINGNETWORKACCESSMANAGER_P_H

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

namespace CVReportView {

// Fails every request, local files included: schema validation reads nothing but the text and
// the schema it is given, whatever a document or a schema refers to.
class RefusingNetworkAccessManager : public QNetworkAccessManager
{
public:
    explicit RefusingNetworkAccessManager(QObject *parent = nullptr)
        : QNetworkAccessManager(parent)
    {
    }

protected:
    QNetworkReply *createRequest(Operation, const QNetworkRequest &,
                                 QIODevice *outgoingData = nullptr) override
    {
        // A scheme nobody serves: the reply ends at once with ProtocolUnknownError.
        return QNetworkAccessManager::createRequest(
                GetOperation, QNetworkRequest(QUrl(QStringLiteral("refused:"))), outgoingData);
    }
};

} // namespace CVReportView

#endif
