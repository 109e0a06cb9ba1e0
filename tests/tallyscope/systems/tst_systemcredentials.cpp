#include "systemcredentials.h"
#include "systemstestenv.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <sys/stat.h>

using namespace CVReportView;

// Passwords of systems outside memory: sealed with the user's own key in the settings and in
// system URLs, the older compressed form still read.
class TstSystemCredentials : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void keyFileIsOwnersOnly();
    void sealedForm_data();
    void sealedForm();
    void olderCompressedFormIsRead();
    void missingValueIsNull();
    void alteredValueOpensEmpty();
    void anotherUsersKeyOpensNothing();
    void looseKeyFileIsTightened();
    void unusableKeyFallsBackToCompression();
    void urlForm_data();
    void urlForm();
    void plainTextInUrlIsNoPassword();

private:
    static mode_t modeOf(const QString &path);
    SystemsTestEnv env;
};

mode_t TstSystemCredentials::modeOf(const QString &path)
{
    struct stat info;
    if (stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}

void TstSystemCredentials::initTestCase()
{
    QVERIFY(env.isValid());
}

void TstSystemCredentials::keyFileIsOwnersOnly()
{
    SystemCredentials::storedPassword(QStringLiteral("x"));
    const QString key = SystemCredentials::keyFilePath();
    QCOMPARE(key, env.path("home/.Valmora/systems.key"));
    QCOMPARE(QFileInfo(key).size(), qint64(32));
    QCOMPARE(modeOf(key), mode_t(0600));
}

void TstSystemCredentials::sealedForm_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("ascii") << QStringLiteral("tallyscope");
    QTest::newRow("non-ASCII") << QStringLiteral("p\u00e4ss w\u00f6rd \u20ac");
    QTest::newRow("empty") << QString("");
    QTest::newRow("10000 characters") << QString(10000, QLatin1Char('k'));
    QTest::newRow("delimiters") << QStringLiteral("a:b@c/d%e?f#g&h=i");
}

void TstSystemCredentials::sealedForm()
{
    QFETCH(QString, password);
    const QByteArray stored = SystemCredentials::storedPassword(password);
    QCOMPARE(SystemCredentials::passwordFromStored(stored), password);
    // Neither in clear nor merely compressed.
    if (password.size() >= 4)
        QVERIFY(!stored.contains(password.toUtf8()));
    QVERIFY(stored != qCompress(password.toUtf8()));
    // The same password gives the same value, another password another one.
    QCOMPARE(SystemCredentials::storedPassword(password), stored);
    QVERIFY(SystemCredentials::storedPassword(password + "!") != stored);
}

void TstSystemCredentials::olderCompressedFormIsRead()
{
    const QString password = QStringLiteral("older f\u00f6rm");
    QCOMPARE(SystemCredentials::passwordFromStored(qCompress(password.toUtf8())), password);
}

void TstSystemCredentials::missingValueIsNull()
{
    QVERIFY(SystemCredentials::passwordFromStored(QByteArray()).isNull());
}

void TstSystemCredentials::alteredValueOpensEmpty()
{
    QByteArray stored = SystemCredentials::storedPassword(QStringLiteral("secret"));
    stored[stored.size() - 1] = char(stored.at(stored.size() - 1) ^ 1);
    QVERIFY(SystemCredentials::passwordFromStored(stored).isEmpty());
    QVERIFY(env.logContains("A stored system password does not open"));
    QVERIFY(!env.logContains("secret"));
}

void TstSystemCredentials::anotherUsersKeyOpensNothing()
{
    const QByteArray stored = SystemCredentials::storedPassword(QStringLiteral("secret"));
    env.setHome(QStringLiteral("other-home"));
    QVERIFY(SystemCredentials::passwordFromStored(stored).isEmpty());
    env.setHome(QStringLiteral("home"));
    QCOMPARE(SystemCredentials::passwordFromStored(stored), QStringLiteral("secret"));
}

void TstSystemCredentials::looseKeyFileIsTightened()
{
    env.setHome(QStringLiteral("loose-home"));
    const QByteArray stored = SystemCredentials::storedPassword(QStringLiteral("secret"));
    const QString key = SystemCredentials::keyFilePath();
    QVERIFY(chmod(QFile::encodeName(key).constData(), 0644) == 0);
    // A key is read once per home; another home in between makes it read again.
    env.setHome(QStringLiteral("home"));
    SystemCredentials::storedPassword(QStringLiteral("x"));
    env.setHome(QStringLiteral("loose-home"));
    QCOMPARE(SystemCredentials::passwordFromStored(stored), QStringLiteral("secret"));
    QCOMPARE(modeOf(key), mode_t(0600));
    env.setHome(QStringLiteral("home"));
}

void TstSystemCredentials::unusableKeyFallsBackToCompression()
{
    env.setHome(QStringLiteral("broken-home"));
    QDir().mkpath(env.path("broken-home/.Valmora"));
    QFile key(env.path("broken-home/.Valmora/systems.key"));
    QVERIFY(key.open(QIODevice::WriteOnly));
    key.write("too short");
    key.close();
    const QByteArray stored = SystemCredentials::storedPassword(QStringLiteral("secret"));
    QCOMPARE(QString::fromUtf8(qUncompress(stored)), QStringLiteral("secret"));
    QVERIFY(env.logContains("No usable key in"));
    // The key file someone else made is left as it is.
    QCOMPARE(QFileInfo(key.fileName()).size(), qint64(9));
    env.setHome(QStringLiteral("home"));
}

void TstSystemCredentials::urlForm_data()
{
    sealedForm_data();
}

void TstSystemCredentials::urlForm()
{
    QFETCH(QString, password);
    const QString component = SystemCredentials::urlPassword(password);
    QVERIFY(QRegExp(QStringLiteral("([A-Za-z0-9._~-]|%[0-9A-F]{2})*")).exactMatch(component));
    QCOMPARE(SystemCredentials::passwordFromUrl(component), password);
}

void TstSystemCredentials::plainTextInUrlIsNoPassword()
{
    QVERIFY(SystemCredentials::passwordFromUrl(QStringLiteral("tallyscope")).isEmpty());
}

QTEST_GUILESS_MAIN(TstSystemCredentials)
#include "tst_systemcredentials.moc"
