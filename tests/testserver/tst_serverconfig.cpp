#include "server/serverconfig.h"

#include <QtTest>

using CVTestServer::ServerConfig;

class tst_ServerConfig : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void everyOption();
    void scenarios();
    void refuses_data();
    void refuses();
    void helpNamesEveryScenario();
};

void tst_ServerConfig::defaults()
{
    ServerConfig config;
    QString error;
    QVERIFY2(config.parse({ QStringLiteral("--listen=127.0.0.9") }, &error), qPrintable(error));
    QCOMPARE(config.address, QHostAddress(QStringLiteral("127.0.0.9")));
    QCOMPARE(config.protocol, QStringLiteral("15.1"));
    QCOMPARE(config.user, QByteArray(ServerConfig::defaultUser));
    QCOMPARE(config.password, QByteArray(ServerConfig::defaultPassword));
    QVERIFY(config.storePath.isEmpty());
    QVERIFY(!config.seeded);
    QCOMPARE(config.scenario.closeAfterFrames, 0);
    QCOMPARE(config.scenario.delayMs, 0);
}

void tst_ServerConfig::everyOption()
{
    ServerConfig config;
    QString error;
    QVERIFY2(config.parse({ QStringLiteral("--listen=[::1]"), QStringLiteral("--protocol=15.0"),
                            QStringLiteral("--user=ann"), QStringLiteral("--password=a=b"),
                            QStringLiteral("--store=/tmp/store"), QStringLiteral("--seed=77"),
                            QStringLiteral("--frame-log=/tmp/frames.log"),
                            QStringLiteral("--print-fingerprint") },
                          &error),
             qPrintable(error));
    QCOMPARE(config.address, QHostAddress(QHostAddress::LocalHostIPv6));
    QCOMPARE(config.protocol, QStringLiteral("15.0"));
    QCOMPARE(config.user, QByteArray("ann"));
    QCOMPARE(config.password, QByteArray("a=b"));
    QCOMPARE(config.storePath, QStringLiteral("/tmp/store"));
    QVERIFY(config.seeded);
    QCOMPARE(config.seed, quint64(77));
    QCOMPARE(config.frameLogPath, QStringLiteral("/tmp/frames.log"));
    QVERIFY(config.printFingerprint);
}

void tst_ServerConfig::scenarios()
{
    ServerConfig config;
    QString error;
    const QString list = QStringLiteral("split-key,close-after=3,delay,notice-reload");
    QVERIFY2(config.parse({ QStringLiteral("--listen=127.0.0.9"),
                            QStringLiteral("--scenario=") + list },
                          &error),
             qPrintable(error));
    QVERIFY(config.scenario.splitKey);
    QVERIFY(config.scenario.noticeReload);
    QVERIFY(!config.scenario.splitGreeting);
    QCOMPARE(config.scenario.closeAfterFrames, 3);
    QCOMPARE(config.scenario.delayMs, CVTestServer::Scenario::defaultDelayMs);
    ServerConfig timed;
    QVERIFY(timed.parse({ QStringLiteral("--listen=::1"), QStringLiteral("--scenario=delay=250") },
                        &error));
    QCOMPARE(timed.scenario.delayMs, 250);
    ServerConfig statistics;
    QVERIFY2(statistics.parse({ QStringLiteral("--listen=127.0.0.9"),
                                QStringLiteral("--model-scale=12"),
                                QStringLiteral("--scenario=reply-size=100,fail-path=/Lab/Web,"
                                               "fail-path=/Bulk/h0000012") },
                              &error),
             qPrintable(error));
    QCOMPARE(statistics.modelScale, 12);
    QCOMPARE(statistics.scenario.replyBytes, 100);
    QCOMPARE(statistics.scenario.failPaths,
             QStringList({ QStringLiteral("/Lab/Web"), QStringLiteral("/Bulk/h0000012") }));
}

void tst_ServerConfig::refuses_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    QTest::newRow("no --listen") << QStringList()
                                 << QStringLiteral("--listen=ADDRESS is required");
    QTest::newRow("host name") << QStringList { QStringLiteral("--listen=localhost") }
            << QStringLiteral("--listen needs an IPv4 or IPv6 address, not \"localhost\"");
    QTest::newRow("protocol 12.9") << QStringList { QStringLiteral("--listen=127.0.0.9"),
                                                    QStringLiteral("--protocol=12.9") }
            << QStringLiteral("protocol 12.9 is not supported (supported: 15.1, 15.0, 14.1, 14.0, "
                              "13.1, 13.0)");
    QTest::newRow("user without password")
            << QStringList { QStringLiteral("--listen=127.0.0.9"), QStringLiteral("--user=a") }
            << QStringLiteral("--user and --password go together");
    QTest::newRow("default credentials off loopback")
            << QStringList { QStringLiteral("--listen=0.0.0.0") }
            << QStringLiteral("0.0.0.0 is not a loopback address: give --user and --password");
    QTest::newRow("unknown option") << QStringList { QStringLiteral("--port=1") }
            << QStringLiteral("unknown option \"--port=1\" (see --help)");
    QTest::newRow("value missing") << QStringList { QStringLiteral("--listen") }
            << QStringLiteral("unknown option \"--listen\" (see --help)");
    QTest::newRow("seed not a number") << QStringList { QStringLiteral("--seed=x") }
            << QStringLiteral("--seed needs an unsigned number, not \"x\"");
    QTest::newRow("unknown scenario") << QStringList { QStringLiteral("--scenario=explode") }
            << QStringLiteral("unknown scenario \"explode\" (see --help)");
    QTest::newRow("close-after=0") << QStringList { QStringLiteral("--scenario=close-after=0") }
            << QStringLiteral("unknown scenario \"close-after=0\" (see --help)");
    QTest::newRow("split-key=1") << QStringList { QStringLiteral("--scenario=split-key=1") }
            << QStringLiteral("unknown scenario \"split-key=1\" (see --help)");
    QTest::newRow("reply-size=32761")
            << QStringList { QStringLiteral("--scenario=reply-size=32761") }
            << QStringLiteral("unknown scenario \"reply-size=32761\" (see --help)");
    QTest::newRow("fail-path without a path")
            << QStringList { QStringLiteral("--scenario=fail-path=") }
            << QStringLiteral("unknown scenario \"fail-path=\" (see --help)");
    QTest::newRow("fail-path of nothing")
            << QStringList { QStringLiteral("--listen=127.0.0.9"),
                             QStringLiteral("--scenario=fail-path=/Sales/Nope") }
            << QStringLiteral("fail-path=/Sales/Nope names no object of the statistics model");
    QTest::newRow("fail-path of a bulk host without scale")
            << QStringList { QStringLiteral("--listen=127.0.0.9"),
                             QStringLiteral("--scenario=fail-path=/Bulk/h0000001") }
            << QStringLiteral("fail-path=/Bulk/h0000001 names no object of the statistics model");
    QTest::newRow("--model-scale=-1") << QStringList { QStringLiteral("--model-scale=-1") }
            << QStringLiteral("--model-scale needs a number from 0 to 9999999, not \"-1\"");
    QTest::newRow("--model-scale=10000000")
            << QStringList { QStringLiteral("--model-scale=10000000") }
            << QStringLiteral("--model-scale needs a number from 0 to 9999999, not \"10000000\"");
}

void tst_ServerConfig::refuses()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);

    ServerConfig config;
    QString message;
    QVERIFY(!config.parse(arguments, &message));
    QCOMPARE(message, error);
}

void tst_ServerConfig::helpNamesEveryScenario()
{
    const QString usage = ServerConfig::usage();
    for (const char *name : { "bad-greeting", "short-key", "split-greeting", "split-key",
                              "split-stream-key", "close-after=N", "malformed-reply",
                              "unknown-reply", "truncated-reply", "delay[=MS]", "notice-restart",
                              "notice-reload", "session-detached", "session-destroyed",
                              "error-after-data", "critical-after-data", "reply-size=N",
                              "fail-path=PATH", "--model-scale=N" })
        QVERIFY2(usage.contains(QLatin1String(name)), name);
    QVERIFY(usage.contains(QLatin1String("\"tester\"")));
    QVERIFY(usage.contains(QLatin1String("\"tallyscope\"")));
    for (const QString &line : usage.split(QLatin1Char('\n')))
        QVERIFY2(line.size() <= 80, qPrintable(line));
}

QTEST_APPLESS_MAIN(tst_ServerConfig)
#include "tst_serverconfig.moc"
