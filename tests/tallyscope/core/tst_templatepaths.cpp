#include "cvsingleton.h"
#include "log.h"
#include "settingskeys.h"
#include "templatepaths.h"
#include "templateurl.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace CVReportView;

// In a temporary folder: home/ is HOME, docs/ holds the local template, secret.xml lies beside
// both. The log goes to a file at level Debug, so that the lookup's log line can be read.
class TstTemplatePaths : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void userConfigDirectoryIsCreated();
    void searchPaths_data();
    void searchPaths();
    void resolve_data();
    void resolve();
    void resolveLogsTheResult();
    void constantsAndFilters();

private:
    static void touch(const QString &path);
    QString lastLogLine() const;

    void makeFiles();
    QString fill(QString text) const;

    QTemporaryDir root;
    QString home;
    QString documents;
    QString templates;
    QString appFile;
    QByteArray savedHome;
};

void TstTemplatePaths::touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

QString TstTemplatePaths::lastLogLine() const
{
    QFile file(root.filePath("test.log"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last();
}

void TstTemplatePaths::makeFiles()
{
    touch(documents + "/style.css");        // next to the document
    touch(templates + "/style.css");        // and in the user's templates
    touch(templates + "/shared.xsd");       // only in the user's templates
    touch(templates + "/parts/header.xml");
    touch(root.filePath("secret.xml"));     // outside every search directory
    touch(QCoreApplication::applicationDirPath() + "/" + appFile);
}

QString TstTemplatePaths::fill(QString text) const
{
    return text.replace("%D", documents)
        .replace("%T", templates)
        .replace("%A", QCoreApplication::applicationDirPath())
        .replace("%R", root.path())
        .replace("%F", appFile);
}

void TstTemplatePaths::initTestCase()
{
    QVERIFY(root.isValid());
    home = root.filePath("home");
    documents = root.filePath("docs");
    templates = home + "/.Valmora/templates";
    savedHome = qgetenv("HOME");
    qputenv("HOME", home.toLocal8Bit());
    QVERIFY(CVSingleton<Log>::instance()->setLogFile(root.filePath("test.log")));
    CVSingleton<Log>::instance()->setLevel(Log::Debug);
    // Only in the application directory, under a name no other test uses.
    appFile = QStringLiteral("tst_templatepaths-%1.xml").arg(QCoreApplication::applicationPid());
    makeFiles();
}

void TstTemplatePaths::cleanupTestCase()
{
    QFile::remove(QCoreApplication::applicationDirPath() + "/" + appFile);
    qputenv("HOME", savedHome);
}

void TstTemplatePaths::userConfigDirectoryIsCreated()
{
    QDir(home + "/.Valmora").removeRecursively();
    QCOMPARE(userConfigDirectory(), home + "/.Valmora");
    QVERIFY(QFileInfo(home + "/.Valmora").isDir());
    makeFiles();
}

void TstTemplatePaths::searchPaths_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("withDocumentDir");
    QTest::newRow("file URL") << "file://%D/report.rdx" << true;
    QTest::newRow("fserv URL") << "fserv://edge-1/Custom/report.rdx" << false;
    QTest::newRow("buffer URL") << "buffer:Untitled-1" << false;
    QTest::newRow("path without scheme") << "%D/report.rdx" << false;
    QTest::newRow("empty URL") << "" << false;
}

void TstTemplatePaths::searchPaths()
{
    QFETCH(QString, url);
    QFETCH(bool, withDocumentDir);
    QStringList expected;
    if (withDocumentDir)
        expected << documents;
    expected << templates << QCoreApplication::applicationDirPath();
    QCOMPARE(templateSearchPaths(TemplateUrl(fill(url))), expected);
}

void TstTemplatePaths::resolve_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected"); // %D docs, %T user's templates, %A app dir, %R root

    const QString local = QStringLiteral("file://%D/report.rdx");
    const QString fserv = QStringLiteral("fserv://edge-1/Custom/report.rdx");
    const QString buffer = QStringLiteral("buffer:Untitled-1");
    QTest::newRow("empty name") << "" << local << "";
    QTest::newRow("next to the document wins") << "style.css" << local << "%D/style.css";
    QTest::newRow("user's templates") << "shared.xsd" << local << "%T/shared.xsd";
    QTest::newRow("application directory") << "%F" << local << "%A/%F";
    QTest::newRow("found nowhere") << "missing.xml" << local << "";
    QTest::newRow("local: absolute, missing") << "/no/such/file.xml" << local
                                              << "/no/such/file.xml";
    QTest::newRow("local: absolute") << "%R/secret.xml" << local << "%R/secret.xml";
    QTest::newRow("local: ..") << "../secret.xml" << local << "%R/secret.xml";
    QTest::newRow("fserv: not next to the document") << "style.css" << fserv << "%T/style.css";
    QTest::newRow("fserv: subfolder") << "parts/header.xml" << fserv << "%T/parts/header.xml";
    QTest::newRow("fserv: .. that stays inside") << "parts/../shared.xsd" << fserv
                                                 << "%T/shared.xsd";
    QTest::newRow("fserv: absolute") << "%R/secret.xml" << fserv << "";
    QTest::newRow("fserv: ../../../") << "../../../secret.xml" << fserv << "";
    QTest::newRow("fserv: climbing via a subfolder") << "parts/../../../../secret.xml" << fserv
                                                     << "";
    QTest::newRow("fserv: bare ..") << ".." << fserv << "";
    QTest::newRow("buffer: absolute") << "%R/secret.xml" << buffer << "";
    QTest::newRow("buffer: ../../../") << "../../../secret.xml" << buffer << "";
    QTest::newRow("buffer: relative") << "shared.xsd" << buffer << "%T/shared.xsd";
}

void TstTemplatePaths::resolve()
{
    QFETCH(QString, fileName);
    QFETCH(QString, url);
    QFETCH(QString, expected);
    QCOMPARE(resolveTemplatePath(fill(fileName), TemplateUrl(fill(url))), fill(expected));
}

void TstTemplatePaths::resolveLogsTheResult()
{
    const TemplateUrl url(QStringLiteral("fserv://edge-1/Custom/report.rdx"));
    QCOMPARE(resolveTemplatePath("missing.xml", url), QString());
    QVERIFY(lastLogLine().endsWith(" Debug Returning  for local file search missing.xml with "
                                   "document url: fserv://edge-1/Custom/report.rdx"));
    resolveTemplatePath("shared.xsd", url);
    QVERIFY(lastLogLine().endsWith(QStringLiteral(" Debug Returning %1 for local file search "
                                                  "shared.xsd with document url: %2")
                                       .arg(templates + "/shared.xsd", url.toString())));
    const QString before = lastLogLine();
    resolveTemplatePath(QString(), url);
    QCOMPARE(lastLogLine(), before);
}

void TstTemplatePaths::constantsAndFilters()
{
    QCOMPARE(QString(defaultTemplateFileName), QString("reporttemplate-10.xml"));
    QCOMPARE(QString(recentSystemsSettingsKey), QString("RecentSystems"));
    QCOMPARE(QString(fileDialogDirSettingsKey), QString("FileDialogDir"));
    QCOMPARE(QString(reportsSettingsGroup), QString("Reports"));
    QCOMPARE(allFilesFilter(), QStringList("All Files (*.*)"));
    QCOMPARE(reportTemplateFilter(), QStringList("Report Templates (*.rdx *.xml)"));
    QCOMPARE(TemplateUrl::fileScheme(), QString("file"));
}

QTEST_GUILESS_MAIN(TstTemplatePaths)
#include "tst_templatepaths.moc"
