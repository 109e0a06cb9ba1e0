#include "cvsingleton.h"
#include "log.h"
#include "stderrcapture.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

using CVReportView::Log;

class TstLog : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void lineFormat_data();
    void lineFormat();
    void levelThreshold_data();
    void levelThreshold();
    void currentTimeWhenNoneGiven();
    void parseLevel_data();
    void parseLevel();
    void describeObject();
    void startsOnStandardErrorAtLevelError();
    void logFileIsEmptiedAndWrittenAtOnce();
    void unusableLogFileKeepsStandardError();
    void singletonIsOneObject();

private:
    QString logPath() const { return dir.filePath("tallyscope.log"); }
    QString readLog() const;

    QTemporaryDir dir;
};

void TstLog::init()
{
    QVERIFY(dir.isValid());
    QFile::remove(logPath());
}

QString TstLog::readLog() const
{
    QFile file(logPath());
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<no log file>");
    return QString::fromUtf8(file.readAll());
}

void TstLog::lineFormat_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QSourceLocation>("location");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");

    QTest::newRow("no location") << int(Log::Error) << QSourceLocation() << "Fetcher ended"
                                 << "09:05:03.007 Error Fetcher ended\n";
    QTest::newRow("file path, line 12")
        << int(Log::Info) << QSourceLocation(QUrl::fromLocalFile("/t/top.rdx"), 12, 4)
        << "Loaded" << "09:05:03.007 Info /t/top.rdx:12 Loaded\n";
    QTest::newRow("file path, line -1")
        << int(Log::Verbose) << QSourceLocation(QUrl::fromLocalFile("/t/top.rdx"), -1)
        << "Loaded" << "09:05:03.007 Verbose /t/top.rdx Loaded\n";
    QTest::newRow("fserv location")
        << int(Log::CriticalError)
        << QSourceLocation(QUrl("fserv://edge-1/Stock/top.rdx"), 3)
        << "x" << "09:05:03.007 CriticalError /Stock/top.rdx:3 x\n";
    QTest::newRow("text with a line break") << int(Log::Debug) << QSourceLocation()
                                            << "first\nsecond"
                                            << "09:05:03.007 Debug first\nsecond\n";
    QTest::newRow("level 7 prints as Debug")
        << 7 << QSourceLocation() << "deep" << "09:05:03.007 Debug deep\n";
}

void TstLog::lineFormat()
{
    QFETCH(int, level);
    QFETCH(QSourceLocation, location);
    QFETCH(QString, text);
    QFETCH(QString, line);
    Log log;
    QVERIFY(log.setLogFile(logPath()));
    log.setLevel(Log::LogLevel(7));
    log.addMsg(text, Log::LogLevel(level), location, QTime(9, 5, 3, 7));
    QCOMPARE(readLog(), line);
}

void TstLog::levelThreshold_data()
{
    QTest::addColumn<int>("logLevel");
    QTest::addColumn<QString>("written");
    QTest::newRow("level 0") << 0 << "Info";
    QTest::newRow("level 1") << 1 << "Info CriticalError";
    QTest::newRow("level 2") << 2 << "Info CriticalError Error";
    QTest::newRow("level 4") << 4 << "Info CriticalError Error Verbose Debug";
    QTest::newRow("level 7") << 7 << "Info CriticalError Error Verbose Debug Debug";
}

void TstLog::levelThreshold()
{
    QFETCH(int, logLevel);
    QFETCH(QString, written);
    Log log;
    QVERIFY(log.setLogFile(logPath()));
    log.setLevel(Log::LogLevel(logLevel));
    for (int level : {0, 1, 2, 3, 4, 7})
        log.addMsg("m", Log::LogLevel(level));

    QStringList names;
    for (const QString &line : readLog().split('\n', Qt::SkipEmptyParts))
        names << line.section(' ', 1, 1);
    QCOMPARE(names.join(' '), written);
}

void TstLog::currentTimeWhenNoneGiven()
{
    Log log;
    QVERIFY(log.setLogFile(logPath()));
    log.addMsg("text only", Log::Error);
    log.addMsg("line only", Log::Error, 12);
    log.addMsg("line and column", Log::Error, 12, 4);
    log.addMsg("location", Log::Error, QSourceLocation(QUrl::fromLocalFile("/a.rdx"), 2));
    const QStringList lines = readLog().split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    const QRegularExpression time("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d Error ");
    for (const QString &line : lines)
        QVERIFY2(time.match(line).hasMatch(), qPrintable(line));
    // A line without a file has no location to show.
    QCOMPARE(lines.at(1).mid(13), QString("Error line only"));
    QCOMPARE(lines.at(2).mid(13), QString("Error line and column"));
    QCOMPARE(lines.at(3).mid(13), QString("Error /a.rdx:2 location"));
}

void TstLog::parseLevel_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("level");
    QTest::newRow("info") << "info" << 0;
    QTest::newRow("CriticalError") << "CriticalError" << 1;
    QTest::newRow("ERROR") << "ERROR" << 2;
    QTest::newRow("' Verbose '") << " Verbose " << 3;
    QTest::newRow("debug") << "debug" << 4;
    QTest::newRow("warning") << "warning" << 4;
    QTest::newRow("empty") << "" << 4;
    QTest::newRow("2") << "2" << 4;
}

void TstLog::parseLevel()
{
    QFETCH(QString, text);
    QFETCH(int, level);
    QCOMPARE(int(Log::parseLevel(text)), level);
}

void TstLog::describeObject()
{
    QCOMPARE(Log::describeObject(nullptr), QString("null"));
    QObject object;
    object.setObjectName("fetcherModule");
    QCOMPARE(Log::describeObject(&object),
             QString("fetcherModule (0x%1)").arg(quintptr(&object), 0, 16));
    QVERIFY(!Log::describeObject(&object).contains("0x0"));
}

void TstLog::startsOnStandardErrorAtLevelError()
{
    StderrCapture capture;
    {
        Log log;
        log.addMsg("shown", Log::Error, QSourceLocation(), QTime(1, 2, 3, 4));
        log.addMsg("dropped", Log::Verbose);
    }
    QCOMPARE(QString::fromUtf8(capture.text()), QString("01:02:03.004 Error shown\n"));
}

void TstLog::logFileIsEmptiedAndWrittenAtOnce()
{
    {
        QFile old(logPath());
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("left from the last run\n");
    }
    Log log;
    QVERIFY(log.setLogFile(logPath()));
    log.addMsg("first", Log::Info, QSourceLocation(), QTime(0, 0));
    // Read while the log is still open: each line reaches the file at once.
    QCOMPARE(readLog(), QString("00:00:00.000 Info first\n"));
}

void TstLog::unusableLogFileKeepsStandardError()
{
    StderrCapture capture;
    {
        Log log;
        QVERIFY(!log.setLogFile(QString()));
        QVERIFY(!log.setLogFile(dir.filePath("no/such/folder/x.log")));
        QVERIFY(!log.setLogFile(dir.path())); // a directory
        log.addMsg("still here", Log::Info, QSourceLocation(), QTime(0, 0));
    }
    QCOMPARE(QString::fromUtf8(capture.text()), QString("00:00:00.000 Info still here\n"));

    // A file that was working stays in use when the next name is unusable.
    Log log;
    QVERIFY(log.setLogFile(logPath()));
    QVERIFY(!log.setLogFile(dir.filePath("no/such/folder/x.log")));
    log.addMsg("kept", Log::Info, QSourceLocation(), QTime(0, 0));
    QCOMPARE(readLog(), QString("00:00:00.000 Info kept\n"));
}

void TstLog::singletonIsOneObject()
{
    Log *log = CVSingleton<Log>::instance();
    QVERIFY(log);
    QCOMPARE(CVSingleton<Log>::instance(), log);
    QVERIFY(!log->parent());
}

QTEST_GUILESS_MAIN(TstLog)
#include "tst_log.moc"
