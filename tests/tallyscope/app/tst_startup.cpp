#include "apptestenv.h"
#include "startup.h"

#include <QSettings>
#include <QtTest>

using namespace CVReportView;

// What the program does with its command line and settings before the main window exists.
class TstStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void takeLogOptions_data();
    void takeLogOptions();
    void chosenLanguage_data();
    void chosenLanguage();
    void copySettingsGroup_data();
    void copySettingsGroup();

private:
    AppTestEnv env;
};

void TstStartup::initTestCase()
{
    QVERIFY(env.isValid());
}

void TstStartup::takeLogOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("remaining");
    QTest::addColumn<QString>("logFile");
    QTest::addColumn<int>("level");

    const QString program = "tallyscope";
    QTest::newRow("none") << QStringList{ program } << QStringList{ program } << QString() << 1;
    QTest::newRow("verbose") << QStringList{ program, "--loglevel=verbose", "--debug" }
                             << QStringList{ program, "--debug" } << QString() << 3;
    QTest::newRow("VERBOSE and a blank") << QStringList{ program, "--loglevel=VERBOSE " }
                                         << QStringList{ program } << QString() << 3;
    QTest::newRow("unknown level") << QStringList{ program, "--loglevel=loud" }
                                   << QStringList{ program } << QString() << 4;
    QTest::newRow("loglevel without value") << QStringList{ program, "--loglevel=" }
                                            << QStringList{ program, "--loglevel=" } << QString()
                                            << 1;
    QTest::newRow("logfile without =") << QStringList{ program, "--logfile" }
                                       << QStringList{ program, "--logfile" } << QString() << 1;
    QTest::newRow("logfile value with =") << QStringList{ program, "--logfile=a=b" }
                                          << QStringList{ program, "--logfile=a=b" } << QString()
                                          << 1;
    QTest::newRow("logfile with two =") << QStringList{ program, "--logfile==run.log" }
                                        << QStringList{ program } << "run.log" << 1;
    QTest::newRow("later wins")
        << QStringList{ program, "--logfile=a.log", "--loglevel=info", "--logfile=b.log",
                        "--loglevel=error" }
        << QStringList{ program } << "b.log" << 2;
}

void TstStartup::takeLogOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, remaining);
    QFETCH(QString, logFile);
    QFETCH(int, level);
    const LogOptions options = CVReportView::takeLogOptions(arguments);
    QCOMPARE(arguments, remaining);
    QCOMPARE(options.logFile, logFile);
    QCOMPARE(int(options.level), level);
}

void TstStartup::chosenLanguage_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("language");
    QTest::newRow("de") << QVariant("de") << "de";
    QTest::newRow("empty") << QVariant("") << QLocale::system().name();
    QTest::newRow("none") << QVariant() << QLocale::system().name();
}

void TstStartup::chosenLanguage()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, language);
    QSettings settings;
    if (stored.isValid())
        settings.setValue("language", stored);
    else
        settings.remove("language");
    settings.sync();
    QCOMPARE(CVReportView::chosenLanguage(), language);
}

void TstStartup::copySettingsGroup_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QStringList>("copied");
    QTest::newRow("whole store") << QString()
                                 << QStringList{ "Reports/Deep/b", "Reports/a", "top" };
    QTest::newRow("one group") << "Reports" << QStringList{ "Reports/Deep/b", "Reports/a" };
}

void TstStartup::copySettingsGroup()
{
    QFETCH(QString, group);
    QFETCH(QStringList, copied);
    QSettings from(env.path("from.ini"), QSettings::IniFormat);
    from.setValue("top", 1);
    from.setValue("Reports/a", "x");
    from.setValue("Reports/Deep/b", QByteArray("\x01\x02", 2));
    QSettings to(env.path(QStringLiteral("to-%1.ini").arg(group)), QSettings::IniFormat);
    CVReportView::copySettingsGroup(from, to, group);
    QStringList keys = to.allKeys();
    keys.sort();
    QCOMPARE(keys, copied);
    QCOMPARE(to.value("Reports/Deep/b").toByteArray(), QByteArray("\x01\x02", 2));
    QCOMPARE(from.group(), QString());
    QCOMPARE(to.group(), QString());
}

QTEST_MAIN(TstStartup)
#include "tst_startup.moc"
