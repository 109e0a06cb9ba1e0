#include "systemsxml_p.h"

#include <QMimeData>
#include <QXmlStreamReader>

namespace CVReportView {
namespace SystemsXml {

namespace {

bool isPlainXml(const QByteArray &data)
{
    QXmlStreamReader reader(data);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > maxDepth)
                return false;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::DTD:
            if (!reader.entityDeclarations().isEmpty())
                return false;
            break;
        default:
            break;
        }
    }
    return !reader.hasError();
}

} // namespace

bool parse(const QByteArray &data, const QString &docType, QDomDocument *document)
{
    if (data.size() > maxBytes || !isPlainXml(data))
        return false;
    *document = QDomDocument(docType);
    return document->setContent(data, false);
}

QDomElement droppedElement(const QMimeData *data, QDomDocument *document)
{
    if (!data || !parse(data->data(QLatin1String(mimeType)), QLatin1String(fragmentDocType),
                        document))
        return QDomElement();
    return document->documentElement();
}

} // namespace SystemsXml
} // namespace CVReportView
