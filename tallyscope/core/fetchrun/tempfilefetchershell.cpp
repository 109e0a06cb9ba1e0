#include "tempfilefetchershell.h"

#include "cvsingleton.h"
#include "log.h"

#include <QDir>
#include <QSourceLocation>
#include <QTextCodec>
#include <QTextStream>

namespace CVReportView {

TempFileFetcherShell::TempFileFetcherShell(QObject *parent)
    : FetcherShell(parent)
{
    file.setFileTemplate(QDir::tempPath() + QDir::separator() + QStringLiteral("CVR-XXXXXX.xml"));
}

TempFileFetcherShell::~TempFileFetcherShell() = default;

void TempFileFetcherShell::addSource(const QDomElement &source, int taskId)
{
    sources.append(source);
    taskIds.append(taskId);
}

QString TempFileFetcherShell::sourceDefinitions() const
{
    QString text;
    QTextStream stream(&text);
    stream << "<Sources>\n";
    for (int i = 0; i < sources.size(); ++i) {
        QDomElement copy = sources.at(i).cloneNode(true).toElement();
        copy.setAttribute(QStringLiteral("task"), taskIds.at(i));
        copy.save(stream, 1);
    }
    stream << "</Sources>\n\n";
    stream.flush();
    return text;
}

void TempFileFetcherShell::launch()
{
    if (!pinServerKey())
        return;
    if (!file.open())
        emit errorCritical(tr("Error: Unable to open temporary file %1.").arg(file.fileName()), 0);
    input = file.fileName();

    const QString definitions = sourceDefinitions();
    if (file.isOpen()) {
        // UTF-8 whatever the locale: the fetcher reads a file without declaration as UTF-8.
        QTextStream stream(&file);
        stream.setCodec(QTextCodec::codecForName("UTF-8"));
        stream << definitions;
        stream.flush();
        file.flush();
    }

    const QString path = fetcherPath();
    Log *log = CVSingleton<Log>::instance();
    log->addMsg(QStringLiteral("Starting program: %1 with arguments: %2.")
                    .arg(path, loggedArguments().join(QLatin1String(", "))),
                Log::Debug, QSourceLocation());
    log->addMsg(QStringLiteral("Source definitions: %1.").arg(definitions), Log::Debug,
                QSourceLocation());
    startProcess(path, arguments());
}

} // namespace CVReportView
