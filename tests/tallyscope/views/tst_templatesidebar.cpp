#include "viewstesting.h"

#include "cvdbserverfile.h"
#include "fileviewwidget.h"
#include "templatesidebar.h"
#include "view.h"

#include <QListWidget>
#include <QSignalSpy>
#include <QTreeView>
#include <QtTest>

using namespace CVReportView;
using namespace CVReportView::TemplateLocation;

namespace {

CVDBServerFile serverFile(const QString &name)
{
    CVDBServerFile file;
    file.name = name;
    file.size = 100;
    return file;
}

QStringList shownNames(const FileViewWidget &files)
{
    QStringList names;
    for (int row = 0; row < files.list()->count(); ++row)
        names << files.list()->item(row)->text();
    return names;
}

QUrl itemUrl(const FileViewWidget &files, int row)
{
    return files.list()->item(row)->data(Qt::UserRole).toUrl();
}

// A system row as the browser adds it, with its directory rows.
QModelIndex addSystem(QAbstractItemModel *model, const QString &address, bool connected)
{
    const QModelIndex system = TemplateLocation::addSystem(
        model, QUrl(QStringLiteral("fserv://admin@%1?name=Lab").arg(address)));
    TemplateLocation::setSystemConnected(model, address, connected);
    return system;
}

class EmptyView : public View
{
public:
    explicit EmptyView(QObject *parent) : View(parent, QStringLiteral("Templates"), QIcon()) {}
    SideBar *sideBar() override { return nullptr; }
    QWidget *widget() override { return nullptr; }
    QString currentDocument() const override { return QString(); }
    bool isModified() const override { return false; }
    bool confirmClose() override { return true; }
    void loadSettings(bool) override {}
};

class SideBarFixture
{
public:
    SideBarFixture()
        : view(&window)
        , sideBar(&view, window.systems, &window.parts, &window)
        , model(sideBar.model())
    {
        sideBar.resize(400, 300);
        sideBar.show();
    }

    // The menu of the row, with the choice made in it.
    QStringList menuOf(const QModelIndex &index, const QString &choice = QString())
    {
        QStringList entries;
        Answer::menu(choice, &entries);
        const QPoint pos = index.isValid() ? sideBar.tree()->visualRect(index).center()
                                           : QPoint(200, 290);
        sideBar.onCustomContextRequested(pos);
        return entries;
    }

    ViewsTestEnv env;
    FakeMainWindow window;
    EmptyView view;
    TemplateSideBar sideBar;
    QAbstractItemModel *model;
};

} // namespace

class TstTemplateSideBar : public QObject
{
    Q_OBJECT

private slots:
    void serverFilesAreFiltered_data();
    void serverFilesAreFiltered();
    void serverItemUrls_data();
    void serverItemUrls();
    void localTemplatesFolderIsMadeAndListed();
    void activationAsksOnceThenActs_data();
    void activationAsksOnceThenActs();
    void fileMenuEntries_data();
    void fileMenuEntries();
    void deleteNamesTheCurrentFile();
    void listingArrivingWhileTheMenuIsOpen();
    void remoteTemplatesRowIsOpen();
    void clickOnConnectedRowsOnly();
    void rowMenus_data();
    void rowMenus();
    void reconnectOfAnUnconnectedSystemConnectsIt();
    void removeDropsTheSystemRow();
    void directoryRefreshEmptiesAndAsks();
    void emptySpaceOffersTheDialogs();
    void informationOfAnUnknownSystemIsLogged();
};

void TstTemplateSideBar::serverFilesAreFiltered_data()
{
    QTest::addColumn<bool>("showAll");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("template files") << false << QStringList{ "a.rdx", "d.xml" };
    QTest::newRow("all files") << true << QStringList{ "a.rdx", "b.XML", "c.txt", ".rdx", "d.xml" };
}

void TstTemplateSideBar::serverFilesAreFiltered()
{
    QFETCH(bool, showAll);
    QFETCH(QStringList, shown);
    ViewsTestEnv env;
    FileViewWidget files;
    QList<CVDBServerFile> listing;
    for (const char *name : { "a.rdx", "b.XML", "c.txt", ".rdx", "d.xml", "../e.rdx" })
        listing << serverFile(QString::fromLatin1(name));
    if (showAll) {
        // "Show all files", first entry of the "Show" sub-menu, chosen with the keyboard.
        QSignalSpy refresh(&files, &FileViewWidget::refresh);
        Answer::next<QMenu>([](QMenu *menu) {
            for (QAction *action : menu->actions()) {
                if (action->menu())
                    menu->setActiveAction(action);
            }
            QTest::keyClick(menu, Qt::Key_Right);
            Answer::next<QMenu>([menu](QMenu *sub) {
                if (sub == menu) {
                    menu->close();
                    return;
                }
                QTest::keyClick(sub, Qt::Key_Return);
            });
        });
        files.onCustomContextMenuRequested(QPoint(1, 1));
        QCOMPARE(refresh.count(), 1);
    }
    files.showServerFiles(QUrl(QStringLiteral("fserv://10.0.0.1/Custom")), listing, false);
    QCOMPARE(shownNames(files), shown);
}

void TstTemplateSideBar::serverItemUrls_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("path");
    // Either way the file's URL is valid: a host with a path without "/" would make it empty.
    QTest::newRow("path without slash") << QStringLiteral("Custom")
                                        << QStringLiteral("/Custom/x.rdx");
    QTest::newRow("path with slash") << QStringLiteral("/Custom")
                                     << QStringLiteral("/Custom/x.rdx");
}

void TstTemplateSideBar::serverItemUrls()
{
    QFETCH(QString, directory);
    QFETCH(QString, path);
    ViewsTestEnv env;
    FileViewWidget files;
    QUrl url(QStringLiteral("fserv://admin:secret@10.0.0.1"));
    url.setPath(directory);
    files.showServerFiles(url, { serverFile(QStringLiteral("x.rdx")) }, true);
    const QUrl shown = itemUrl(files, 0);
    QCOMPARE(shown.scheme(), QStringLiteral("fserv"));
    QCOMPARE(shown.host(), QStringLiteral("10.0.0.1"));
    QCOMPARE(shown.path(), path);
    QCOMPARE(shown.toString(), QStringLiteral("fserv://10.0.0.1") + path);
    QVERIFY(shown.userName().isEmpty());
    QVERIFY(shown.password().isEmpty());
}

void TstTemplateSideBar::localTemplatesFolderIsMadeAndListed()
{
    ViewsTestEnv env;
    FileViewWidget files;
    QVERIFY(!QFileInfo::exists(env.templatesFolder()));
    files.showLocalTemplates();
    QVERIFY(QFileInfo(env.templatesFolder()).isDir());
    QCOMPARE(files.list()->count(), 0);

    for (const char *name : { "week.rdx", "B.RDX", "c.txt", "d.xml" })
        ViewsTestEnv::writeFile(env.templatesFolder() + QLatin1Char('/') + QLatin1String(name),
                                "<corvanetemplate/>");
    files.showLocalTemplates();
    QCOMPARE(shownNames(files), (QStringList{ "B.RDX", "d.xml", "week.rdx" }));
    const QUrl url = itemUrl(files, 2);
    QCOMPARE(url.scheme(), QStringLiteral("file"));
    QCOMPARE(url.path(), env.templatesFolder() + QStringLiteral("/week.rdx"));
}

void TstTemplateSideBar::activationAsksOnceThenActs_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("stored");
    QTest::newRow("Run") << QStringLiteral("Run") << 2;
    QTest::newRow("Edit") << QStringLiteral("Edit") << 1;
    QTest::newRow("Cancel") << QStringLiteral("Cancel") << -1;
}

void TstTemplateSideBar::activationAsksOnceThenActs()
{
    QFETCH(QString, button);
    QFETCH(int, stored);
    ViewsTestEnv env;
    FileViewWidget files;
    files.showServerFiles(QUrl(QStringLiteral("fserv://10.0.0.1/Custom")),
                          { serverFile(QStringLiteral("x.rdx")) }, false);
    QSignalSpy run(&files, &FileViewWidget::runTemplate);
    QSignalSpy edit(&files, &FileViewWidget::editTemplate);
    const QModelIndex index = files.list()->model()->index(0, 0);
    Answer::Box seen;
    Answer::messageBox(button, &seen);
    files.onItemActivated(index);
    QCOMPARE(seen.title, QStringLiteral("Autorun templates?"));
    QCOMPARE(run.count() + edit.count(), 0);
    QCOMPARE(QSettings().value(QStringLiteral("Reports/DefaultAction"), -1).toInt(), stored);

    if (stored < 0) {
        Answer::messageBox(QStringLiteral("Cancel"), &seen);
        seen.title.clear();
        files.onItemActivated(index);
        QCOMPARE(seen.title, QStringLiteral("Autorun templates?"));
        return;
    }
    files.onItemActivated(index);
    QSignalSpy &acted = stored == 2 ? run : edit;
    QCOMPARE(acted.count(), 1);
    QCOMPARE(acted.first().first().toUrl().path(), QStringLiteral("/Custom/x.rdx"));
}

void TstTemplateSideBar::fileMenuEntries_data()
{
    QTest::addColumn<bool>("withItem");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("empty list") << false << false << QStringList{ "Refresh", "Show >" };
    QTest::newRow("writable file")
        << true << false << QStringList{ "Refresh", "Run", "Edit", "Delete", "Properties", "Show >" };
    QTest::newRow("read-only file")
        << true << true
        << QStringList{ "Refresh", "Run", "View (disabled)", "Delete (disabled)", "Properties",
                        "Show >" };
}

void TstTemplateSideBar::fileMenuEntries()
{
    QFETCH(bool, withItem);
    QFETCH(bool, readOnly);
    QFETCH(QStringList, entries);
    ViewsTestEnv env;
    FileViewWidget files;
    if (withItem) {
        files.showServerFiles(QUrl(QStringLiteral("fserv://10.0.0.1/Custom")),
                              { serverFile(QStringLiteral("x.rdx")) }, readOnly);
        files.list()->setCurrentRow(0);
    }
    QStringList seen;
    Answer::menu(QString(), &seen);
    files.onCustomContextMenuRequested(QPoint(1, 1));
    QCOMPARE(seen, entries);
}

void TstTemplateSideBar::deleteNamesTheCurrentFile()
{
    ViewsTestEnv env;
    FileViewWidget files;
    files.showServerFiles(QUrl(QStringLiteral("fserv://10.0.0.1/Custom")),
                          { serverFile(QStringLiteral("x.rdx")) }, false);
    files.list()->setCurrentRow(0);
    QSignalSpy remove(&files, &FileViewWidget::removeTemplate);
    Answer::menu(QStringLiteral("Delete"));
    files.onCustomContextMenuRequested(QPoint(1, 1));
    QCOMPARE(remove.count(), 1);
    QCOMPARE(remove.first().first().toUrl().host(), QStringLiteral("10.0.0.1"));
}

void TstTemplateSideBar::listingArrivingWhileTheMenuIsOpen()
{
    ViewsTestEnv env;
    FileViewWidget files;
    const QUrl directory(QStringLiteral("fserv://10.0.0.1/Custom"));
    files.showServerFiles(directory, { serverFile(QStringLiteral("x.rdx")) }, false);
    files.list()->setCurrentRow(0);
    QSignalSpy run(&files, &FileViewWidget::runTemplate);
    Answer::next<QMenu>([&files, directory](QMenu *menu) {
        files.showServerFiles(directory, { serverFile(QStringLiteral("y.rdx")) }, false);
        for (QAction *action : menu->actions()) {
            if (action->text() == QLatin1String("Run")) {
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
            }
        }
    });
    files.onCustomContextMenuRequested(QPoint(1, 1));
    QCOMPARE(run.count(), 1);
    QCOMPARE(run.first().first().toUrl().path(), QStringLiteral("/Custom/x.rdx"));
}

void TstTemplateSideBar::remoteTemplatesRowIsOpen()
{
    SideBarFixture f;
    const QModelIndex remote = groupIndex(f.model, ServerRoot);
    QVERIFY(remote.isValid());
    QVERIFY(f.sideBar.tree()->isExpanded(remote));
    QVERIFY(f.sideBar.tree()->isHeaderHidden());
}

void TstTemplateSideBar::clickOnConnectedRowsOnly()
{
    SideBarFixture f;
    const QModelIndex offline = addSystem(f.model, QStringLiteral("10.0.0.1"), false);
    const QModelIndex online = addSystem(f.model, QStringLiteral("10.0.0.2"), true);
    QSignalSpy selected(&f.sideBar, &TemplateSideBar::itemSelected);
    f.sideBar.onItemClicked(f.model->index(0, 0, offline));
    QCOMPARE(selected.count(), 0);
    f.sideBar.onItemClicked(f.model->index(0, 0, online));
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.first().at(1).value<ItemType>(), ServerDirectory);
    QCOMPARE(selected.first().at(0).toUrl().path(), QStringLiteral("/Custom"));
    QVERIFY(selected.first().at(0).toUrl().isValid());
    f.sideBar.onItemClicked(groupIndex(f.model, LocalDirectory));
    QCOMPARE(selected.count(), 2);
    QCOMPARE(selected.last().at(1).value<ItemType>(), LocalDirectory);
}

void TstTemplateSideBar::rowMenus_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("directory");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("connected system")
        << true << false
        << QStringList{ "Disconnect", "Reconnect", "Remove (disabled)", "Properties" };
    QTest::newRow("system not connected")
        << false << false
        << QStringList{ "Disconnect (disabled)", "Reconnect", "Remove",
                        "Properties (disabled)" };
    QTest::newRow("directory of a connected system")
        << true << true << QStringList{ "Refresh", "Properties" };
    QTest::newRow("directory of a system not connected")
        << false << true << QStringList{ "Refresh (disabled)", "Properties" };
}

void TstTemplateSideBar::rowMenus()
{
    QFETCH(bool, connected);
    QFETCH(bool, directory);
    QFETCH(QStringList, entries);
    SideBarFixture f;
    QModelIndex row = addSystem(f.model, QStringLiteral("10.0.0.1"), connected);
    f.sideBar.tree()->expandAll();
    if (directory)
        row = f.model->index(0, 0, row);
    QCOMPARE(f.menuOf(row), entries);
}

void TstTemplateSideBar::reconnectOfAnUnconnectedSystemConnectsIt()
{
    SideBarFixture f;
    const QModelIndex row = addSystem(f.model, QStringLiteral("10.0.0.1"), false);
    QSignalSpy connectSystem(&f.sideBar, &TemplateSideBar::systemConnect);
    QSignalSpy reconnect(&f.sideBar, &TemplateSideBar::systemReconnect);
    f.menuOf(row, QStringLiteral("Reconnect"));
    QCOMPARE(reconnect.count(), 0);
    QCOMPARE(connectSystem.count(), 1);
    QCOMPARE(connectSystem.first().at(0).toUrl().host(), QStringLiteral("10.0.0.1"));
    QCOMPARE(connectSystem.first().at(1).toBool(), false);

    TemplateLocation::setSystemConnected(f.model, QStringLiteral("10.0.0.1"), true);
    f.menuOf(row, QStringLiteral("Reconnect"));
    QCOMPARE(reconnect.count(), 1);
    QCOMPARE(reconnect.first().first().toString(), QStringLiteral("10.0.0.1"));
}

void TstTemplateSideBar::removeDropsTheSystemRow()
{
    SideBarFixture f;
    const QModelIndex row = addSystem(f.model, QStringLiteral("10.0.0.1"), false);
    f.menuOf(row, QStringLiteral("Remove"));
    QVERIFY(!systemIndex(f.model, QStringLiteral("10.0.0.1")).isValid());
    QVERIFY(systemUrls(f.model).isEmpty());
}

void TstTemplateSideBar::directoryRefreshEmptiesAndAsks()
{
    SideBarFixture f;
    const QModelIndex system = addSystem(f.model, QStringLiteral("10.0.0.1"), true);
    f.sideBar.tree()->expandAll();
    const QModelIndex custom = f.model->index(0, 0, system);
    QSignalSpy refresh(&f.sideBar, &TemplateSideBar::refresh);
    f.menuOf(custom, QStringLiteral("Refresh"));
    QCOMPARE(refresh.count(), 1);
    QCOMPARE(refresh.first().first().toUrl().path(), QStringLiteral("/Custom"));
}

void TstTemplateSideBar::emptySpaceOffersTheDialogs()
{
    SideBarFixture f;
    QSignalSpy manager(&f.sideBar, &TemplateSideBar::openSystemManager);
    QSignalSpy quick(&f.sideBar, &TemplateSideBar::openQuickConnect);
    QCOMPARE(f.menuOf(QModelIndex(), QStringLiteral("Quick connect")),
             (QStringList{ "System Manager", "Quick connect" }));
    QCOMPARE(quick.count(), 1);
    QCOMPARE(f.menuOf(groupIndex(f.model, ServerRoot), QStringLiteral("System Manager")),
             (QStringList{ "System Manager", "Quick connect" }));
    QCOMPARE(manager.count(), 1);
}

void TstTemplateSideBar::informationOfAnUnknownSystemIsLogged()
{
    SideBarFixture f;
    f.sideBar.showSystemInformation(QStringLiteral("10.9.9.9"));
    QVERIFY(f.env.logContains(
        QStringLiteral("onSystemInformation: Unable to locate system named 10.9.9.9.")));
}

QTEST_MAIN(TstTemplateSideBar)
#include "tst_templatesidebar.moc"
