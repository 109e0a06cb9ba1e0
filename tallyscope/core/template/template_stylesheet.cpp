// The style sheet of the report pages: the template's own beside a local template, else
// default.css from the search paths.
#include "template.h"

#include "templatepaths.h"

#include <QFile>
#include <QFileInfo>

namespace CVReportView {

void Template::loadStyleSheet(const QUrl &templateUrl)
{
    QString fileName;
    if (!templateUrl.path().isEmpty() && templateUrl.scheme() == TemplateUrl::fileScheme()) {
        QString candidate = templateUrl.path();
        candidate.replace(QLatin1String(".xml"), QLatin1String(".css"));
        candidate.replace(QLatin1String(".rdx"), QLatin1String(".css"));
        // A name without either extension would make the template its own style sheet.
        if (candidate != templateUrl.path() && QFileInfo::exists(candidate)) {
            fileName = candidate;
            sendMessage(tr("Overriding default stylesheet with %1").arg(candidate), Log::Verbose,
                        QSourceLocation());
        }
    }
    if (fileName.isEmpty())
        fileName = resolveTemplatePath(QStringLiteral("default.css"), TemplateUrl());

    // Neither the template nor the search paths have one: nothing was asked for, so nothing
    // failed.
    if (fileName.isEmpty()) {
        sendMessage(tr("No style sheet found, the pages keep their own styles."), Log::Verbose,
                    QSourceLocation());
        return;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        sendMessage(tr("Loading the style sheet %1 failed: %2").arg(fileName, file.errorString()),
                    Log::Error, QSourceLocation());
        return;
    }
    sendMessage(tr("Loading CSS stylesheet from: %1").arg(fileName), Log::Verbose,
                QSourceLocation());
    const QByteArray data = file.readAll();
    QString text = QString::fromUtf8(data.constData(), int(qstrnlen(data.constData(),
                                                                    uint(data.size()))));
    text.remove(QLatin1Char('\n'));
    text.remove(QLatin1Char(' '));
    styleSheet = text;
}

} // namespace CVReportView
