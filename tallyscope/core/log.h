#ifndef CVREPORTVIEW_LOG_H
#define CVREPORTVIEW_LOG_H

#include <QObject>
#include <QSourceLocation>
#include <QString>
#include <QTime>

#include <memory>

class QFile;
class QTextStream;

namespace CVReportView {

// Tallyscope's diagnostic log: one line per message on standard error or in the log file,
// "hh:mm:ss.zzz Level [path[:line] ]text". Reached through CVSingleton<Log>.
class Log : public QObject
{
    Q_OBJECT

public:
    // In order of growing verbosity; a message is written when its level does not exceed the
    // log's level.
    enum LogLevel : int { Info = 0, CriticalError = 1, Error = 2, Verbose = 3, Debug = 4 };

    explicit Log(QObject *parent = nullptr);
    ~Log() override;

    // An empty or unwritable name keeps the current output.
    bool setLogFile(const QString &fileName);
    void setLevel(LogLevel newLevel) { level = newLevel; }

    static LogLevel parseLevel(const QString &text);
    static QString levelName(LogLevel level);
    static QString describeObject(const QObject *object);

public slots:
    void addMsg(const QString &text, CVReportView::Log::LogLevel msgLevel, int line, int column);
    void addMsg(const QString &text, CVReportView::Log::LogLevel msgLevel, int line);
    void addMsg(const QString &text, CVReportView::Log::LogLevel msgLevel,
                const QSourceLocation &location);
    void addMsg(const QString &text, CVReportView::Log::LogLevel msgLevel);
    void addMsg(const QString &text, CVReportView::Log::LogLevel msgLevel,
                const QSourceLocation &location, const QTime &time);

private:
    // Declared before the stream, which flushes into it when destroyed.
    std::unique_ptr<QFile> file;
    std::unique_ptr<QTextStream> stream;
    LogLevel level = Error;
};

} // namespace CVReportView

#endif
