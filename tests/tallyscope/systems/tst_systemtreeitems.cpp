#include "cvlistview.h"
#include "folderitem.h"
#include "reportsystemmanager.h"
#include "systemitem.h"
#include "systemstestenv.h"
#include "systemstree.h"

#include <QDomDocument>
#include <QDropEvent>
#include <QMimeData>
#include <QtTest>

#include <memory>

using namespace CVReportView;

namespace {

const char mimeType[] = "application/x-cvclient-system";

CVListViewItem *child(CVListViewItem *parent, const QString &name)
{
    CVListViewItem *item = parent->firstChild();
    while (item && item->text(0) != name)
        item = item->nextSibling();
    return item;
}

QDomElement parsed(const QString &xml, QDomDocument *document)
{
    document->setContent(xml);
    return document->documentElement();
}

// A drop of data onto a point of the view, as the view hands it to an item.
struct Drop {
    explicit Drop(QMimeData *data)
        : data(data)
        , event(QPointF(1, 1), Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton,
                Qt::NoModifier)
    {
        event.setDropAction(Qt::CopyAction);
        event.ignore();
    }
    std::unique_ptr<QMimeData> data;
    QDropEvent event;
};

QMimeData *rawData(const QByteArray &bytes)
{
    QMimeData *data = new QMimeData;
    data->setData(QLatin1String(mimeType), bytes);
    return data;
}

} // namespace

// Folders and systems of the systems tree: their element form, the drag data and drops onto
// folders. The owning dialog is a real system manager whose own tree is not used.
class TstSystemTreeItems : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void presentation();
    void systemElementRoundTrip();
    void syncedSystemWithComma();
    void flagsThatAreNoNumbers_data();
    void flagsThatAreNoNumbers();
    void folderElementForExport();
    void folderWithCommentAndSubFolder();
    void namesMadeUnique();
    void namesLoseSlashes();
    void acceptDrop();
    void dragData();
    void moveSystemIntoFolderWithSameName();
    void dropOntoOwnFolderChangesNothing();
    void dropFolderOntoItselfOrBelow_data();
    void dropFolderOntoItselfOrBelow();
    void dropFromElsewhereAdds();
    void hostileDropData_data();
    void hostileDropData();
    void dragEndedWithoutMoveKeepsItem();
    void deletingSelectedFolderWithSelectedChild();

private:
    SystemsTestEnv env;
    std::unique_ptr<ReportSystemManager> manager;
    std::unique_ptr<CVListView> view;
    FolderItem *lab = nullptr;
    FolderItem *office = nullptr;
};

void TstSystemTreeItems::initTestCase()
{
    QVERIFY(env.isValid());
    qRegisterMetaType<CVListViewItem *>();
}

// Lab holds the system Core and the folder Racks (holding Rack 1); Office holds Core too.
void TstSystemTreeItems::init()
{
    manager.reset(new ReportSystemManager);
    view.reset(new CVListView);
    view->addColumn(QString());
    lab = new FolderItem(view.get(), manager.get(), "Lab");
    SystemItem *core = new SystemItem(lab, manager.get(), "Core");
    core->address = "10.0.0.1";
    FolderItem *racks = new FolderItem(lab, manager.get(), "Racks");
    new SystemItem(racks, manager.get(), "Rack 1");
    office = new FolderItem(view.get(), manager.get(), "Office");
    new SystemItem(office, manager.get(), "Core");
    manager->setUnsaved(false);
}

void TstSystemTreeItems::cleanup()
{
    view.reset();
    manager.reset();
}

void TstSystemTreeItems::presentation()
{
    SystemItem *core = SystemItem::asSystem(child(lab, "Core"));
    QVERIFY(core);
    QVERIFY(core->renameEnabled(0));
    QVERIFY(core->isDragEnabled());
    QVERIFY(!core->icon().isNull());
    QVERIFY(lab->renameEnabled(0));
    QVERIFY(lab->isDragEnabled());
    QVERIFY(SystemTreeItem::asFolder(lab));
    QVERIFY(!SystemTreeItem::asSystem(lab));
    QVERIFY(!SystemTreeItem::asFolder(nullptr));
    SystemItem fresh(office, nullptr);
    QVERIFY(fresh.address.isNull());
    QVERIFY(!fresh.autoconnect && !fresh.usecompression && !fresh.differentpasswords);
    QVERIFY(!fresh.useproxy);
    QVERIFY(fresh.syncedsystems.isEmpty());
}

void TstSystemTreeItems::systemElementRoundTrip()
{
    SystemItem *core = SystemItem::asSystem(child(lab, "Core"));
    setEveryMember(core, "p\u00e4ss w");
    QDomDocument document;
    const QDomElement element = core->toXmlElement(document);
    QCOMPARE(element.tagName(), QString("system"));
    QCOMPARE(element.attribute("private"), QString::number(SystemTreeItem::identity(lab)));

    SystemItem *copy = SystemItem::asSystem(office->addChildFromElement(element));
    QVERIFY(copy);
    QCOMPARE(copy->text(0), QString("Core (2)"));
    QCOMPARE(copy->address, core->address);
    QCOMPARE(copy->username, core->username);
    QCOMPARE(copy->password, core->password);
    QCOMPARE(copy->autoconnect, true);
    QCOMPARE(copy->defaultview, core->defaultview);
    QCOMPARE(copy->usecompression, true);
    QCOMPARE(copy->syncedsystems, core->syncedsystems);
    QCOMPARE(copy->differentpasswords, true);
    QCOMPARE(copy->useproxy, true);
    QCOMPARE(copy->manager, manager.get());
}

void TstSystemTreeItems::syncedSystemWithComma()
{
    SystemItem *core = SystemItem::asSystem(child(lab, "Core"));
    core->syncedsystems = QStringList({ "north,south" });
    QDomDocument document;
    SystemItem *copy =
            SystemItem::asSystem(office->addChildFromElement(core->toXmlElement(document)));
    QCOMPARE(copy->syncedsystems, QStringList({ "north", "south" }));
}

void TstSystemTreeItems::flagsThatAreNoNumbers_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("flag");
    QTest::newRow("1") << "1" << true;
    QTest::newRow("7") << "7" << true;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("true") << "true" << false;
    QTest::newRow("missing") << QString() << false;
}

void TstSystemTreeItems::flagsThatAreNoNumbers()
{
    QFETCH(QString, value);
    QDomDocument document;
    QDomElement element = document.createElement("system");
    element.setAttribute("name", "S");
    if (!value.isNull())
        element.setAttribute("useproxy", value);
    SystemItem *system = SystemItem::asSystem(office->addChildFromElement(element));
    QTEST(system->useproxy, "flag");
    QCOMPARE(system->address, QString(""));
}

void TstSystemTreeItems::folderElementForExport()
{
    QDomDocument document;
    const QDomElement exported = lab->toXmlElement(document, true);
    QVERIFY(!exported.hasAttribute("private"));
    QVERIFY(!exported.hasAttribute("private2"));
    const QDomElement racks = exported.elementsByTagName("folder").at(0).toElement();
    QCOMPARE(racks.attribute("name"), QString("Racks"));
    QVERIFY(!racks.hasAttribute("private") && !racks.hasAttribute("private2"));
    const QDomNodeList systems = exported.elementsByTagName("system");
    QCOMPARE(systems.count(), 2);
    for (int i = 0; i < systems.count(); ++i)
        QVERIFY(systems.at(i).toElement().hasAttribute("private"));

    const QDomElement dragged = lab->toXmlElement(document, false);
    QCOMPARE(dragged.attribute("private"), QString("0"));
    QCOMPARE(dragged.attribute("private2"), QString::number(SystemTreeItem::identity(lab)));
    // Children in stored order, not the view's.
    QStringList stored;
    for (CVListViewItem *item = lab->firstChildUnsorted(); item; item = item->nextSibling())
        stored << item->text(0);
    QStringList written;
    for (QDomElement e = dragged.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        written << e.attribute("name");
    QCOMPARE(written, stored);
}

void TstSystemTreeItems::folderWithCommentAndSubFolder()
{
    QDomDocument document;
    const QDomElement element = parsed(
            "<folder name=\"F\"><system name=\"S\" address=\"h\"/><!-- note -->"
            "<folder name=\"Sub\"><system name=\"T\"/></folder></folder>",
            &document);
    FolderItem *folder = FolderItem::asFolder(office->addChildFromElement(element));
    QVERIFY(folder);
    QVERIFY(!folder->isOpen());
    QCOMPARE(childNames(folder), QStringList({ "", "S", "Sub" }));
    QVERIFY(SystemTreeItem::asFolder(child(folder, "")));
    QCOMPARE(child(folder, "")->childCount(), 0);
    QCOMPARE(childNames(child(folder, "Sub")), QStringList({ "T" }));
}

void TstSystemTreeItems::namesMadeUnique()
{
    QDomDocument document;
    QDomElement element = document.createElement("folder");
    element.setAttribute("name", "Racks");
    lab->addChildFromElement(element);
    lab->addChildFromElement(element);
    element.setAttribute("name", "Core");
    lab->addChildFromElement(element);
    QCOMPARE(childNames(lab),
             QStringList({ "Core", "Core (2)", "Racks", "Racks (2)", "Racks (3)" }));
}

void TstSystemTreeItems::namesLoseSlashes()
{
    QDomDocument document;
    QDomElement element = document.createElement("system");
    element.setAttribute("name", "a/b/c");
    QCOMPARE(office->addChildFromElement(element)->text(0), QString("a-b-c"));
}

void TstSystemTreeItems::acceptDrop()
{
    std::unique_ptr<QMimeData> ours(rawData("<folder/>"));
    QMimeData other;
    other.setText("text");
    SystemItem *core = SystemItem::asSystem(child(lab, "Core"));
    QVERIFY(!core->acceptDrop(ours.get()));
    QVERIFY(!core->acceptDrop(nullptr));
    QVERIFY(lab->acceptDrop(ours.get()));
    QVERIFY(!lab->acceptDrop(&other));
    QVERIFY(!lab->acceptDrop(nullptr));
}

void TstSystemTreeItems::dragData()
{
    std::unique_ptr<QMimeData> data(child(lab, "Core")->mimeData());
    QVERIFY(data);
    QVERIFY(data->hasFormat(mimeType));
    QDomDocument document;
    QVERIFY(document.setContent(data->data(mimeType)));
    QCOMPARE(document.doctype().name(), QString("cvclient-sysmgr-fragment-1"));
    QCOMPARE(document.documentElement().tagName(), QString("system"));
    QCOMPARE(document.documentElement().attribute("address"), QString("10.0.0.1"));
    QVERIFY(data->data(mimeType).startsWith("<!DOCTYPE cvclient-sysmgr-fragment-1>"));
}

void TstSystemTreeItems::moveSystemIntoFolderWithSameName()
{
    CVListViewItem *core = child(lab, "Core");
    Drop drop(core->mimeData());
    office->dropFrom(&drop.event, view.get());
    QVERIFY(drop.event.isAccepted());
    QCOMPARE(drop.event.dropAction(), Qt::MoveAction);
    QVERIFY(office->isOpen());
    QCOMPARE(childNames(office), QStringList({ "Core", "Core (2)" }));
    QVERIFY(manager->isUnsaved());
    manager->setUnsaved(false);
    core->dragFinished(drop.event.dropAction());
    QCOMPARE(childNames(lab), QStringList({ "Racks" }));
    QVERIFY(manager->isUnsaved());
}

void TstSystemTreeItems::dropOntoOwnFolderChangesNothing()
{
    CVListViewItem *core = child(lab, "Core");
    Drop drop(core->mimeData());
    lab->dropFrom(&drop.event, view.get());
    QVERIFY(!drop.event.isAccepted());
    QCOMPARE(drop.event.dropAction(), Qt::CopyAction);
    QCOMPARE(childNames(lab), QStringList({ "Core", "Racks" }));
    QVERIFY(!manager->isUnsaved());
}

void TstSystemTreeItems::dropFolderOntoItselfOrBelow_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("onto itself") << "Lab";
    QTest::newRow("onto its sub-folder") << "Lab/Racks";
}

void TstSystemTreeItems::dropFolderOntoItselfOrBelow()
{
    QFETCH(QString, target);
    FolderItem *folder = target == "Lab" ? lab : FolderItem::asFolder(child(lab, "Racks"));
    Drop drop(lab->mimeData());
    folder->dropFrom(&drop.event, view.get());
    QVERIFY(!drop.event.isAccepted());
    QCOMPARE(childNames(lab), QStringList({ "Core", "Racks" }));
    QCOMPARE(childNames(child(lab, "Racks")), QStringList({ "Rack 1" }));
}

void TstSystemTreeItems::dropFromElsewhereAdds()
{
    Drop drop(child(lab, "Core")->mimeData());
    lab->dropFrom(&drop.event, nullptr);
    QVERIFY(drop.event.isAccepted());
    QCOMPARE(drop.event.dropAction(), Qt::CopyAction);
    QCOMPARE(childNames(lab), QStringList({ "Core", "Core (2)", "Racks" }));
}

void TstSystemTreeItems::hostileDropData_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("not XML") << QByteArray("<folder name=\"x\"");
    QTest::newRow("empty") << QByteArray();
    QByteArray deep;
    for (int i = 0; i < 40; ++i)
        deep += "<folder name=\"" + QByteArray::number(i) + "\">";
    for (int i = 0; i < 40; ++i)
        deep += "</folder>";
    QTest::newRow("40 levels deep") << deep;
    QTest::newRow("entity declarations")
            << QByteArray("<!DOCTYPE f [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                          "<folder name=\"&b;\"/>");
    QTest::newRow("5 MB") << QByteArray("<folder name=\"") + QByteArray(5 << 20, 'x')
                                     + QByteArray("\"/>");
}

void TstSystemTreeItems::hostileDropData()
{
    QFETCH(QByteArray, data);
    Drop drop(rawData(data));
    office->dropFrom(&drop.event, nullptr);
    QVERIFY(!drop.event.isAccepted());
    QCOMPARE(childNames(office), QStringList({ "Core" }));
}

void TstSystemTreeItems::dragEndedWithoutMoveKeepsItem()
{
    child(lab, "Core")->dragFinished(Qt::IgnoreAction);
    child(lab, "Core")->dragFinished(Qt::CopyAction);
    QCOMPARE(childNames(lab), QStringList({ "Core", "Racks" }));
    QVERIFY(!manager->isUnsaved());
}

void TstSystemTreeItems::deletingSelectedFolderWithSelectedChild()
{
    CVListViewItem *rack = child(child(lab, "Racks"), "Rack 1");
    view->setCurrentItem(rack);
    QSignalSpy selection(view.get(), SIGNAL(selectionChanged(CVListViewItem*,CVListViewItem*)));
    delete lab;
    lab = nullptr;
    QCOMPARE(selection.count(), 1);
    QCOMPARE(view->currentItem(), static_cast<CVListViewItem *>(nullptr));
}

QTEST_MAIN(TstSystemTreeItems)
#include "tst_systemtreeitems.moc"
