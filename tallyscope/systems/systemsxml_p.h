#ifndef SYSTEMSXML_P_H
#define SYSTEMSXML_P_H

#include <QByteArray>
#include <QDomDocument>
#include <QString>

class QMimeData;

// The XML forms of the tree of systems: the drag data of one item and the export file. Both
// come from outside the program (another program's drag, a file someone handed over), so
// they are checked before the document model sees them.
namespace CVReportView {
namespace SystemsXml {

const char mimeType[] = "application/x-cvclient-system";
const char fragmentDocType[] = "cvclient-sysmgr-fragment-1";
const char exportDocType[] = "cvclient-systemmanager-export";

// Larger than any real tree of systems; bounds what a hostile file costs.
const int maxBytes = 4 * 1024 * 1024;
// Element nesting, the root included.
const int maxDepth = 34;

// Parses data into a document created with that document type name. False for data that is
// too large, nested deeper than maxDepth, declares entities or is not well-formed XML.
bool parse(const QByteArray &data, const QString &docType, QDomDocument *document);

// The "name" of an element read into the tree, without the "/" that the settings take for a
// group separator.
inline QString nameOf(const QDomElement &element)
{
    return element.attribute(QStringLiteral("name")).replace(QLatin1Char('/'), QLatin1Char('-'));
}

// The element of a drag of the systems tree, kept alive by document; null when the data does
// not parse.
QDomElement droppedElement(const QMimeData *data, QDomDocument *document);

} // namespace SystemsXml
} // namespace CVReportView

#endif
