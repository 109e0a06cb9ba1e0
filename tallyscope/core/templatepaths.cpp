#include "templatepaths.h"

#include "cvsingleton.h"
#include "log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace CVReportView {

namespace {

bool isLocalFile(const TemplateUrl &url)
{
    return url.scheme().isEmpty() || url.scheme() == TemplateUrl::fileScheme();
}

// A reference in a template from a file store or an editor buffer must stay below the
// directory it is looked up in.
bool staysInside(const QString &fileName)
{
    if (QFileInfo(fileName).isAbsolute())
        return false;
    const QString clean = QDir::cleanPath(fileName);
    return clean != QLatin1String("..") && !clean.startsWith(QLatin1String("../"));
}

QString searchTemplatePath(const QString &fileName, const TemplateUrl &documentUrl)
{
    if (!isLocalFile(documentUrl) && !staysInside(fileName))
        return QString();
    if (QFileInfo(fileName).isAbsolute())
        return QFileInfo(fileName).absoluteFilePath();
    for (const QString &dir : templateSearchPaths(documentUrl)) {
        const QFileInfo candidate(dir + QLatin1Char('/') + fileName);
        if (candidate.exists())
            return candidate.absoluteFilePath();
    }
    return QString();
}

} // namespace

QString userConfigDirectory()
{
    const QString path = QDir::homePath() + QStringLiteral("/.Valmora");
    QDir().mkpath(path);
    return path;
}

QStringList templateSearchPaths(const TemplateUrl &documentUrl)
{
    QStringList paths;
    if (!documentUrl.isEmpty() && documentUrl.scheme() == TemplateUrl::fileScheme())
        paths << QFileInfo(documentUrl.path()).absolutePath();
    paths << userConfigDirectory() + QStringLiteral("/templates");
    paths << QCoreApplication::applicationDirPath();
    return paths;
}

QString resolveTemplatePath(const QString &fileName, const TemplateUrl &documentUrl)
{
    if (fileName.isEmpty())
        return QString();
    const QString result = searchTemplatePath(fileName, documentUrl);
    CVSingleton<Log>::instance()->addMsg(
        QStringLiteral("Returning %1 for local file search %2 with document url: %3")
            .arg(result, fileName, documentUrl.toString()),
        Log::Debug);
    return result;
}

QStringList allFilesFilter()
{
    return QStringList(QCoreApplication::translate("CVReportView", "All Files (*.*)"));
}

QStringList reportTemplateFilter()
{
    return QStringList(
        QCoreApplication::translate("CVReportView", "Report Templates (*.rdx *.xml)"));
}

} // namespace CVReportView
