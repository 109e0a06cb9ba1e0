#ifndef CVREPORTVIEW_TEMPFILEFETCHERSHELL_H
#define CVREPORTVIEW_TEMPFILEFETCHERSHELL_H

#include "fetchershell.h"

#include <QDomElement>
#include <QList>
#include <QTemporaryFile>

namespace CVReportView {

// The fetcher shell of a template run: at launch it writes its source elements, each with the
// attribute task set to its task id, into a new "CVR-XXXXXX.xml" in the temporary directory,
// makes that the fetcher's input and starts the fetcher. The file lives as long as the shell.
class TempFileFetcherShell : public FetcherShell
{
    Q_OBJECT

public:
    explicit TempFileFetcherShell(QObject *parent = nullptr);
    ~TempFileFetcherShell() override;

    // Keeps a handle to the element: the file shows it as it is at launch.
    void addSource(const QDomElement &source, int taskId);
    // Writes the input file and starts the fetcher; a file that cannot be made is reported
    // through errorCritical (id 0) and the fetcher starts without input.
    void launch();

    // Empty until launch has made the file.
    QString fileName() const { return file.fileName(); }

private:
    QString sourceDefinitions() const;

    QTemporaryFile file;
    QList<QDomElement> sources;
    QList<int> taskIds;
};

} // namespace CVReportView

#endif
