#include "templateurl.h"

#include <QtTest>

// The three kinds of template location and the file store's vocabulary.
class TstTemplateUrl : public QObject
{
    Q_OBJECT

private slots:
    void kinds_data();
    void kinds();
    void names_data();
    void names();
    void splitServerUrl_data();
    void splitServerUrl();
    void directoryIds_data();
    void directoryIds();
    void fromServerPath_data();
    void fromServerPath();
    void inSystem_data();
    void inSystem();
    void vocabulary();
};

void TstTemplateUrl::kinds_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("local");
    QTest::addColumn<bool>("remote");
    QTest::addColumn<bool>("buffer");

    QTest::newRow("empty") << QString() << true << false << false;
    QTest::newRow("file scheme") << "file:///home/u/a.rdx" << true << false << false;
    QTest::newRow("bare path") << "/home/u/a.rdx" << true << false << false;
    QTest::newRow("fserv") << "fserv://edge-1/Custom/x.rdx" << false << true << false;
    QTest::newRow("buffer") << "buffer:Untitled 1" << false << false << true;
    QTest::newRow("FSERV in capitals") << "FSERV://edge-1/Custom/x.rdx" << false << true << false;
    QTest::newRow("http") << "http://example.org/x.rdx" << false << false << false;
}

void TstTemplateUrl::kinds()
{
    QFETCH(QString, url);
    const TemplateUrl templateUrl(url);
    QTEST(templateUrl.isLocal(), "local");
    QTEST(templateUrl.isRemote(), "remote");
    QTEST(templateUrl.isBuffer(), "buffer");
}

void TstTemplateUrl::names_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("serverDirectory");

    QTest::newRow("empty") << QString() << QString() << QString() << QString();
    QTest::newRow("file in the store") << "fserv://edge-1/Custom/x.rdx" << "x.rdx"
                                       << "fserv://edge-1/Custom/x.rdx" << "Custom";
    QTest::newRow("/Stock/") << "fserv://edge-1/Stock/" << QString()
                             << "fserv://edge-1/Stock/" << "Stock";
    QTest::newRow("/Stock") << "fserv://edge-1/Stock" << "Stock" << "fserv://edge-1/Stock"
                            << "Stock";
    QTest::newRow("/a/b/c") << "fserv://edge-1/a/b/c" << "c" << "fserv://edge-1/a/b/c"
                            << QString();
    QTest::newRow("buffer") << "buffer:Untitled 1" << "Untitled 1" << "Untitled 1"
                            << "Untitled 1";
    QTest::newRow("local") << "file:///home/u/a.rdx" << "a.rdx" << "file:///home/u/a.rdx"
                           << QString();
    QTest::newRow("password never shown") << "fserv://u:secret@edge-1/Custom/x.rdx" << "x.rdx"
                                          << "fserv://u@edge-1/Custom/x.rdx" << "Custom";
}

void TstTemplateUrl::names()
{
    QFETCH(QString, url);
    const TemplateUrl templateUrl(url);
    QTEST(templateUrl.fileName(), "fileName");
    QTEST(templateUrl.displayName(), "displayName");
    QFETCH(QString, serverDirectory);
    QCOMPARE(templateUrl.serverDirectory(), serverDirectory);
    QCOMPARE(templateUrl.serverDirectory().isNull(), serverDirectory.isNull());
}

void TstTemplateUrl::splitServerUrl_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("file");

    const QString untouched = QStringLiteral("untouched");
    QTest::newRow("empty") << QUrl() << false << untouched << untouched << untouched;
    QTest::newRow("/Custom/x.rdx") << QUrl("fserv://edge-1/Custom/x.rdx") << true << "edge-1"
                                   << "Custom" << "x.rdx";
    QTest::newRow("/Stock/") << QUrl("fserv://edge-1/Stock/") << true << "edge-1" << "Stock"
                             << untouched;
    QTest::newRow("/Stock") << QUrl("fserv://edge-1/Stock") << true << "edge-1" << "Stock"
                            << untouched;
    QTest::newRow("//Stock//a.rdx/") << QUrl("fserv://edge-1//Stock//a.rdx/") << true
                                     << "edge-1" << "Stock" << "a.rdx";
    QUrl bare;
    bare.setScheme("fserv");
    bare.setHost("edge-1");
    bare.setPath("Stock");
    QTest::newRow("Stock without slash") << bare << true << "edge-1" << "Stock" << untouched;
    QTest::newRow("/a/b/c") << QUrl("fserv://edge-1/a/b/c") << false << "edge-1" << untouched
                            << untouched;
    QTest::newRow("no path") << QUrl("fserv://edge-1") << false << "edge-1" << untouched
                             << untouched;
}

void TstTemplateUrl::splitServerUrl()
{
    QFETCH(QUrl, url);
    QString system = QStringLiteral("untouched");
    QString directory = system;
    QString file = system;
    QTEST(TemplateUrl(url).splitServerUrl(&system, &directory, &file), "result");
    QTEST(system, "system");
    QTEST(directory, "directory");
    QTEST(file, "file");
}

void TstTemplateUrl::directoryIds_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("id");

    QTest::newRow("Bookmarks 14.1") << "Bookmarks" << 14 << 1 << 12;
    QTest::newRow("Bookmarks 14.0") << "Bookmarks" << 14 << 0 << 13;
    QTest::newRow("Custom 14.1") << "Custom" << 14 << 1 << 17;
    QTest::newRow("Custom 14.0") << "Custom" << 14 << 0 << 18;
    QTest::newRow("Stock 15.0") << "Stock" << 15 << 0 << 16;
    QTest::newRow("Stock 13.1") << "Stock" << 13 << 1 << 17;
    QTest::newRow("Stock 16.0") << "Stock" << 16 << 0 << 16;
    QTest::newRow("stock in lower case 15.1") << "stock" << 15 << 1 << 0;
    QTest::newRow("stock in lower case 13.0") << "stock" << 13 << 0 << 0;
    QTest::newRow("empty") << "" << 15 << 1 << 0;
}

void TstTemplateUrl::directoryIds()
{
    QFETCH(QString, directory);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, id);
    QCOMPARE(TemplateUrl::serverDirectoryId(directory, major, minor), id);
    if (id != 0)
        QCOMPARE(TemplateUrl::serverDirectoryName(id, major, minor), directory);
    const TemplateUrl url(QStringLiteral("fserv://edge-1/%1/x.rdx").arg(directory));
    if (!directory.isEmpty())
        QCOMPARE(url.directoryId(major, minor), id);
}

void TstTemplateUrl::fromServerPath_data()
{
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("path");

    QTest::newRow("null system") << QString() << "Stock" << "a.rdx" << "file" << "" << "";
    QTest::newRow("file") << "edge-1" << "Custom" << "x.rdx" << "fserv" << "edge-1"
                          << "/Custom/x.rdx";
    QTest::newRow("directory only") << "edge-1" << "Stock" << "" << "fserv" << "edge-1"
                                    << "/Stock";
    QTest::newRow("empty directory") << "edge-1" << "" << "x.rdx" << "fserv" << "edge-1" << "";
    QTest::newRow("empty system") << "" << "Stock" << "" << "fserv" << "" << "/Stock";
}

void TstTemplateUrl::fromServerPath()
{
    QFETCH(QString, system);
    QFETCH(QString, directory);
    QFETCH(QString, file);
    const TemplateUrl url = TemplateUrl::fromServerPath(system, directory, file);
    QTEST(url.scheme(), "scheme");
    QTEST(url.host(), "host");
    QTEST(url.path(), "path");
}

void TstTemplateUrl::inSystem_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");

    const QString system = QStringLiteral("fserv://admin@edge-1?name=Lab");
    QTest::newRow("directory") << "Custom" << "" << "fserv://admin@edge-1/Custom?name=Lab";
    QTest::newRow("file") << "Custom" << "x.rdx" << "fserv://admin@edge-1/Custom/x.rdx?name=Lab";
    QTest::newRow("no directory") << "" << "x.rdx" << system;
}

// The system's user and query stay, and the text is never empty.
void TstTemplateUrl::inSystem()
{
    QFETCH(QString, directory);
    QFETCH(QString, file);
    QUrl system(QStringLiteral("fserv://admin@edge-1?name=Lab"));
    system.setPath(QStringLiteral("Stock"));
    const TemplateUrl url = TemplateUrl::inSystem(system, directory, file);
    QVERIFY(url.isValid());
    QTEST(url.toString(), "text");
}

void TstTemplateUrl::vocabulary()
{
    QCOMPARE(TemplateUrl::stockDirectory(), QString("Stock"));
    QCOMPARE(TemplateUrl::customDirectory(), QString("Custom"));
    QCOMPARE(TemplateUrl::bookmarksDirectory(), QString("Bookmarks"));
    QCOMPARE(TemplateUrl::nameQueryItem(), QString("name"));
    QCOMPARE(TemplateUrl::proxyQueryItem(), QString("proxy"));
    QCOMPARE(TemplateUrl::bufferScheme(), QString("buffer"));
    QCOMPARE(TemplateUrl::fileScheme(), QString("file"));
    QCOMPARE(TemplateUrl::fservScheme(), QString("fserv"));
    // 16 names nothing before 14.1; 17 is Stock before it and Custom after.
    QVERIFY(TemplateUrl::serverDirectoryName(16, 14, 0).isNull());
    QCOMPARE(TemplateUrl::serverDirectoryName(17, 14, 0), QString("Stock"));
    QCOMPARE(TemplateUrl::serverDirectoryName(17, 14, 1), QString("Custom"));
    QVERIFY(TemplateUrl::serverDirectoryName(0, 15, 1).isNull());
}

QTEST_APPLESS_MAIN(TstTemplateUrl)
#include "tst_templateurl.moc"
