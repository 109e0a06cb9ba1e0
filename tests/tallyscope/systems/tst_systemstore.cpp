#include "systemstore.h"
#include "systemstestenv.h"

#include <QUrlQuery>
#include <QtTest>

using namespace CVReportView;

typedef SystemStore::System System;
Q_DECLARE_METATYPE(System)

namespace {

QString capturedDebug;

void captureDebug(QtMsgType, const QMessageLogContext &, const QString &text)
{
    capturedDebug += text;
}

System sample(const QString &name = QString())
{
    System system(name, QStringLiteral("edge-1.example"), QStringLiteral("admin"),
                  QStringLiteral("p\u00e4ss"), { QStringLiteral("a"), QStringLiteral("b") },
                  true, true);
    system.defaultview = QStringLiteral("Reports");
    return system;
}

} // namespace

// Single systems in the settings tree, their searches and the system connection URL.
class TstSystemStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void settingsNames();
    void writeThenRead_data();
    void writeThenRead();
    void passwordIsNotStoredInClear();
    void emptySyncedEntriesAreDropped();
    void groupWithoutKeys();
    void groupPath_data();
    void groupPath();
    void findSystem_data();
    void findSystem();
    void systemByName_data();
    void systemByName();
    void isEmpty_data();
    void isEmpty();
    void equalityIgnoresDefaultView();
    void url_data();
    void url();
    void urlQueryItems();
    void urlOfOtherForms_data();
    void urlOfOtherForms();
    void debugOutputHidesPassword();

private:
    SystemStore *newStore();
    void writeTree(SystemStore &store);

    SystemsTestEnv env;
    std::unique_ptr<SystemStore> store;
};

SystemStore *TstSystemStore::newStore()
{
    return new SystemStore(env.path("systems.ini"), QSettings::IniFormat);
}

void TstSystemStore::initTestCase()
{
    QVERIFY(env.isValid());
}

void TstSystemStore::init()
{
    store.reset();
    QFile::remove(env.path("systems.ini"));
    store.reset(newStore());
}

void TstSystemStore::settingsNames()
{
    QCOMPARE(SystemStore::settingsNames(),
             QStringList({ QStringLiteral("Valmora"), QStringLiteral("Corvane Client") }));
}

void TstSystemStore::writeThenRead_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<System>("system");
    QTest::addColumn<QString>("name");

    QTest::newRow("Systems/Core") << "Systems/Core" << sample() << "Core";
    QTest::newRow("Systems/Lab/Core") << "Systems/Lab/Core" << sample() << "Lab/Core";
    System plain(QString(), "10.0.0.1", "u", "", {}, false, false);
    QTest::newRow("empty password, no synced systems") << "Systems/Lab/Plain" << plain
                                                        << "Lab/Plain";
}

void TstSystemStore::writeThenRead()
{
    QFETCH(QString, group);
    QFETCH(System, system);
    QFETCH(QString, name);
    store->beginGroup(group);
    QCOMPARE(store->writeSystem(system), name);
    store->endGroup();
    store.reset(newStore());
    store->beginGroup(group);
    System read = store->readSystem();
    QCOMPARE(read.name, name);
    QCOMPARE(read.defaultview, system.defaultview);
    read.name = system.name;
    QCOMPARE(read, system);
}

void TstSystemStore::passwordIsNotStoredInClear()
{
    store->beginGroup("Systems/Core");
    store->writeSystem(sample());
    store->endGroup();
    store->sync();
    QFile file(env.path("systems.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.contains("Address=edge-1.example"));
    QVERIFY(!text.contains(QStringLiteral("p\u00e4ss").toUtf8()));
    store->beginGroup("Systems/Core");
    QVERIFY(store->value("Password").toByteArray()
            != qCompress(QStringLiteral("p\u00e4ss").toUtf8()));
}

void TstSystemStore::emptySyncedEntriesAreDropped()
{
    store->beginGroup("Systems/Core");
    store->setValue("Address", "x");
    store->setValue("SyncedSystems", QStringList({ "a", "", "b" }));
    QCOMPARE(store->readSystem().syncedsystems, QStringList({ "a", "b" }));
}

void TstSystemStore::groupWithoutKeys()
{
    store->beginGroup("Systems/Nothing");
    const System system = store->readSystem();
    QVERIFY(system.address.isNull());
    QVERIFY(system.username.isNull());
    QVERIFY(system.password.isNull());
    QVERIFY(system.isEmpty());
    QCOMPARE(system.name, QString("Nothing"));
}

void TstSystemStore::groupPath_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QStringList>("path");
    QTest::newRow("Systems/Lab/Core") << "Systems/Lab/Core" << QStringList({ "Lab", "Core" });
    QTest::newRow("nearest of two") << "X/Systems/A/Systems/B" << QStringList({ "B" });
    QTest::newRow("no ancestor") << "A/B" << QStringList({ "A", "B" });
    QTest::newRow("the ancestor itself") << "Systems" << QStringList();
}

void TstSystemStore::groupPath()
{
    QFETCH(QString, group);
    store->beginGroup(group);
    QTEST(store->groupPath("Systems"), "path");
}

// Systems/A/s1 and Systems/B/s2 share an address; Systems/C has an address and a child.
void TstSystemStore::writeTree(SystemStore &tree)
{
    const auto put = [&tree](const QString &group, const QString &address) {
        tree.beginGroup(group);
        tree.setValue("Address", address);
        tree.setValue("Username", group);
        tree.endGroup();
    };
    put("Systems/A/s1", "shared");
    put("Systems/B/s2", "shared");
    put("Systems/C", "folder-address");
    put("Systems/C/D", "deep");
    put("Systems/Lab/Core", "core");
}

void TstSystemStore::findSystem_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("name");
    QTest::newRow("shared address: first in depth-first order") << "shared" << "A/s1";
    QTest::newRow("below a folder with an address") << "deep" << "C/D";
    QTest::newRow("a folder is never a match") << "folder-address" << QString();
    QTest::newRow("unknown") << "nowhere" << QString();
}

void TstSystemStore::findSystem()
{
    writeTree(*store);
    store->beginGroup("Systems");
    QFETCH(QString, address);
    QFETCH(QString, name);
    const System found = store->findSystem(address);
    QCOMPARE(found.isEmpty(), name.isNull());
    if (!name.isNull()) {
        QCOMPARE(found.name, name);
        QCOMPARE(found.address, address);
    }
    QCOMPARE(store->group(), QString("Systems"));
}

void TstSystemStore::systemByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::newRow("Lab/Core") << "Lab/Core" << "core";
    QTest::newRow("Lab//Core") << "Lab//Core" << QString();
    QTest::newRow("Lab/") << "Lab/" << QString();
    QTest::newRow("missing") << "Missing" << QString();
    QTest::newRow("missing folder") << "Missing/Core" << QString();
    QTest::newRow("empty") << "" << QString();
}

void TstSystemStore::systemByName()
{
    writeTree(*store);
    store->beginGroup("Systems");
    QFETCH(QString, name);
    QFETCH(QString, address);
    const System found = store->systemByName(name);
    QCOMPARE(found.isEmpty(), address.isNull());
    QCOMPARE(found.address, address);
    QCOMPARE(store->group(), QString("Systems"));
}

void TstSystemStore::isEmpty_data()
{
    QTest::addColumn<System>("system");
    QTest::addColumn<bool>("empty");
    QTest::newRow("default") << System() << true;
    System named;
    named.name = "n";
    named.defaultview = "v";
    QTest::newRow("name and default view only") << named << true;
    System emptyAddress;
    emptyAddress.address = "";
    QTest::newRow("empty but set address") << emptyAddress << false;
    System proxy;
    proxy.useproxy = true;
    QTest::newRow("proxy flag") << proxy << false;
    System synced;
    synced.syncedsystems << "a";
    QTest::newRow("synced system") << synced << false;
}

void TstSystemStore::isEmpty()
{
    QFETCH(System, system);
    QTEST(system.isEmpty(), "empty");
}

void TstSystemStore::equalityIgnoresDefaultView()
{
    System a = sample("n");
    System b = a;
    b.defaultview = "other";
    QVERIFY(a == b);
    b.syncedsystems = QStringList({ "b", "a" });
    QVERIFY(a != b);
}

void TstSystemStore::url_data()
{
    QTest::addColumn<System>("system");
    QTest::newRow("sample") << sample("Lab/Core");
    QTest::newRow("empty password") << System("n", "h", "u", "", {}, false, false);
    QTest::newRow("delimiters everywhere")
            << System("a&b=c#d+e%f g", "h", "us:er@x", "p:a@s/s%w?o#r&d", {}, false, true);
    QTest::newRow("long password") << System("n", "h", "u", QString(5000, 'x'), {}, false, true);
    QTest::newRow("non-ASCII") << System("Syst\u00e8me", "h", "\u00fcser", "\u20ac\u00e4", {},
                                         false, false);
}

void TstSystemStore::url()
{
    QFETCH(System, system);
    const QUrl url = system.toUrl();
    QCOMPARE(url.scheme(), QString("fserv"));
    QCOMPARE(url.host(), system.address);
    QVERIFY(!system.password.isEmpty() ? !url.toString().contains(system.password) : true);
    // Through the text form, as a stored URL travels.
    const System back = System::fromUrl(QUrl(url.toString()));
    QCOMPARE(back.name, system.name);
    QCOMPARE(back.address, system.address);
    QCOMPARE(back.username, system.username);
    QCOMPARE(back.password, system.password);
    QCOMPARE(back.useproxy, system.useproxy);
}

void TstSystemStore::urlQueryItems()
{
    const QUrlQuery query(System("", "h", "u", "p", {}, false, false).toUrl());
    QCOMPARE(query.queryItemValue("proxy"), QString("false"));
    QVERIFY(query.hasQueryItem("name"));
    QCOMPARE(query.queryItemValue("name"), QString());
    QCOMPARE(SystemStore::connectionUrl("h", "u", "p", true, "", false).query(),
             QString("proxy=true"));
}

void TstSystemStore::urlOfOtherForms_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("proxy");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::newRow("proxy in capitals") << "fserv://u@h?proxy=TRUE&name=n" << false << "n" << "";
    QTest::newRow("no name") << "fserv://u@h?proxy=true" << true << "" << "";
    QTest::newRow("plain-text password") << "fserv://u:secret@h" << false << "" << "";
}

void TstSystemStore::urlOfOtherForms()
{
    QFETCH(QString, url);
    const System system = System::fromUrl(QUrl(url));
    QTEST(system.useproxy, "proxy");
    QTEST(system.name, "name");
    QTEST(system.password, "password");
}

void TstSystemStore::debugOutputHidesPassword()
{
    capturedDebug.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureDebug);
    qDebug() << sample("Core");
    qInstallMessageHandler(previous);
    QCOMPARE(capturedDebug,
             QString("SystemStore::System (, name = \"Core\", address = \"edge-1.example\", "
                     "username = \"admin\", password = \"********\", defaultview = \"Reports\", "
                     "syncedsystems = (\"a\", \"b\"), usedifferentpasswords = true, "
                     "useproxy = true)"));
}

QTEST_GUILESS_MAIN(TstSystemStore)
#include "tst_systemstore.moc"
