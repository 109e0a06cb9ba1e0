// Include expansion: every <include> element is replaced by the content of the local XML file
// it names, up to 20 nested levels.
#include "template.h"

#include "cvsingleton.h"
#include "sourcelocationstack.h"
#include "templatepaths.h"

#include <QDomDocumentFragment>
#include <QFile>

namespace CVReportView {

namespace {

const int maximumIncludeDepth = 20;

} // namespace

void Template::expandIncludes(QDomNode node, SourceLocationStack *stack)
{
    QDomNode child = node.firstChild();
    while (!child.isNull()) {
        const QDomNode next = child.nextSibling();
        if (child.isElement() && child.toElement().tagName().toLower() == QLatin1String("include")) {
            stack->setPosition(child.lineNumber(), child.columnNumber());
            includeDocument(child.toElement(), stack);
        } else {
            expandIncludes(child, stack);
        }
        child = next;
    }
}

void Template::includeDocument(QDomElement include, SourceLocationStack *stack)
{
    const QSourceLocation location = stack->locations.isEmpty() ? QSourceLocation()
                                                                : stack->locations.first();
    QDomNode parent = include.parentNode();

    if (stack->locations.size() > maximumIncludeDepth) {
        sendMessage(tr("Include depth exceeded %1 levels, skipping.").arg(maximumIncludeDepth),
                    Log::Error, location);
        parent.removeChild(include);
        return;
    }
    const QString chain = stack->toString();

    QUrl includeUrl(include.attribute(QStringLiteral("url")));
    if (includeUrl.scheme().isEmpty())
        includeUrl.setScheme(TemplateUrl::fileScheme());
    if (includeUrl.path().isEmpty()) {
        CVSingleton<Log>::instance()->addMsg(
            tr("%1Skipping empty or missing include url.").arg(chain), Log::Error, location);
        parent.removeChild(include);
        return;
    }
    if (includeUrl.scheme() != TemplateUrl::fileScheme()) {
        CVSingleton<Log>::instance()->addMsg(
            tr("%1Unsupported URL scheme \"%2\", only local files allowed.")
                .arg(chain, includeUrl.scheme()),
            Log::Error, location);
        parent.removeChild(include);
        return;
    }

    // Resolved from the top-level template, whose location decides what may be read.
    const QString path = resolveTemplatePath(includeUrl.path(), TemplateUrl(url));
    if (path.isEmpty()) {
        sendMessage(tr("%1Unable to locate local file \"%2\", skipping.")
                        .arg(chain, includeUrl.path()),
                    Log::Error, location);
        parent.removeChild(include);
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        sendMessage(tr("%1Error opening local file %2: %3").arg(chain, path, file.errorString()),
                    Log::Error, location);
        parent.removeChild(include);
        return;
    }
    QDomDocument included;
    QString error;
    if (!included.setContent(&file, false, &error)) {
        sendMessage(tr("%1Error parsing included file (%2): %3").arg(chain, path, error),
                    Log::Error, location);
        parent.removeChild(include);
        return;
    }

    sendMessage(tr("%1Included external document %2").arg(chain, path), Log::Verbose, location);
    QUrl entry;
    entry.setPath(includeUrl.path());
    stack->locations.append(QSourceLocation(entry, -1, -1));
    expandIncludes(included, stack);

    // A root element that was itself an include has become every element it brought in, so
    // the document may now hold several. The nodes are moved, not copied: a copy would lose
    // the line numbers that messages and scripts of the included content report.
    QDomDocumentFragment imported = document.createDocumentFragment();
    const auto moveInto = [&imported](QDomNode node) {
        while (!node.isNull()) {
            const QDomNode next = node.nextSibling();
            imported.appendChild(node);
            node = next;
        }
    };
    for (QDomElement top = included.firstChildElement(); !top.isNull();) {
        const QDomElement next = top.nextSiblingElement();
        if (top.tagName().toLower() == QLatin1String("corvanetemplate"))
            moveInto(top.firstChild());
        else
            imported.appendChild(top);
        top = next;
    }
    // Replacing by an empty fragment would keep the include element.
    if (!imported.hasChildNodes()) {
        parent.removeChild(include);
    } else if (parent.replaceChild(imported, include).isNull()) {
        sendMessage(stack->toString()
                        + tr("Unable to insert XML from %1 into document.")
                              .arg(includeUrl.toString()),
                    Log::Error, location);
        parent.removeChild(include);
    }
    stack->locations.removeLast();
}

} // namespace CVReportView
