/*
 * Tests the View base class through SampleView, a small subclass that can fill each action list
 * and the menu list once, and checks that a SideBar keeps its view and parent. The tests cover the
 * constructor's parent, name and icon, accessors that return copies, and invoking loadSettings by
 * name with and without its argument. They also check confirmClose and the number of meta methods
 * View adds on top of QObject.
 */
#include "sidebar.h"
#include "view.h"

#include <QAction>
#include <QMenu>
#include <QMetaObject>
#include <QtTest>

using namespace CVReportView;

namespace {

// A view that fills every list once, as the workspace views do in their constructors.
class SampleView : public View
{
public:
    // With withActions false every list stays empty; with true each gets exactly one entry.
    SampleView(QObject *mainWindow, bool withActions, const QIcon &icon = QIcon())
        : View(mainWindow, QStringLiteral("Sample"), icon)
    {
        if (!withActions)
            return;
        // Actions are children of the view and are deleted with it.
        fileActions << new QAction(QStringLiteral("file"), this);
        editActions << new QAction(QStringLiteral("edit"), this);
        viewActions << new QAction(QStringLiteral("view"), this);
        toolsActions << new QAction(QStringLiteral("tools"), this);
        toolActions << new QAction(QStringLiteral("tool"), this);
        // The menu has no parent, so ownedMenu takes ownership of it and deletes it with the view.
        viewMenus << new QMenu(QStringLiteral("menu"));
        ownedMenu.reset(viewMenus.first());
    }

    SideBar *sideBar() override { return nullptr; }
    QWidget *widget() override { return nullptr; }
    QString currentDocument() const override { return QString(); }
    bool isModified() const override { return false; }
    bool confirmClose() override { return true; }
    // Records each call's argument so a test can see which value a call without an argument
    // passed.
    void loadSettings(bool startup) override { loads << startup; }

    QList<bool> loads;
    std::unique_ptr<QMenu> ownedMenu;
};

} // namespace

class TstView : public QObject
{
    Q_OBJECT

private slots:
    void storesMainWindowNameAndIcon();
    void listsStartEmpty();
    void accessorsReturnCopies();
    void loadSettingsWithoutArgumentMeansNotStartup();
    void slotsOfTheContract();
    void sideBarKnowsItsView();
};

void TstView::storesMainWindowNameAndIcon()
{
    QObject window;
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    SampleView view(&window, false, QIcon(pixmap));
    QCOMPARE(view.parent(), &window);
    QCOMPARE(view.name(), QStringLiteral("Sample"));
    // The center pixel of the 16 by 16 icon must still be red.
    QCOMPARE(view.icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
    view.aboutToQuit();
}

void TstView::listsStartEmpty()
{
    SampleView view(nullptr, false);
    QVERIFY(view.fileMenuActions().isEmpty());
    QVERIFY(view.editMenuActions().isEmpty());
    QVERIFY(view.viewMenuActions().isEmpty());
    QVERIFY(view.toolsMenuActions().isEmpty());
    QVERIFY(view.toolBarActions().isEmpty());
    QVERIFY(view.menus().isEmpty());
}

void TstView::accessorsReturnCopies()
{
    SampleView view(nullptr, true);
    // Clearing these copies must leave the view's own lists untouched, as the checks below
    // confirm.
    QList<QAction *> actions = view.fileMenuActions();
    actions.clear();
    QList<QMenu *> menus = view.menus();
    menus.clear();
    QCOMPARE(view.fileMenuActions().size(), 1);
    QCOMPARE(view.fileMenuActions().first()->text(), QStringLiteral("file"));
    QCOMPARE(view.editMenuActions().first()->text(), QStringLiteral("edit"));
    QCOMPARE(view.viewMenuActions().first()->text(), QStringLiteral("view"));
    QCOMPARE(view.toolsMenuActions().first()->text(), QStringLiteral("tools"));
    QCOMPARE(view.toolBarActions().first()->text(), QStringLiteral("tool"));
    QCOMPARE(view.menus().size(), 1);
}

void TstView::loadSettingsWithoutArgumentMeansNotStartup()
{
    SampleView view(nullptr, false);
    // Invoking loadSettings by name with no argument must succeed, and must pass false as the
    // recorded value.
    QVERIFY(QMetaObject::invokeMethod(&view, "loadSettings"));
    QVERIFY(QMetaObject::invokeMethod(&view, "loadSettings", Q_ARG(bool, true)));
    QCOMPARE(view.loads, (QList<bool>{ false, true }));
}

void TstView::slotsOfTheContract()
{
    SampleView view(nullptr, false);
    bool confirmed = false;
    QVERIFY(QMetaObject::invokeMethod(&view, "confirmClose", Q_RETURN_ARG(bool, confirmed)));
    QVERIFY(confirmed);
    // View adds exactly three meta methods to QObject's; moc counts each form of a method with a
    // default argument separately, so adding or removing any slot, signal or invokable changes
    // this count.
    QCOMPARE(View::staticMetaObject.methodCount() - QObject::staticMetaObject.methodCount(), 3);
}

void TstView::sideBarKnowsItsView()
{
    QWidget parent;
    SampleView view(nullptr, false);
    // Built with the view and a parent widget; bar.view must point at that view.
    SideBar bar(&view, &parent);
    QCOMPARE(bar.view, &view);
    QCOMPARE(bar.parentWidget(), &parent);
    // A sidebar is a plain child widget, never a window of its own.
    QCOMPARE(bar.windowType(), Qt::Widget);
    QVERIFY(!bar.isWindow());
}

QTEST_MAIN(TstView)
#include "tst_view.moc"
