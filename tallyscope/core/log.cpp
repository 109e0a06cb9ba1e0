#include "log.h"

#include <QFile>
#include <QTextStream>
#include <QUrl>

#include <cstdio>

namespace CVReportView {

Log::Log(QObject *parent)
    : QObject(parent), stream(new QTextStream(stderr, QIODevice::ReadWrite))
{
}

Log::~Log() = default;

bool Log::setLogFile(const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    // A new file object: renaming the open one would close the file the log still writes to.
    std::unique_ptr<QFile> newFile(new QFile(fileName));
    if (!newFile->open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    stream.reset(new QTextStream(newFile.get()));
    file = std::move(newFile);
    return true;
}

Log::LogLevel Log::parseLevel(const QString &text)
{
    const QString name = text.trimmed().toLower();
    if (name == QLatin1String("info"))
        return Info;
    if (name == QLatin1String("criticalerror"))
        return CriticalError;
    if (name == QLatin1String("error"))
        return Error;
    if (name == QLatin1String("verbose"))
        return Verbose;
    return Debug;
}

QString Log::levelName(LogLevel level)
{
    switch (level) {
    case Info:
        return QStringLiteral("Info");
    case CriticalError:
        return QStringLiteral("CriticalError");
    case Error:
        return QStringLiteral("Error");
    case Verbose:
        return QStringLiteral("Verbose");
    default:
        return QStringLiteral("Debug");
    }
}

QString Log::describeObject(const QObject *object)
{
    if (!object)
        return QStringLiteral("null");
    return QStringLiteral("%1 (0x%2)")
        .arg(object->objectName(), QString::number(quintptr(object), 16));
}

void Log::addMsg(const QString &text, LogLevel msgLevel, int line, int column)
{
    QSourceLocation location;
    location.setLine(line);
    location.setColumn(column);
    addMsg(text, msgLevel, location, QTime());
}

void Log::addMsg(const QString &text, LogLevel msgLevel, int line)
{
    addMsg(text, msgLevel, line, -1);
}

void Log::addMsg(const QString &text, LogLevel msgLevel, const QSourceLocation &location)
{
    addMsg(text, msgLevel, location, QTime());
}

void Log::addMsg(const QString &text, LogLevel msgLevel)
{
    addMsg(text, msgLevel, QSourceLocation(), QTime());
}

void Log::addMsg(const QString &text, LogLevel msgLevel, const QSourceLocation &location,
                 const QTime &time)
{
    if (msgLevel > level)
        return;
    QTextStream &out = *stream;
    out << (time.isNull() ? QTime::currentTime() : time).toString(QStringLiteral("hh:mm:ss.zzz"))
        << ' ' << levelName(msgLevel) << ' ';
    if (!location.isNull()) {
        out << location.uri().path();
        if (location.line() != -1)
            out << ':' << location.line();
        out << ' ';
    }
    out << text << Qt::endl;
}

} // namespace CVReportView
