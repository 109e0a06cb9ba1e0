#include "model/filestore.h"

#include <QtTest>

using CVTestServer::FileStore;
using CVTestServer::StoredFile;

class tst_FileStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void preparesDirectories();
    void writeReadListRemove();
    void replacesWholeFile();
    void longestName();
    void refusesName_data();
    void refusesName();
    void listSkipsWhatItCannotServe();

private:
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<FileStore> m_store;
};

void tst_FileStore::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    m_store = std::make_unique<FileStore>(m_root->path());
    QString error;
    QVERIFY2(m_store->prepare(&error), qPrintable(error));
}

void tst_FileStore::preparesDirectories()
{
    for (const char *name : { "Stock", "Custom", "Bookmarks" })
        QVERIFY(QFileInfo(m_root->filePath(QLatin1String(name))).isDir());
    // A second start over the same store keeps what is there.
    QFile kept(m_root->filePath(QStringLiteral("Custom/kept.rdx")));
    QVERIFY(kept.open(QIODevice::WriteOnly));
    kept.close();
    QString error;
    QVERIFY(FileStore(m_root->path()).prepare(&error));
    QVERIFY(kept.exists());
}

void tst_FileStore::writeReadListRemove()
{
    QString error;
    QVERIFY(m_store->write(QStringLiteral("Custom"), "b.rdx", "second", &error));
    QVERIFY(m_store->write(QStringLiteral("Custom"), "a.rdx", "first file", &error));
    QVERIFY(m_store->write(QStringLiteral("Bookmarks"), "c.rdx", "", &error));

    const QVector<StoredFile> custom = m_store->list(QStringLiteral("Custom"));
    QCOMPARE(custom.size(), 2);
    QCOMPARE(custom[0].name, QByteArray("a.rdx"));
    QCOMPARE(custom[0].size, quint32(10));
    QCOMPARE(custom[1].name, QByteArray("b.rdx"));
    QVERIFY(qAbs(qint64(custom[1].mtime) - QDateTime::currentSecsSinceEpoch()) < 3600);
    QCOMPARE(m_store->list(QStringLiteral("Stock")).size(), 0);
    QCOMPARE(m_store->list(QStringLiteral("Bookmarks")).first().size, quint32(0));

    QByteArray content;
    QVERIFY(m_store->read(QStringLiteral("Custom"), "a.rdx", &content));
    QCOMPARE(content, QByteArray("first file"));
    QVERIFY(!m_store->read(QStringLiteral("Stock"), "a.rdx", &content));

    QVERIFY(m_store->remove(QStringLiteral("Custom"), "a.rdx"));
    QVERIFY(!m_store->remove(QStringLiteral("Custom"), "a.rdx"));
    QCOMPARE(m_store->list(QStringLiteral("Custom")).size(), 1);
    // No staging file is left behind.
    QCOMPARE(QDir(m_root->path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

void tst_FileStore::replacesWholeFile()
{
    QString error;
    QVERIFY(m_store->write(QStringLiteral("Stock"), "t.rdx", QByteArray(5000, 'a'), &error));
    QVERIFY(m_store->write(QStringLiteral("Stock"), "t.rdx", "short", &error));
    QByteArray content;
    QVERIFY(m_store->read(QStringLiteral("Stock"), "t.rdx", &content));
    QCOMPARE(content, QByteArray("short"));
}

void tst_FileStore::longestName()
{
    const QByteArray name(FileStore::MaxNameBytes, 'n');
    QString error;
    QVERIFY2(m_store->write(QStringLiteral("Custom"), name, "x", &error), qPrintable(error));
    QCOMPARE(m_store->list(QStringLiteral("Custom")).first().name, name);
}

void tst_FileStore::refusesName_data()
{
    QTest::addColumn<QByteArray>("name");

    QTest::newRow("empty") << QByteArray("");
    QTest::newRow(".") << QByteArray(".");
    QTest::newRow("..") << QByteArray("..");
    QTest::newRow("../escape.rdx") << QByteArray("../escape.rdx");
    QTest::newRow("sub/dir.rdx") << QByteArray("sub/dir.rdx");
    QTest::newRow("/absolute.rdx") << QByteArray("/absolute.rdx");
    QTest::newRow("255 bytes") << QByteArray(255, 'n');
    QTest::newRow("invalid UTF-8") << QByteArray("bad\xff.rdx");
    QTest::newRow("embedded NUL") << QByteArray("a\0b", 3);
}

void tst_FileStore::refusesName()
{
    QFETCH(QByteArray, name);

    QVERIFY(!FileStore::isValidName(name));
    QString error;
    QVERIFY(!m_store->write(QStringLiteral("Custom"), name, "x", &error));
    QByteArray content;
    QVERIFY(!m_store->read(QStringLiteral("Custom"), name, &content));
    QVERIFY(!m_store->remove(QStringLiteral("Custom"), name));
    QVERIFY(!QFileInfo::exists(m_root->filePath(QStringLiteral("escape.rdx"))));
}

void tst_FileStore::listSkipsWhatItCannotServe()
{
    QVERIFY(QDir(m_root->path()).mkpath(QStringLiteral("Custom/folder")));
    QFile plain(m_root->filePath(QStringLiteral("Custom/plain.rdx")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QVector<StoredFile> files = m_store->list(QStringLiteral("Custom"));
    QCOMPARE(files.size(), 1);
    QCOMPARE(files.first().name, QByteArray("plain.rdx"));
    QCOMPARE(m_store->list(QStringLiteral("Elsewhere")).size(), 0);
}

QTEST_APPLESS_MAIN(tst_FileStore)
#include "tst_filestore.moc"
