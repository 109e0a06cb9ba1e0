#include "editortestenv.h"
#include "templatefilemodel.h"

#include <QtTest>

using namespace CVReportView;

namespace {

QUrl systemUrl(const QString &host, const QString &name = QString())
{
    QUrl url;
    url.setScheme(QStringLiteral("fserv"));
    url.setHost(host);
    url.setUserName(QStringLiteral("admin"));
    url.setPassword(QStringLiteral("secret"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("proxy"), QStringLiteral("false"));
    if (!name.isEmpty())
        query.addQueryItem(QStringLiteral("name"), name);
    url.setQuery(query);
    return url;
}

QStringList childNames(const QAbstractItemModel &model, const QModelIndex &parent)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(parent); ++row)
        names << model.index(row, 0, parent).data().toString();
    return names;
}

} // namespace

// The tree of template locations: its two groups, systems with their directories, the
// connected flag that reaches down a system's rows, searching and sorting.
class TstTemplateFileModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void freshModel();
    void addSystem_data();
    void addSystem();
    void systemWithoutHost();
    void connectedFlag();
    void sameSystemTwice();
    void urlsAndToolTips();
    void find_data();
    void find();
    void groupsCannotBeRemoved();
    void removeRowsOutOfRange();
    void setDataOnAnInvalidIndex();
    void otherRoles();
    void sorting();
    void localTemplates();
    void indexForUrl();
    void clearDirectory();
    void debugDump();

private:
    EditorTestEnv env;
};

void TstTemplateFileModel::initTestCase()
{
    QVERIFY(env.isValid());
}

void TstTemplateFileModel::freshModel()
{
    TemplateFileModel model;
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 1);
    QCOMPARE(childNames(model, QModelIndex()),
             QStringList({ "Local templates", "Remote templates" }));
    const QModelIndex local = model.index(0, 0);
    const QModelIndex remote = model.index(1, 0);
    QCOMPARE(model.itemType(local), TemplateFileItem::LocalDirectory);
    QCOMPARE(model.itemType(remote), TemplateFileItem::ServerRoot);
    QCOMPARE(model.itemType(QModelIndex()), TemplateFileItem::NoType);
    QCOMPARE(local.data(TemplateFileModel::ItemTypeRole).toUInt(), 1u);
    QVERIFY(local.data(TemplateFileModel::ConnectedRole).toBool());
    QVERIFY(remote.data(TemplateFileModel::ConnectedRole).toBool());
    QCOMPARE(model.flags(local), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    QVERIFY(!model.parent(local).isValid());
    QVERIFY(local.data(TemplateFileModel::UrlRole).toUrl().isEmpty());
    QVERIFY(!local.data(Qt::DecorationRole).value<QIcon>().isNull());
    QCOMPARE(model.headerData(0, Qt::Horizontal), QVariant(QStringLiteral("Templates")));
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
    QVERIFY(!model.data(QModelIndex()).isValid());
    QCOMPARE(QMetaType::type("TemplateFileItem::ItemType") != QMetaType::UnknownType, true);
    QCOMPARE(TemplateFileModel::templateFileFilter(), QStringLiteral(".+\\.(rdx|xml)$"));
}

void TstTemplateFileModel::addSystem_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("name");

    QTest::newRow("named Lab") << systemUrl("10.0.0.1", "Lab") << "Lab";
    QTest::newRow("without name") << systemUrl("10.0.0.1") << "10.0.0.1";
}

void TstTemplateFileModel::addSystem()
{
    QFETCH(QUrl, url);
    QFETCH(QString, name);
    TemplateFileModel model;
    const QModelIndex system = model.addSystem(url);
    QVERIFY(system.isValid());
    QCOMPARE(system.data().toString(), name);
    QCOMPARE(model.parent(system), model.index(1, 0));
    QCOMPARE(model.itemType(system), TemplateFileItem::Server);
    QCOMPARE(system.data(TemplateFileModel::UrlRole).toUrl(), url);
    QCOMPARE(childNames(model, system), QStringList({ "Custom templates", "Stock templates" }));
    const QModelIndex custom = model.index(0, 0, system);
    QCOMPARE(model.itemType(custom), TemplateFileItem::ServerDirectory);
    // The directory is the path of a URL with a host, so it starts with "/".
    QCOMPARE(custom.data(TemplateFileModel::UrlRole).toUrl().path(), QStringLiteral("/Custom"));
    QCOMPARE(model.index(1, 0, system).data(TemplateFileModel::UrlRole).toUrl().path(),
             QStringLiteral("/Stock"));
    QCOMPARE(model.parent(custom), system);
    // Disabled until the system is connected.
    for (const QModelIndex &index : { system, custom, model.index(1, 0, system) }) {
        QVERIFY(!index.data(TemplateFileModel::ConnectedRole).toBool());
        QCOMPARE(model.flags(index), Qt::ItemIsSelectable);
    }
    QCOMPARE(model.systemIndex("10.0.0.1"), system);
    QCOMPARE(model.directoryIndex(system, "Custom"), custom);
    QVERIFY(!model.directoryIndex(system, "Bookmarks").isValid());
    QCOMPARE(model.systemUrls(), QList<QUrl>({ url }));
    QVERIFY(model.removeSystem("10.0.0.1"));
    QCOMPARE(model.rowCount(model.index(1, 0)), 0);
    QVERIFY(!model.removeSystem("10.0.0.1"));
}

void TstTemplateFileModel::systemWithoutHost()
{
    TemplateFileModel model;
    QUrl url(QStringLiteral("fserv:Custom"));
    QVERIFY(!model.addSystem(url).isValid());
    QCOMPARE(model.rowCount(model.index(1, 0)), 0);
}

void TstTemplateFileModel::connectedFlag()
{
    TemplateFileModel model;
    const QModelIndex system = model.addSystem(systemUrl("10.0.0.1"));
    const QModelIndex custom = model.index(0, 0, system);
    // A directory's own flag does not make it connected while its system is not.
    QVERIFY(model.setConnected(custom, true));
    QVERIFY(!custom.data(TemplateFileModel::ConnectedRole).toBool());
    QVERIFY(model.setSystemConnected("10.0.0.1", true));
    QVERIFY(system.data(TemplateFileModel::ConnectedRole).toBool());
    QVERIFY(custom.data(TemplateFileModel::ConnectedRole).toBool());
    QVERIFY(model.index(1, 0, system).data(TemplateFileModel::ConnectedRole).toBool());
    QCOMPARE(model.flags(custom), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    QVERIFY(model.setSystemConnected("10.0.0.1", false));
    QVERIFY(!custom.data(TemplateFileModel::ConnectedRole).toBool());
    QVERIFY(!model.setSystemConnected("10.0.0.2", true));
}

void TstTemplateFileModel::sameSystemTwice()
{
    TemplateFileModel model;
    const QModelIndex first = model.addSystem(systemUrl("10.0.0.1", "First"));
    model.addSystem(systemUrl("10.0.0.1", "Second"));
    QCOMPARE(model.rowCount(model.index(1, 0)), 2);
    QCOMPARE(model.systemIndex("10.0.0.1"), first);
    QVERIFY(model.removeSystem("10.0.0.1"));
    QCOMPARE(childNames(model, model.index(1, 0)), QStringList("Second"));
}

void TstTemplateFileModel::urlsAndToolTips()
{
    TemplateFileModel model;
    const QModelIndex system = model.addSystem(systemUrl("10.0.0.1", "Lab"));
    const QString tip = system.data(Qt::ToolTipRole).toString();
    QCOMPARE(tip, QStringLiteral("fserv://10.0.0.1"));
    QVERIFY(!tip.contains("secret"));
    QCOMPARE(model.index(0, 0, system).data(Qt::ToolTipRole).toString(),
             QStringLiteral("fserv://10.0.0.1/Custom"));
    QCOMPARE(system.data(TemplateFileModel::UrlRole).toUrl().password(), QStringLiteral("secret"));
    QVERIFY(!system.data(Qt::DecorationRole).value<QIcon>().isNull());
}

void TstTemplateFileModel::find_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("underRemote");
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("found");

    QTest::newRow("Remote templates, depth -1") << "Remote templates" << false << -1 << true;
    QTest::newRow("Remote templates, depth 1") << "Remote templates" << false << 1 << true;
    QTest::newRow("Remote templates, depth 0") << "Remote templates" << false << 0 << false;
    QTest::newRow("Remote templates, depth -2") << "Remote templates" << false << -2 << false;
    QTest::newRow("Lab, depth -1") << "Lab" << false << -1 << false;
    QTest::newRow("Lab, depth 2") << "Lab" << false << 2 << true;
    QTest::newRow("Lab under remote, depth 1") << "Lab" << true << 1 << true;
    QTest::newRow("lab under remote") << "lab" << true << 1 << false;
    QTest::newRow("Custom templates, depth 3") << "Custom templates" << false << 3 << true;
}

void TstTemplateFileModel::find()
{
    QFETCH(QString, name);
    QFETCH(bool, underRemote);
    QFETCH(int, depth);
    QFETCH(bool, found);
    TemplateFileModel model;
    model.addSystem(systemUrl("10.0.0.1", "Lab"));
    const QModelIndex start = underRemote ? model.index(1, 0) : QModelIndex();
    const QModelIndex index = model.find(name, start, depth);
    QCOMPARE(index.isValid(), found);
    if (found)
        QCOMPARE(index.data().toString(), name);
}

void TstTemplateFileModel::groupsCannotBeRemoved()
{
    TemplateFileModel model;
    QVERIFY(!model.removeRows(0, 1, QModelIndex()));
    QVERIFY(!model.removeItem(model.index(0, 0)));
    QCOMPARE(model.rowCount(), 2);
}

void TstTemplateFileModel::removeRowsOutOfRange()
{
    TemplateFileModel model;
    const QModelIndex system = model.addSystem(systemUrl("10.0.0.1"));
    QVERIFY(!model.removeRows(-1, 1, system));
    QVERIFY(!model.removeRows(0, 0, system));
    QVERIFY(!model.removeRows(1, 2, system));
    QCOMPARE(model.rowCount(system), 2);
    QVERIFY(model.removeRows(0, 2, system));
    QCOMPARE(model.rowCount(system), 0);
}

void TstTemplateFileModel::setDataOnAnInvalidIndex()
{
    TemplateFileModel model;
    QTest::ignoreMessage(QtWarningMsg,
                         "Warning: Invalid index supplied to TemplateFileModel::setData ().");
    QVERIFY(!model.setData(QModelIndex(), "x"));
}

void TstTemplateFileModel::otherRoles()
{
    TemplateFileModel model;
    const QModelIndex local = model.index(0, 0);
    QSignalSpy changed(&model, SIGNAL(dataChanged(QModelIndex,QModelIndex,QVector<int>)));
    QVERIFY(!model.setData(local, 3, TemplateFileModel::ItemTypeRole));
    QVERIFY(!model.setData(local, "tip", Qt::ToolTipRole));
    QCOMPARE(changed.size(), 2);
    QVERIFY(model.setData(local, "Mine", Qt::EditRole));
    QCOMPARE(local.data().toString(), QStringLiteral("Mine"));
    QCOMPARE(model.itemType(local), TemplateFileItem::LocalDirectory);
}

void TstTemplateFileModel::sorting()
{
    TemplateFileModel model;
    model.addSystem(systemUrl("10.0.0.1", "Beta"));
    model.addSystem(systemUrl("10.0.0.2", "Alpha"));
    QTest::ignoreMessage(QtWarningMsg,
                         "TemplateFileModel: Attempting to sort by non-existant column: 1");
    model.sort(1);
    QCOMPARE(childNames(model, QModelIndex()),
             QStringList({ "Local templates", "Remote templates" }));
    model.sort(0, Qt::DescendingOrder);
    QCOMPARE(childNames(model, QModelIndex()),
             QStringList({ "Remote templates", "Local templates" }));
    const QModelIndex remote = model.index(0, 0);
    QCOMPARE(childNames(model, remote), QStringList({ "Beta", "Alpha" }));
    QCOMPARE(childNames(model, model.index(0, 0, remote)),
             QStringList({ "Stock templates", "Custom templates" }));
    // The kind of a row follows from its place, not its row number.
    QCOMPARE(model.itemType(remote), TemplateFileItem::ServerRoot);
    model.sort(0, Qt::AscendingOrder);
    QCOMPARE(childNames(model, model.index(1, 0)), QStringList({ "Alpha", "Beta" }));
}

void TstTemplateFileModel::localTemplates()
{
    TemplateFileModel model;
    QVERIFY(!model.addLocalTemplates({}));
    QVERIFY(model.addLocalTemplates({ QUrl::fromLocalFile("/t/zeta.rdx"),
                                      QUrl::fromLocalFile("/t/alpha.xml") }));
    QCOMPARE(childNames(model, model.index(0, 0)), QStringList({ "alpha.xml", "zeta.rdx" }));
    QVERIFY(model.clearLocalTemplates());
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);
}

void TstTemplateFileModel::indexForUrl()
{
    TemplateFileModel model;
    const QModelIndex system = model.addSystem(systemUrl("10.0.0.1", "Lab"));
    QUrl directory = systemUrl("10.0.0.1");
    directory.setPath("/Stock");
    QCOMPARE(model.indexForUrl(directory), model.index(1, 0, system));
    QUrl elsewhere = systemUrl("10.0.0.9");
    elsewhere.setPath("/Stock");
    QVERIFY(!model.indexForUrl(elsewhere).isValid());
    QVERIFY(!model.indexForUrl(QUrl()).isValid());
}

void TstTemplateFileModel::clearDirectory()
{
    TemplateFileModel model;
    const QModelIndex system = model.addSystem(systemUrl("10.0.0.1"));
    QUrl bookmarks = systemUrl("10.0.0.1");
    bookmarks.setPath("/Bookmarks/a.rdx");
    // Bookmarks counts as Custom; an empty directory is cleared at once.
    QVERIFY(model.clearDirectory(bookmarks));
    const QModelIndex custom = model.index(0, 0, system);
    model.appendRow(custom);
    QCOMPARE(model.rowCount(custom), 1);
    QVERIFY(model.clearDirectory(bookmarks));
    QCOMPARE(model.rowCount(custom), 0);
    QUrl other = systemUrl("10.0.0.2");
    other.setPath("/Custom");
    QVERIFY(!model.clearDirectory(other));
}

void TstTemplateFileModel::debugDump()
{
    TemplateFileModel model;
    const QModelIndex system = model.addSystem(systemUrl("10.0.0.1", "Lab"));
    QCOMPARE(model.describe(model.index(1, 0)),
             QStringLiteral("Item: Remote templates, children: 1, type: server root, value: "));
    QVERIFY(model.describe(system).startsWith("Item: Lab, children: 2, type: server, value: "
                                              "fserv://admin@10.0.0.1"));
    QVERIFY(!model.describe(system).contains("secret"));
    QString text;
    QTextStream stream(&text);
    model.dump(stream, model.index(1, 0), 0);
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines.at(1).startsWith("  Item: Lab"));
    QVERIFY(lines.at(2).startsWith("    Item: Custom templates, children: 0, type: server "
                                   "directory"));
}

QTEST_MAIN(TstTemplateFileModel)
#include "tst_templatefilemodel.moc"
