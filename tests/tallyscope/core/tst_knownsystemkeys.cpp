#include "cvsingleton.h"
#include "knownsystemkeys.h"
#include "log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace CVReportView;

namespace {

const QString keyA = QStringLiteral("3f0c") + QString(60, QLatin1Char('a'));
const QString keyB = QStringLiteral("77e1") + QString(60, QLatin1Char('b'));

const char header[] =
        "# Keys of the systems Tallyscope has logged in to: address and SHA-256 fingerprint.\n"
        "# Remove a system's line to accept a new key of that system.\n";

} // namespace

// The remembered keys of systems in a home folder of the test's own: the file, its form and
// permissions, what is looked up, and what is refused.
class TstKnownSystemKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void firstLogInIsRemembered();
    void remember_data();
    void remember();
    void lookUp_data();
    void lookUp();
    void handWrittenLinesStay();
    void looserPermissionsAreTightened();
    void linkIsNotFollowed();
    void unusableFile_data();
    void unusableFile();
    void damagedLine_data();
    void damagedLine();
    void namedPipeIsRefusedAtOnce();
    void folderThatCannotBeMade_data();
    void folderThatCannotBeMade();
    void missingFileIsNoProblem();
    void mismatchTextNamesEverything();

private:
    QString filePath() const { return home->filePath(".Valmora/known_systems"); }
    QByteArray fileContent() const;
    void writeFile(const QByteArray &content);

    std::unique_ptr<QTemporaryDir> home;
    QTemporaryDir logDir;
    QByteArray savedHome;
};

void TstKnownSystemKeys::initTestCase()
{
    savedHome = qgetenv("HOME");
    CVSingleton<Log>::instance()->setLogFile(logDir.filePath("test.log"));
    CVSingleton<Log>::instance()->setLevel(Log::Debug);
}

void TstKnownSystemKeys::init()
{
    home.reset(new QTemporaryDir);
    QVERIFY(home->isValid());
    qputenv("HOME", QFile::encodeName(home->path()));
}

void TstKnownSystemKeys::cleanupTestCase()
{
    qputenv("HOME", savedHome);
}

QByteArray TstKnownSystemKeys::fileContent() const
{
    QFile file(filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TstKnownSystemKeys::writeFile(const QByteArray &content)
{
    QVERIFY(QDir().mkpath(home->filePath(".Valmora")));
    QFile file(filePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

void TstKnownSystemKeys::firstLogInIsRemembered()
{
    QCOMPARE(KnownSystemKeys::filePath(), filePath());
    QCOMPARE(KnownSystemKeys::fingerprint("127.0.0.5"), QString());
    QVERIFY(!QFile::exists(filePath()));

    QCOMPARE(KnownSystemKeys::remember("127.0.0.5", keyA.toUpper()), KnownSystemKeys::Remembered);
    QCOMPARE(fileContent(), QByteArray(header) + "127.0.0.5 " + keyA.toLatin1() + '\n');
    struct stat info;
    QCOMPARE(stat(QFile::encodeName(filePath()).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
    QCOMPARE(KnownSystemKeys::fingerprint("127.0.0.5"), keyA);
    QCOMPARE(KnownSystemKeys::fingerprint("127.0.0.6"), QString());
    // Nothing is left beside it.
    QCOMPARE(QDir(home->filePath(".Valmora")).entryList(QDir::Files),
             QStringList{ "known_systems" });
}

void TstKnownSystemKeys::remember_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("outcome");

    QTest::newRow("same key again")
        << "host.example" << keyA << int(KnownSystemKeys::AlreadyKnown);
    QTest::newRow("same key in capitals")
        << "host.example" << keyA.toUpper() << int(KnownSystemKeys::AlreadyKnown);
    QTest::newRow("address in capitals")
        << "HOST.Example" << keyA << int(KnownSystemKeys::AlreadyKnown);
    QTest::newRow("other key") << "host.example" << keyB << int(KnownSystemKeys::Differs);
    QTest::newRow("63 digits")
        << "other.example" << keyA.left(63) << int(KnownSystemKeys::Failed);
    QTest::newRow("not hex")
        << "other.example" << QString(64, 'g') << int(KnownSystemKeys::Failed);
    QTest::newRow("empty address") << "" << keyB << int(KnownSystemKeys::Failed);
    QTest::newRow("address with a blank")
        << "other example" << keyB << int(KnownSystemKeys::Failed);
}

// Only a new address adds a line; a remembered key is never replaced.
void TstKnownSystemKeys::remember()
{
    QFETCH(QString, address);
    QFETCH(QString, key);
    QFETCH(int, outcome);

    QCOMPARE(KnownSystemKeys::remember("host.example", keyA), KnownSystemKeys::Remembered);
    const QByteArray before = fileContent();
    QCOMPARE(int(KnownSystemKeys::remember(address, key)), outcome);
    QCOMPARE(fileContent(), before);
    QCOMPARE(KnownSystemKeys::fingerprint("host.example"), keyA);
}

void TstKnownSystemKeys::lookUp_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("found");

    const QByteArray a = keyA.toLatin1();
    const QByteArray b = keyB.toLatin1();
    QTest::newRow("one line") << "10.1.2.3 " + a + "\n" << keyA;
    QTest::newRow("no line feed at the end") << "10.1.2.3 " + a << keyA;
    QTest::newRow("comments and blank lines") << "# 10.1.2.3 " + b + "\n\n10.1.2.3 " + a + "\n"
                                              << keyA;
    QTest::newRow("tabs, blanks and carriage return")
        << "  10.1.2.3\t " + a + "  \r\n" << keyA;
    QTest::newRow("first line wins") << "10.1.2.3 " + a + "\n10.1.2.3 " + b + "\n" << keyA;
    QTest::newRow("other address") << "10.1.2.33 " + a + "\n" << QString();
    QTest::newRow("capitals") << "10.1.2.3 " + a.toUpper() + "\n" << keyA;
    QTest::newRow("empty file") << QByteArray() << QString();
}

void TstKnownSystemKeys::lookUp()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, found);
    writeFile(content);
    QCOMPARE(KnownSystemKeys::fingerprint("10.1.2.3"), found);
}

void TstKnownSystemKeys::handWrittenLinesStay()
{
    const QByteArray written = "# my systems\n10.1.2.3 " + keyA.toLatin1();
    writeFile(written);
    QCOMPARE(KnownSystemKeys::remember("[::1]", keyB), KnownSystemKeys::Remembered);
    QCOMPARE(fileContent(), written + "\n[::1] " + keyB.toLatin1() + "\n");
    QCOMPARE(KnownSystemKeys::fingerprint("[::1]"), keyB);
    QCOMPARE(KnownSystemKeys::fingerprint("10.1.2.3"), keyA);
}

void TstKnownSystemKeys::looserPermissionsAreTightened()
{
    writeFile("10.1.2.3 " + keyA.toLatin1() + "\n");
    QVERIFY(QFile::setPermissions(filePath(), QFile::ReadOwner | QFile::WriteOwner
                                                      | QFile::ReadGroup | QFile::ReadOther));
    QCOMPARE(KnownSystemKeys::fingerprint("10.1.2.3"), keyA);
    struct stat info;
    QCOMPARE(stat(QFile::encodeName(filePath()).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
}

// A link in place of the file is neither read nor written through: the keys cannot be
// checked, which the caller is told so that it sends no log-in.
void TstKnownSystemKeys::linkIsNotFollowed()
{
    const QString target = home->filePath("elsewhere");
    {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("10.1.2.3 " + keyA.toLatin1() + "\n");
    }
    QVERIFY(QDir().mkpath(home->filePath(".Valmora")));
    QVERIFY(QFile::link(target, filePath()));
    QString problem;
    QCOMPARE(KnownSystemKeys::fingerprint("10.1.2.3", &problem), QString());
    QCOMPARE(problem, QString("is a symbolic link"));
    QCOMPARE(KnownSystemKeys::remember("10.9.9.9", keyB), KnownSystemKeys::Failed);
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), "10.1.2.3 " + keyA.toLatin1() + "\n");
    QVERIFY(QFileInfo(filePath()).isSymLink());

    QFile log(logDir.filePath("test.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    QVERIFY2(text.contains("KnownSystemKeys: " + filePath() + " is a symbolic link: the key of "
                           "system 10.9.9.9 is not remembered."),
             qPrintable(text));
}

void TstKnownSystemKeys::unusableFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem");
    QTest::newRow("symbolic link") << "link" << "is a symbolic link";
    QTest::newRow("1 MiB and a byte") << "large" << "is larger than 1 MiB";
    QTest::newRow("a directory") << "directory" << "is not a regular file";
}

// What cannot be read is said, and refuses the log-in: the text names the file and what is
// wrong with it.
void TstKnownSystemKeys::unusableFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    const QByteArray line = "10.1.2.3 " + keyA.toLatin1() + "\n";
    if (kind == QLatin1String("link")) {
        QVERIFY(QDir().mkpath(home->filePath(".Valmora")));
        QVERIFY(QFile::link(home->filePath("elsewhere"), filePath()));
    } else if (kind == QLatin1String("large")) {
        writeFile(line + QByteArray(1024 * 1024 + 1 - line.size(), '#'));
    } else {
        QVERIFY(QDir().mkpath(filePath()));
    }
    QString found = QStringLiteral("not asked");
    QCOMPARE(KnownSystemKeys::fingerprint("10.1.2.3", &found), QString());
    QCOMPARE(found, problem);
    QCOMPARE(KnownSystemKeys::unusableText("10.1.2.3", found),
             "The key of system 10.1.2.3 cannot be checked: " + filePath() + " " + problem
                 + ". No log-in was sent. Mend the file, or remove it to trust the systems' "
                   "keys anew.");

    // A file of exactly 1 MiB is read.
    if (kind == QLatin1String("large")) {
        writeFile(line + QByteArray(1024 * 1024 - line.size(), '#'));
        QCOMPARE(KnownSystemKeys::fingerprint("10.1.2.3", &found), keyA);
        QCOMPARE(found, QString());
    }
}

void TstKnownSystemKeys::damagedLine_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("line");

    const QByteArray a = keyA.toLatin1();
    const QByteArray b = keyB.toLatin1();
    QTest::newRow("short fingerprint") << "10.1.2.3 " + a.left(62) + "\n" << 1;
    QTest::newRow("fingerprint not hex") << "10.1.2.3 " + a.left(63) + "g\n" << 1;
    QTest::newRow("three fields") << "10.1.2.3 " + a + " x\n" << 1;
    QTest::newRow("address alone") << QByteArray("10.1.2.3\n") << 1;
    QTest::newRow("broken line before a good one") << "10.1.2.3 zz\n10.1.2.3 " + b + "\n" << 1;
    QTest::newRow("another system's line, after comments")
        << "# mine\n\n10.1.2.3 " + a + "\n10.9.9.9 " + b.left(40) + "\n" << 4;
}

// A line whose fingerprint is damaged is no address seen for the first time: the file cannot
// be used, no key is looked up and none is added beside the damaged line.
void TstKnownSystemKeys::damagedLine()
{
    QFETCH(QByteArray, content);
    QFETCH(int, line);
    writeFile(content);
    const QString expected =
        QStringLiteral("has a damaged line %1 (not an address and a fingerprint)").arg(line);
    QString problem;
    QCOMPARE(KnownSystemKeys::fingerprint("10.1.2.3", &problem), QString());
    QCOMPARE(problem, expected);
    QCOMPARE(KnownSystemKeys::fingerprint("10.9.9.9", &problem), QString());
    QCOMPARE(problem, expected);
    QCOMPARE(KnownSystemKeys::remember("10.1.2.3", keyB), KnownSystemKeys::Failed);
    QCOMPARE(KnownSystemKeys::remember("10.5.5.5", keyB), KnownSystemKeys::Failed);
    QCOMPARE(fileContent(), content);
}

// A named pipe in place of the file is refused at once: opened to be read as a file, it would
// wait for a writer for ever. A lookup that waits is let go by a writer, so the test ends.
void TstKnownSystemKeys::namedPipeIsRefusedAtOnce()
{
    QVERIFY(QDir().mkpath(home->filePath(".Valmora")));
    const QByteArray pipePath = QFile::encodeName(filePath());
    QCOMPARE(mkfifo(pipePath.constData(), 0600), 0);
    QString found = QStringLiteral("not asked");
    QString problem;
    std::atomic<bool> done { false };
    std::thread lookUp([&] {
        found = KnownSystemKeys::fingerprint("10.1.2.3", &problem);
        done = true;
    });
    QDeadlineTimer deadline(30000);
    while (!done && !deadline.hasExpired())
        QThread::msleep(10);
    const bool answered = done;
    if (!answered) {
        const int writer = ::open(pipePath.constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    lookUp.join();
    QVERIFY2(answered, "the lookup waited in open() for a writer of the pipe");
    QCOMPARE(found, QString());
    QCOMPARE(problem, QString("is not a regular file"));
    QCOMPARE(KnownSystemKeys::remember("10.1.2.3", keyA), KnownSystemKeys::Failed);
}

void TstKnownSystemKeys::folderThatCannotBeMade_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem");
    QTest::newRow("a file in its place") << "file" << "is not a folder";
    QTest::newRow("home below a file") << "below file" << "cannot be created (Not a directory)";
}

// When the folder of the file cannot be made, the log says so, not that the file is locked.
void TstKnownSystemKeys::folderThatCannotBeMade()
{
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    QString folder = home->filePath(".Valmora");
    if (kind == QLatin1String("file")) {
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        QFile file(home->filePath("plain"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        qputenv("HOME", QFile::encodeName(home->filePath("plain/home")));
        folder = home->filePath("plain/home/.Valmora");
    }
    QCOMPARE(KnownSystemKeys::remember("10.1.2.3", keyA), KnownSystemKeys::Failed);
    QFile log(logDir.filePath("test.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    QVERIFY2(text.contains(" Error KnownSystemKeys: the folder " + folder + " " + problem
                           + ": the key of system 10.1.2.3 is not remembered."),
             qPrintable(text.right(1000)));
}

void TstKnownSystemKeys::missingFileIsNoProblem()
{
    QString problem = QStringLiteral("not asked");
    QCOMPARE(KnownSystemKeys::fingerprint("10.1.2.3", &problem), QString());
    QCOMPARE(problem, QString());
}

void TstKnownSystemKeys::mismatchTextNamesEverything()
{
    QCOMPARE(KnownSystemKeys::mismatchText("127.0.0.5", keyA.toUpper(), keyB),
             "The key of system 127.0.0.5 is not the one remembered for it: remembered " + keyA
                 + ", offered " + keyB + ". No log-in was sent. If the system's key was changed "
                 "on purpose, remove the line of 127.0.0.5 from " + filePath() + ".");
}

QTEST_GUILESS_MAIN(TstKnownSystemKeys)
#include "tst_knownsystemkeys.moc"
