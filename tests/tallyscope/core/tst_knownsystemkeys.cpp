#include "cvsingleton.h"
#include "knownsystemkeys.h"
#include "log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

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
    QTest::newRow("three fields") << "10.1.2.3 " + a + " x\n" << QString();
    QTest::newRow("short fingerprint") << "10.1.2.3 " + a.left(62) + "\n" << QString();
    QTest::newRow("broken line before a good one")
        << "10.1.2.3 zz\n10.1.2.3 " + b + "\n" << keyB;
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
