/*
 * Qt Test cases drive CVListViewItem inside CVListView through insertion and lazy sorting, opening
 * and closing, check-box counting, taking, inserting and moving subtrees, iterators that survive
 * deletions, in-place renaming, enabled state and painting. The helpers give each view a name
 * column and a tag column, and each item a tag, so an order of items can be compared as one
 * string. Paint tests draw into a RecordingDevice and read back the texts and colours it recorded,
 * or route drawing through RecordingStyle to capture indicator states. Each slot builds its own
 * view, so no item state carries from one case to the next.
 */
#include "cvheader.h"
#include "cvlistview.h"
#include "cvlistviewitem.h"
#include "cvlistviewitemiterator.h"
#include "recordingdevice.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QPainter>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QStyleOption>
#include <QtTest>

namespace {

// Walks the top-level items through firstChild and nextSibling and joins their column-1 tags with
// spaces. For example, tags 1, 2 and 3 give "1 2 3", and an empty view gives an empty string.
// Because it starts with firstChild, the result is the sorted order: sortingIsLazy shows that this
// call runs any pending sort.
QString topLevelTags(CVListView &view)
{
    QStringList tags;
    for (CVListViewItem *item = view.firstChild(); item; item = item->nextSibling())
        tags << item->text(1);
    return tags.join(QLatin1Char(' '));
}

// Creates a top-level item with the given name in column 0 and tag in column 1; the tag defaults
// to an empty string.
CVListViewItem *makeItem(CVListView *view, const QString &name, const QString &tag = QString())
{
    CVListViewItem *item = new CVListViewItem(view);
    item->setText(0, name);
    item->setText(1, tag);
    return item;
}

// Same as the view overload but for a child item; checkable is passed to the constructor so tests
// can build check-box children.
CVListViewItem *makeItem(CVListViewItem *parent, const QString &name,
                         const QString &tag = QString(), bool checkable = false)
{
    CVListViewItem *item = new CVListViewItem(parent, checkable);
    item->setText(0, name);
    item->setText(1, tag);
    return item;
}

// Two columns, the name at 150 px and the tag at 80 px. The resize gives the view a real size, so
// row and header geometry have something to measure.
void setupColumns(CVListView &view)
{
    view.addColumn(QStringLiteral("Name"), 150);
    view.addColumn(QStringLiteral("Tag"), 80);
    view.resize(400, 300);
}

// Counts what the view deletes and which items die.
class CountingView : public CVListView
{
public:
    // Counts every call and then forwards to the base class. The subtree test expects one call per
    // deleted item, so the view must route the deletion of each descendant through this virtual.
    void deleteItem(CVListViewItem *item) override
    {
        ++deleted;
        CVListView::deleteItem(item);
    }
    int deleted = 0;
};

class RenameItem : public CVListViewItem
{
public:
    using CVListViewItem::CVListViewItem;
    // Captures the arguments of the last renamed call. The -1 and empty defaults let a test see
    // that the hook never ran.
    void renamed(int column, const QString &text) override
    {
        lastColumn = column;
        lastText = text;
    }
    int lastColumn = -1;
    QString lastText;
};

// Keeps the states with which items drew their branch and check indicators.
class RecordingStyle : public QProxyStyle
{
public:
    // Fusion is used as the base, so the drawing comes from a real style whatever the platform
    // default is.
    RecordingStyle() : QProxyStyle(QStringLiteral("Fusion")) {}
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        // Counts branch indicators; noBranchAreaWithoutRootDecoration resets this to zero before
        // each repaint it measures.
        if (element == PE_IndicatorBranch)
            ++branches;
        // Keeps the state of each check indicator in drawing order, so a test reads the state of
        // the cell it just painted with last().
        if (element == PE_IndicatorItemViewItemCheck)
            checkStates.append(option->state);
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
    // Both recorders are mutable because drawPrimitive is a const override.
    mutable int branches = 0;
    mutable QList<QStyle::State> checkStates;
};

} // namespace

// Qt Test runs these private slots in declaration order, and each *_data slot supplies the rows
// for the slot of the same name.
class TstCVListViewItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void insertionOrder_data();
    void insertionOrder();
    void equalTextsAreStable_data();
    void equalTextsAreStable();
    void sortingIsLazy();
    void textChangesAndSortMarks();
    void closingFolderMovesCurrentItem();
    void rowGeometry();
    void itemAboveAndBelow();
    void itemState_data();
    void itemState();
    void checkedCountsRiseToAncestors();
    void movedSubtreeCarriesItsCheckedCount_data();
    void movedSubtreeCarriesItsCheckedCount();
    void takingTheCurrentItemDeselects();
    void deletingDeletesTheSubtreeThroughTheView();
    void takeChildrenAndTakeFromTree();
    void insertingElsewhereMoves();
    void insertingIntoAnotherViewOutlivesTheOldView();
    void iteratorWalksEveryItem();
    void iteratorMovesOffLeavingItems();
    void renameAccepted_data();
    void renameAccepted();
    void renameCanceled();
    void renameRefused();
    void renamingTheSortColumnResorts();
    void enabledReachesDescendants();
    void itemWithoutView();
    void partialCheckState();
    void elision_data();
    void elision();
    void sortColumnBackgroundIsDarker();
    void noBranchAreaWithoutRootDecoration();
};

void TstCVListViewItem::initTestCase()
{
    // Registering the pointer type lets QSignalSpy store CVListViewItem* signal arguments and lets
    // value<CVListViewItem *>() read them back.
    qRegisterMetaType<CVListViewItem *>();
}

void TstCVListViewItem::insertionOrder_data()
{
    QTest::addColumn<int>("sortColumn");
    QTest::addColumn<QString>("stored");

    // With sort column 0, each new child is stored in front of the earlier ones (3 2 1); with -1
    // (no sorting), each is appended (1 2 3).
    QTest::newRow("sorted view puts new children first") << 0 << QStringLiteral("3 2 1");
    QTest::newRow("unsorted view appends") << -1 << QStringLiteral("1 2 3");
}

void TstCVListViewItem::insertionOrder()
{
    QFETCH(int, sortColumn);
    QFETCH(QString, stored);

    CVListView view;
    setupColumns(view);
    view.setSortColumn(sortColumn);
    CVListViewItem *folder = makeItem(&view, QStringLiteral("folder"));
    for (int i = 1; i <= 3; ++i)
        makeItem(folder, QStringLiteral("child"), QString::number(i));
    QStringList tags;
    // firstChildUnsorted gives the stored order without running the pending sort, which is the
    // order these rows describe.
    for (CVListViewItem *child = folder->firstChildUnsorted(); child; child = child->nextSibling())
        tags << child->text(1);
    QCOMPARE(tags.join(QLatin1Char(' ')), stored);
    QCOMPARE(folder->childCount(), 3);
    // A child of a top-level item has depth 1, and a top-level item has no parent item.
    QCOMPARE(folder->firstChildUnsorted()->depth(), 1);
    QCOMPARE(folder->firstChildUnsorted()->parent(), folder);
    QVERIFY(folder->parent() == nullptr);
}

void TstCVListViewItem::equalTextsAreStable_data()
{
    QTest::addColumn<int>("sortColumn");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QString>("expected");

    // Inserted as b1, a2, b3, a4; a sorted view stores them as a4, b3, a2, b1.
    QTest::newRow("ascending keeps the stored order") << 0 << false
                                                      << QStringLiteral("4 2 3 1");
    // Descending reverses the whole ascending result, so equal names also swap their relative
    // order: b1 b3 a2 a4.
    QTest::newRow("descending reverses it") << 0 << true << QStringLiteral("1 3 2 4");
    // With no sort column, items are appended and never reordered, so insertion order comes back.
    QTest::newRow("no sort column keeps insertion") << -1 << false << QStringLiteral("1 2 3 4");
}

void TstCVListViewItem::equalTextsAreStable()
{
    QFETCH(int, sortColumn);
    QFETCH(bool, descending);
    QFETCH(QString, expected);

    CVListView view;
    setupColumns(view);
    view.setSortColumn(sortColumn);
    // The boolean true selects descending order.
    view.setSortOrder(descending);
    const QStringList names = {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b"),
                               QStringLiteral("a")};
    for (int i = 0; i < names.size(); ++i)
        makeItem(&view, names.at(i), QString::number(i + 1));
    QCOMPARE(topLevelTags(view), expected);
}

// No sort column is set, so the default of column 0 applies: apple, fig and pear sort as tags 1 2
// 3.
void TstCVListViewItem::sortingIsLazy()
{
    CVListView view;
    setupColumns(view);
    QSignalSpy started(&view, SIGNAL(sortingStarted()));
    QSignalSpy finished(&view, SIGNAL(sortingFinished()));
    makeItem(&view, QStringLiteral("pear"), QStringLiteral("3"));
    makeItem(&view, QStringLiteral("apple"), QStringLiteral("1"));
    makeItem(&view, QStringLiteral("fig"), QStringLiteral("2"));
    // Inserting alone emits no sortingStarted, so the sort is deferred until the items are read.
    QCOMPARE(started.count(), 0);
    QCOMPARE(topLevelTags(view), QStringLiteral("1 2 3"));
    // A second traversal with nothing changed does not sort again; the counts stay at one.
    QCOMPARE(topLevelTags(view), QStringLiteral("1 2 3"));
    QCOMPARE(started.count(), 1);
    QCOMPARE(finished.count(), 1);

    // Clicking the header of the column already sorted flips to descending (pear, fig, apple gives
    // 3 2 1) and costs one more sort.
    view.onHeaderClicked(0);
    QCOMPARE(topLevelTags(view), QStringLiteral("3 2 1"));
    QCOMPARE(started.count(), 2);
}

void TstCVListViewItem::textChangesAndSortMarks()
{
    CVListView view;
    setupColumns(view);
    CVListViewItem *b = makeItem(&view, QStringLiteral("b"), QStringLiteral("2"));
    makeItem(&view, QStringLiteral("a"), QStringLiteral("1"));
    QCOMPARE(topLevelTags(view), QStringLiteral("1 2"));
    QSignalSpy started(&view, SIGNAL(sortingStarted()));

    // A change to a non-sort column does not mark the list for sorting.
    b->setText(1, QStringLiteral("two"));
    view.firstChild();
    QCOMPARE(started.count(), 0);
    // Setting the sort column to the text it already has does not mark the list either.
    b->setText(0, QStringLiteral("b"));
    view.firstChild();
    QCOMPARE(started.count(), 0);

    // "0" sorts before "a", so the changed item moves first, and its tag is now "two".
    b->setText(0, QStringLiteral("0"));
    QCOMPARE(topLevelTags(view), QStringLiteral("two 1"));
    QCOMPARE(started.count(), 1);

    // Out-of-range columns: setting column -1 is ignored, and reading -1 or a column past the two
    // defined ones gives an empty string.
    b->setText(-1, QStringLiteral("ignored"));
    QCOMPARE(b->text(-1), QString());
    QCOMPARE(b->text(7), QString());
}

// When a folder closes, the current item moves only if it would become hidden, and it then moves
// to the folder itself, even from two levels down.
void TstCVListViewItem::closingFolderMovesCurrentItem()
{
    CVListView view;
    setupColumns(view);
    CVListViewItem *folder = makeItem(&view, QStringLiteral("a folder"));
    CVListViewItem *sub = makeItem(folder, QStringLiteral("sub"));
    CVListViewItem *leaf = makeItem(sub, QStringLiteral("leaf"));
    CVListViewItem *other = makeItem(&view, QStringLiteral("other"));
    folder->setOpen(true);
    sub->setOpen(true);

    view.setCurrentItem(other);
    folder->setOpen(false);
    QCOMPARE(view.currentItem(), other);

    folder->setOpen(true);
    view.setCurrentItem(leaf);
    folder->setOpen(false);
    // The folder becomes both current and selected, and the hidden leaf loses its selection.
    QCOMPARE(view.currentItem(), folder);
    QVERIFY(folder->isSelected());
    QVERIFY(!leaf->isSelected());
}

void TstCVListViewItem::rowGeometry()
{
    CVListView view;
    setupColumns(view);
    CVListViewItem *a = makeItem(&view, QStringLiteral("a"));
    CVListViewItem *a1 = makeItem(a, QStringLiteral("a1"));
    makeItem(a, QStringLiteral("a2"));
    CVListViewItem *b = makeItem(&view, QStringLiteral("b"));
    CVListViewItem *b1 = makeItem(b, QStringLiteral("b1"));

    // totalRows counts the item plus its visible descendants: 1 while closed, and 3 (a, a1, a2)
    // once open.
    QCOMPARE(a->totalRows(), 1);
    QCOMPARE(view.firstChild()->parent(), nullptr);
    a->setOpen(true);
    QCOMPARE(a->totalRows(), 3);
    // itemPos is the index of the visible row: a 0, a1 1, a2 2, b 3. itemRect below places b at 3
    // * rowHeight.
    QCOMPARE(b->itemPos(), 3);
    QCOMPARE(a1->itemPos(), 1);
    // A child of a closed folder has no row: its position is -1, its rect has negative width and
    // height, and isShown is false.
    QCOMPARE(b1->itemPos(), -1);
    QCOMPARE(b1->itemRect(), QRect(QPoint(0, 0), QPoint(-2, -2)));
    QVERIFY(!b1->isShown());
    const int rowHeight = view.rowHeight();
    // A row spans the full header width.
    QCOMPARE(b->itemRect(), QRect(0, 3 * rowHeight, view.header()->totalWidth(), rowHeight));
    b->setOpen(true);
    // Rows are now a, a1, a2, b, b1, so b1 is at 4; closing a leaves a, b, b1, so b1 moves to 2.
    QCOMPARE(b1->itemPos(), 4);
    a->setOpen(false);
    QCOMPARE(b1->itemPos(), 2);
}

// itemAbove and itemBelow step through visible rows in display order, entering open folders and
// skipping the children of closed ones.
void TstCVListViewItem::itemAboveAndBelow()
{
    CVListView view;
    setupColumns(view);
    CVListViewItem *a = makeItem(&view, QStringLiteral("a"));
    CVListViewItem *a1 = makeItem(a, QStringLiteral("a1"));
    CVListViewItem *a2 = makeItem(a, QStringLiteral("a2"));
    CVListViewItem *b = makeItem(&view, QStringLiteral("b"));
    a->setOpen(true);

    // The first row has nothing above it and the last has nothing below it.
    QVERIFY(a->itemAbove() == nullptr);
    QCOMPARE(a->itemBelow(), a1);
    QCOMPARE(a1->itemBelow(), a2);
    QCOMPARE(a2->itemBelow(), b);
    QVERIFY(b->itemBelow() == nullptr);
    QCOMPARE(b->itemAbove(), a2);
    QCOMPARE(a1->itemAbove(), a);
    a->setOpen(false);
    QCOMPARE(b->itemAbove(), a);
    QCOMPARE(a->itemBelow(), b);
}

// toggles is whether a keyboard-style toggle at the check box succeeds; grey is whether the text
// is painted in the disabled colour.
void TstCVListViewItem::itemState_data()
{
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<bool>("checksEnabled");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("toggles");
    QTest::addColumn<bool>("grey");

    // Only a checkable, enabled item in a view with checks enabled toggles, and each disabled row
    // paints grey.
    QTest::newRow("plain item") << false << true << true << false << false;
    QTest::newRow("check box") << true << true << true << true << false;
    QTest::newRow("check box disabled") << true << false << true << false << true;
    QTest::newRow("item disabled") << true << true << false << false << true;
    QTest::newRow("plain item disabled") << false << true << false << false << true;
}

// The keyboard toggles only an enabled check box of an enabled item; the text of a disabled item
// or check box is painted in the disabled colours.
void TstCVListViewItem::itemState()
{
    QFETCH(bool, checkable);
    QFETCH(bool, checksEnabled);
    QFETCH(bool, enabled);
    QFETCH(bool, toggles);
    QFETCH(bool, grey);

    CVListView view;
    setupColumns(view);
    // The second constructor argument makes the item checkable.
    CVListViewItem *item = new CVListViewItem(&view, checkable);
    item->setText(0, QStringLiteral("text"));
    item->setEnabled(enabled);
    view.setChecksEnabled(checksEnabled);

    RecordingDevice device;
    QPainter painter(&device);
    QStyleOption option;
    // initFrom copies the view's palette. The Active and Disabled text colours are then set
    // explicitly, so the expected colour does not depend on the style.
    option.initFrom(&view);
    option.palette.setColor(QPalette::Active, QPalette::Text, Qt::blue);
    option.palette.setColor(QPalette::Disabled, QPalette::Text, Qt::gray);
    // Paints column 0 into a 150 px cell one row high; the recording device keeps each drawn text
    // with its pen colour.
    item->paintCell(&painter, option, QRect(0, 0, 150, view.rowHeight()), 0);
    painter.end();
    QCOMPARE(device.record().texts.last(), QStringLiteral("text"));
    QCOMPARE(device.record().textColors.last(), QColor(grey ? Qt::gray : Qt::blue));

    QSignalSpy checked(&view, SIGNAL(itemChecked(CVListViewItem*,bool)));
    // The cell origin lies on the check box. The call returns whether it toggled, and a successful
    // toggle both checks the item and emits itemChecked once.
    QCOMPARE(item->toggleCheckAt(0, QPoint(0, 0)), toggles);
    QCOMPARE(item->isChecked(), toggles);
    QCOMPARE(checked.count(), toggles ? 1 : 0);
    // Away from the check box nothing toggles.
    QVERIFY(!item->toggleCheckAt(0, QPoint(300, 300)));
}

// checkedDescendantCount counts checked items strictly below an item, not the item itself, and
// every ancestor is updated on each change.
void TstCVListViewItem::checkedCountsRiseToAncestors()
{
    CVListView view;
    setupColumns(view);
    CVListViewItem *top = new CVListViewItem(&view, true);
    CVListViewItem *middle = new CVListViewItem(top, true);
    CVListViewItem *leaf = new CVListViewItem(middle, true);

    leaf->setChecked(true);
    QCOMPARE(middle->checkedDescendantCount(), 1);
    QCOMPARE(top->checkedDescendantCount(), 1);
    // Checking an item that is already checked does not count it twice.
    leaf->setChecked(true);
    QCOMPARE(top->checkedDescendantCount(), 1);
    // top now counts middle and leaf (2), while middle still counts only leaf (1).
    middle->setChecked(true);
    QCOMPARE(top->checkedDescendantCount(), 2);
    QCOMPARE(middle->checkedDescendantCount(), 1);
    // A top-level item has nobody above it to count it.
    top->setChecked(true);
    // Unchecking leaf removes it from every ancestor: middle drops to 0, and top keeps only
    // middle.
    leaf->setChecked(false);
    QCOMPARE(middle->checkedDescendantCount(), 0);
    QCOMPARE(top->checkedDescendantCount(), 1);
}

// carried is how many of the moved item and its child are checked; that number should leave the
// old ancestors and reach the new ones.
void TstCVListViewItem::movedSubtreeCarriesItsCheckedCount_data()
{
    QTest::addColumn<bool>("movedChecked");
    QTest::addColumn<bool>("childChecked");
    QTest::addColumn<int>("carried");

    QTest::newRow("checked leaf") << true << false << 1;
    QTest::newRow("folder with a checked child") << false << true << 1;
    QTest::newRow("checked folder with a checked child") << true << true << 2;
    QTest::newRow("nothing checked") << false << false << 0;
}

void TstCVListViewItem::movedSubtreeCarriesItsCheckedCount()
{
    QFETCH(bool, movedChecked);
    QFETCH(bool, childChecked);
    QFETCH(int, carried);

    CVListView view;
    setupColumns(view);
    CVListViewItem *oldTop = new CVListViewItem(&view, true);
    CVListViewItem *oldParent = new CVListViewItem(oldTop, true);
    CVListViewItem *moved = new CVListViewItem(oldParent, true);
    CVListViewItem *child = new CVListViewItem(moved, true);
    CVListViewItem *newTop = new CVListViewItem(&view, true);
    CVListViewItem *newParent = new CVListViewItem(newTop, true);
    child->setChecked(childChecked);
    moved->setChecked(movedChecked);
    QCOMPARE(oldTop->checkedDescendantCount(), carried);

    // takeItem subtracts the subtree's checked count from every old ancestor, not only the direct
    // parent.
    oldParent->takeItem(moved);
    QCOMPARE(oldParent->checkedDescendantCount(), 0);
    QCOMPARE(oldTop->checkedDescendantCount(), 0);
    // insertItem adds the carried count to the new ancestors and recomputes depths: newTop 0,
    // newParent 1, moved 2, child 3.
    newParent->insertItem(moved);
    QCOMPARE(newParent->checkedDescendantCount(), carried);
    QCOMPARE(newTop->checkedDescendantCount(), carried);
    QCOMPARE(moved->depth(), 2);
    QCOMPARE(child->depth(), 3);

    // Deleting the subtree takes its count from the ancestors it leaves.
    delete moved;
    QCOMPARE(newParent->checkedDescendantCount(), 0);
    QCOMPARE(newTop->checkedDescendantCount(), 0);
    // Deleting an item also unlinks it from its parent.
    QCOMPARE(newParent->childCount(), 0);
}

// Taking the current item out of the tree clears the view's current item and reports this through
// both selectionChanged overloads.
void TstCVListViewItem::takingTheCurrentItemDeselects()
{
    CVListView view;
    setupColumns(view);
    CVListViewItem *folder = makeItem(&view, QStringLiteral("folder"));
    CVListViewItem *child = makeItem(folder, QStringLiteral("child"));
    folder->setOpen(true);
    view.setCurrentItem(child);
    QSignalSpy one(&view, SIGNAL(selectionChanged(CVListViewItem*)));
    QSignalSpy two(&view, SIGNAL(selectionChanged(CVListViewItem*,CVListViewItem*)));
    folder->takeItem(child);
    QVERIFY(view.currentItem() == nullptr);
    QCOMPARE(one.count(), 1);
    // The one-argument signal carries null, and the two-argument signal carries the taken child as
    // its second argument.
    QVERIFY(one.first().first().value<CVListViewItem *>() == nullptr);
    QCOMPARE(two.count(), 1);
    QCOMPARE(two.first().at(1).value<CVListViewItem *>(), child);
    QCOMPARE(folder->childCount(), 0);
    // Taking it again, or deleting it later, leaves the folder alone.
    folder->takeItem(child);
    QCOMPARE(folder->childCount(), 0);
    delete child;
    QCOMPARE(folder->childCount(), 0);
}

// Deleting through the view removes top, middle, deep, deeper and second, so five deleteItem
// calls; the current item was inside the subtree and is cleared.
void TstCVListViewItem::deletingDeletesTheSubtreeThroughTheView()
{
    CountingView view;
    setupColumns(view);
    CVListViewItem *top = makeItem(&view, QStringLiteral("top"));
    CVListViewItem *middle = makeItem(top, QStringLiteral("middle"));
    makeItem(middle, QStringLiteral("deep"));
    makeItem(middle, QStringLiteral("deeper"));
    makeItem(top, QStringLiteral("second"));
    CVListViewItem *other = makeItem(&view, QStringLiteral("other"));
    view.setCurrentItem(middle);

    QSignalSpy one(&view, SIGNAL(selectionChanged(CVListViewItem*)));
    view.deleteItem(top);
    QCOMPARE(view.deleted, 5);
    QCOMPARE(one.count(), 1);
    QVERIFY(view.currentItem() == nullptr);
    // The sibling after the deleted subtree becomes the only top-level item.
    QCOMPARE(view.firstChild(), other);
    QVERIFY(other->nextSibling() == nullptr);
}

void TstCVListViewItem::takeChildrenAndTakeFromTree()
{
    CVListView view;
    setupColumns(view);
    CVListViewItem *folder = makeItem(&view, QStringLiteral("folder"));
    CVListViewItem *a = makeItem(folder, QStringLiteral("a"));
    CVListViewItem *b = makeItem(folder, QStringLiteral("b"));
    // takeChildren detaches every child without deleting it, so a and b can be inserted again
    // below.
    folder->takeChildren();
    QCOMPARE(folder->childCount(), 0);
    QVERIFY(folder->firstChild() == nullptr);
    CVListViewItem *other = makeItem(&view, QStringLiteral("other"));
    other->insertItem(a);
    other->insertItem(b);
    QCOMPARE(other->childCount(), 2);
    QCOMPARE(a->parent(), other);

    // takeFromTree detaches a top-level item from its view, leaving it with no view and no parent,
    // and the view with only folder.
    other->takeFromTree();
    QVERIFY(other->listView() == nullptr);
    QVERIFY(other->parent() == nullptr);
    QCOMPARE(view.firstChild(), folder);
    QVERIFY(folder->nextSibling() == nullptr);
    delete other;
    delete a;
    delete b;
}

void TstCVListViewItem::insertingElsewhereMoves()
{
    CVListView view;
    setupColumns(view);
    CVListViewItem *a = makeItem(&view, QStringLiteral("a"));
    CVListViewItem *c = makeItem(a, QStringLiteral("c"));
    CVListViewItem *d = makeItem(c, QStringLiteral("d"));
    CVListViewItem *b = makeItem(&view, QStringLiteral("b"));

    // Inserting an item that is already in the tree moves it with its children: c leaves a for b,
    // and d's depth becomes 2 (b 0, c 1, d 2).
    b->insertItem(c);
    QCOMPARE(a->childCount(), 0);
    QCOMPARE(b->childCount(), 1);
    QCOMPARE(c->parent(), b);
    QCOMPARE(d->depth(), 2);

    // Into its own subtree it cannot go.
    d->insertItem(b);
    // b is an ancestor of d, and c would become its own child, so both calls leave the tree
    // unchanged.
    c->insertItem(c);
    QCOMPARE(d->childCount(), 0);
    QCOMPARE(c->childCount(), 1);
    QCOMPARE(b->depth(), 0);
    QCOMPARE(view.firstChild(), a);
    QCOMPARE(a->nextSibling(), b);

    // A top-level item moves in as a whole, children included.
    d->insertItem(a);
    QCOMPARE(view.firstChild(), b);
    QVERIFY(b->nextSibling() == nullptr);
    QCOMPARE(a->parent(), d);
    QCOMPARE(a->depth(), 3);
}

// The moved subtree belonged to the old view; using it after that view is gone read freed
// memory.
void TstCVListViewItem::insertingIntoAnotherViewOutlivesTheOldView()
{
    // target is declared outside the inner block so it outlives source; the moved subtree must
    // belong to target alone.
    CVListView target;
    setupColumns(target);
    CVListViewItem *top = makeItem(&target, QStringLiteral("top"));
    CVListViewItem *moved = nullptr;
    CVListViewItem *child = nullptr;
    CVListViewItem *grandchild = nullptr;
    {
        CVListView source;
        setupColumns(source);
        moved = makeItem(&source, QStringLiteral("moved"));
        child = makeItem(moved, QStringLiteral("child"));
        grandchild = makeItem(child, QStringLiteral("grandchild"));
        moved->setOpen(true);
        // The current item of source lies inside the subtree that is about to move.
        source.setCurrentItem(grandchild);
        top->insertItem(moved);
        // After the move, source has no items and no current item, so destroying it at the end of
        // the block must not touch the moved items.
        QVERIFY(source.firstChild() == nullptr);
        QVERIFY(source.currentItem() == nullptr);
    }
    // Every level of the moved subtree, not only its root, now reports target as its view.
    QCOMPARE(moved->listView(), &target);
    QCOMPARE(child->listView(), &target);
    QCOMPARE(grandchild->listView(), &target);
    // Opening, renaming, making current, repainting and deleting all work on the moved items after
    // source is gone.
    top->setOpen(true);
    child->setOpen(true);
    grandchild->setText(0, QStringLiteral("renamed"));
    target.setCurrentItem(grandchild);
    QCOMPARE(target.currentItem(), grandchild);
    QCOMPARE(grandchild->depth(), 3);
    target.repaint();
    // Deleting moved unlinks it from top and clears target's current item, because grandchild was
    // current.
    delete moved;
    QCOMPARE(top->childCount(), 0);
    QVERIFY(target.currentItem() == nullptr);
}

void TstCVListViewItem::iteratorWalksEveryItem()
{
    CVListView view;
    setupColumns(view);
    // Turning sorting off keeps insertion order, so the expected strings are fixed.
    view.setSortColumn(-1);
    CVListViewItem *a = makeItem(&view, QStringLiteral("a"));
    CVListViewItem *a1 = makeItem(a, QStringLiteral("a1"));
    makeItem(a1, QStringLiteral("a1x"));
    makeItem(a, QStringLiteral("a2"));
    makeItem(&view, QStringLiteral("b"));

    QStringList forward;
    // Incrementing walks depth-first in pre-order: each item, then its subtree, then its next
    // sibling.
    for (CVListViewItemIterator it(&view); it.current(); ++it)
        forward << it.current()->text(0);
    QCOMPARE(forward.join(QLatin1Char(' ')), QStringLiteral("a a1 a1x a2 b"));

    QStringList backward;
    // Starting at the last top-level item, decrementing retraces the same pre-order backwards,
    // through the deepest descendants before their parents.
    CVListViewItemIterator it(view.firstChild()->nextSibling());
    for (; it.current(); --it)
        backward << it.current()->text(0);
    QCOMPARE(backward.join(QLatin1Char(' ')), QStringLiteral("b a2 a1x a1 a"));
}

void TstCVListViewItem::iteratorMovesOffLeavingItems()
{
    CVListView view;
    setupColumns(view);
    view.setSortColumn(-1);
    CVListViewItem *a = makeItem(&view, QStringLiteral("a"));
    CVListViewItem *a1 = makeItem(a, QStringLiteral("a1"));
    CVListViewItem *a2 = makeItem(a, QStringLiteral("a2"));
    makeItem(a2, QStringLiteral("a2x"));
    CVListViewItem *c = makeItem(&view, QStringLiteral("c"));

    // When the item an iterator is on is deleted, the iterator moves on to the next item in
    // pre-order, here a2.
    CVListViewItemIterator onDeleted(a1);
    delete a1;
    QCOMPARE(onDeleted.current(), a2);

    // A subtree taken out is stepped over as a whole.
    CVListViewItemIterator onTaken(a2);
    a->takeItem(a2);
    // The iterator skips a2x together with a2 and lands on c, the next item outside the taken
    // subtree.
    QCOMPARE(onTaken.current(), c);
    // a2 is out of the tree after takeItem, so the test deletes it itself.
    delete a2;

    CVListViewItemIterator last(c);
    delete c;
    // With no next item left, the iterator reports null instead of pointing at the deleted item.
    QVERIFY(last.current() == nullptr);

    // An iterator may outlive its view.
    CVListViewItemIterator *survivor = nullptr;
    {
        CVListView shortLived;
        makeItem(&shortLived, QStringLiteral("x"));
        survivor = new CVListViewItemIterator(&shortLived);
        QVERIFY(survivor->current());
    }
    // Once the view is destroyed, the iterator reports null and can still be deleted safely.
    QVERIFY(survivor->current() == nullptr);
    delete survivor;
}

// Three ways of committing an edit: Return, keypad Enter, and moving focus to another widget.
void TstCVListViewItem::renameAccepted_data()
{
    QTest::addColumn<QString>("finish");

    QTest::newRow("Return") << QStringLiteral("return");
    QTest::newRow("Enter") << QStringLiteral("enter");
    QTest::newRow("focus moves elsewhere") << QStringLiteral("focus");
}

void TstCVListViewItem::renameAccepted()
{
    QFETCH(QString, finish);

    QWidget window;
    // A second line edit in the same window gives focus somewhere to go, for the "focus" row.
    QVBoxLayout *layout = new QVBoxLayout(&window);
    CVListView *view = new CVListView(&window);
    setupColumns(*view);
    QLineEdit *elsewhere = new QLineEdit(&window);
    layout->addWidget(view);
    layout->addWidget(elsewhere);
    RenameItem *item = new RenameItem(view);
    item->setText(0, QStringLiteral("old name"));
    item->setRenameEnabled(0, true);
    window.show();
    // Focus and key events need an active window, so the test waits for activation first.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QSignalSpy renamedColumn(view, SIGNAL(itemRenamed(CVListViewItem*,int)));
    QSignalSpy renamedText(view, SIGNAL(itemRenamed(CVListViewItem*,int,QString)));
    // startRename makes the item current and opens a QLineEdit on the viewport with the whole old
    // text selected, so typing replaces it.
    item->startRename(0);
    QVERIFY(item->isRenaming());
    QCOMPARE(view->currentItem(), item);
    QLineEdit *editor = view->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    QCOMPARE(editor->selectedText(), QStringLiteral("old name"));
    QTest::keyClicks(editor, QStringLiteral("new name"));

    // Return and Enter commit through the keyboard; the third row commits by moving focus away
    // with a mouse reason.
    if (finish == QLatin1String("return"))
        QTest::keyClick(editor, Qt::Key_Return);
    else if (finish == QLatin1String("enter"))
        QTest::keyClick(editor, Qt::Key_Enter, Qt::KeypadModifier);
    else
        elsewhere->setFocus(Qt::MouseFocusReason);

    // After commit, each itemRenamed overload is emitted once, and the renamed hook receives
    // column 0 and the new text.
    QVERIFY(!item->isRenaming());
    QCOMPARE(item->text(0), QStringLiteral("new name"));
    QCOMPARE(renamedColumn.count(), 1);
    QCOMPARE(renamedText.count(), 1);
    QCOMPARE(renamedText.first().at(2).toString(), QStringLiteral("new name"));
    QCOMPARE(item->lastColumn, 0);
    QCOMPARE(item->lastText, QStringLiteral("new name"));
    // The test expects the view to hold focus again. QTRY_VERIFY polls because the change can
    // arrive through the event loop.
    QTRY_VERIFY(view->hasFocus());
}

void TstCVListViewItem::renameCanceled()
{
    CVListView view;
    setupColumns(view);
    RenameItem *item = new RenameItem(&view);
    item->setText(1, QStringLiteral("tag"));
    item->setRenameEnabled(1, true);
    view.show();
    QVERIFY(QTest::qWaitForWindowActive(&view));

    // Escape must emit renameCanceled, emit no itemRenamed and restore the old text.
    QSignalSpy canceled(&view, SIGNAL(renameCanceled(CVListViewItem*)));
    QSignalSpy renamed(&view, SIGNAL(itemRenamed(CVListViewItem*,int)));
    item->startRename(1);
    QLineEdit *editor = view.viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("changed"));
    QTest::keyClick(editor, Qt::Key_Escape);
    QVERIFY(!item->isRenaming());
    QCOMPARE(item->text(1), QStringLiteral("tag"));
    QCOMPARE(canceled.count(), 1);
    QCOMPARE(renamed.count(), 0);
    // The renamed hook never runs on a cancel, so lastColumn keeps its -1 default.
    QCOMPARE(item->lastColumn, -1);

    // A new current item also ends a rename unaccepted.
    CVListViewItem *other = makeItem(&view, QStringLiteral("other"));
    item->startRename(1);
    QVERIFY(item->isRenaming());
    view.setCurrentItem(other);
    QVERIFY(!item->isRenaming());
    // Changing the current item cancels the edit in the same way: a second renameCanceled, and the
    // text is unchanged.
    QCOMPARE(canceled.count(), 2);
    QCOMPARE(item->text(1), QStringLiteral("tag"));
}

void TstCVListViewItem::renameRefused()
{
    CVListView view;
    setupColumns(view);
    CVListViewItem *item = makeItem(&view, QStringLiteral("name"), QStringLiteral("tag"));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // Renaming is off by default for every column, so startRename does nothing.
    item->startRename(0);
    QVERIFY(!item->isRenaming());
    item->setRenameEnabled(0, true);
    // Enabling twice is harmless and affects only the column named.
    item->setRenameEnabled(0, true);
    QVERIFY(item->renameEnabled(0));
    QVERIFY(!item->renameEnabled(1));
    item->startRename(1);
    QVERIFY(!item->isRenaming());
    // A disabled item refuses to rename even in an enabled column.
    item->setEnabled(false);
    item->startRename(0);
    QVERIFY(!item->isRenaming());
    item->setRenameEnabled(0, false);
    QVERIFY(!item->renameEnabled(0));

    // With no current item possible an editor could never be closed, so none opens.
    item->setEnabled(true);
    item->setRenameEnabled(0, true);
    // Selection mode 0 is the mode in which, as the comment above says, no current item is
    // possible.
    view.setSelectionMode(0);
    item->startRename(0);
    QVERIFY(!item->isRenaming());
}

void TstCVListViewItem::renamingTheSortColumnResorts()
{
    CVListView view;
    setupColumns(view);
    // Names and tags match, so topLevelTags also shows the name order.
    makeItem(&view, QStringLiteral("b"), QStringLiteral("b"));
    CVListViewItem *c = makeItem(&view, QStringLiteral("c"), QStringLiteral("c"));
    c->setRenameEnabled(0, true);
    view.show();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    QCOMPARE(topLevelTags(view), QStringLiteral("b c"));

    c->startRename(0);
    QLineEdit *editor = view.viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    // The old name is selected, so typing replaces it: c is renamed to "a".
    QTest::keyClicks(editor, QStringLiteral("a"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Committing a new text in the sort column triggers a resort, which puts the renamed item
    // first.
    QCOMPARE(topLevelTags(view), QStringLiteral("c b"));
}

void TstCVListViewItem::enabledReachesDescendants()
{
    CVListView view;
    setupColumns(view);
    CVListViewItem *top = makeItem(&view, QStringLiteral("top"));
    CVListViewItem *child = makeItem(top, QStringLiteral("child"));
    CVListViewItem *grandChild = makeItem(child, QStringLiteral("grand child"));
    // Disabling an item makes all its descendants report disabled.
    top->setEnabled(false);
    QVERIFY(!child->isEnabled());
    QVERIFY(!grandChild->isEnabled());
    // Re-enabling a child re-enables its own descendants while its disabled parent stays disabled.
    child->setEnabled(true);
    QVERIFY(grandChild->isEnabled());
    QVERIFY(!top->isEnabled());
}

void TstCVListViewItem::itemWithoutView()
{
    // The cast picks the parent-item constructor; a null parent gives an item with neither parent
    // nor view.
    CVListViewItem orphan(static_cast<CVListViewItem *>(nullptr));
    orphan.setText(0, QStringLiteral("b"));
    CVListViewItem *child = new CVListViewItem(&orphan);
    child->setText(0, QStringLiteral("a"));
    QVERIFY(orphan.listView() == nullptr);
    QVERIFY(child->listView() == nullptr);
    QCOMPARE(orphan.text(0), QStringLiteral("b"));
    QCOMPARE(orphan.childCount(), 1);
    // Opening, sorting, repainting and asking for the icon width all work with no view, and the
    // single child stays first.
    orphan.setOpen(true);
    orphan.sortChildItems();
    QCOMPARE(orphan.firstChild(), child);
    orphan.repaint();
    QCOMPARE(orphan.iconWidth(), 0);
}

void TstCVListViewItem::partialCheckState()
{
    RecordingStyle style;
    CVListView view;
    // Routing painting through RecordingStyle captures the state with which each check indicator
    // is drawn.
    view.setStyle(&style);
    setupColumns(view);
    CVListViewItem *parent = new CVListViewItem(&view, true);
    CVListViewItem *child = new CVListViewItem(parent, true);
    child->setChecked(true);

    RecordingDevice device;
    QPainter painter(&device);
    QStyleOption option;
    option.initFrom(&view);
    const QRect cell(0, 0, 150, view.rowHeight());

    // An unchecked parent with a checked child draws its box as NoChange, the partial state, not
    // as On.
    parent->paintCell(&painter, option, cell, 0);
    QVERIFY(style.checkStates.last() & QStyle::State_NoChange);
    QVERIFY(!(style.checkStates.last() & QStyle::State_On));
    child->paintCell(&painter, option, cell, 0);
    QVERIFY(style.checkStates.last() & QStyle::State_On);
    // A checked parent draws On whatever its children are.
    parent->setChecked(true);
    parent->paintCell(&painter, option, cell, 0);
    QVERIFY(style.checkStates.last() & QStyle::State_On);
    child->setChecked(false);
    parent->setChecked(false);
    // Only when neither parent nor child is checked does the parent draw Off.
    parent->paintCell(&painter, option, cell, 0);
    QVERIFY(style.checkStates.last() & QStyle::State_Off);
    painter.end();
    view.setStyle(nullptr);
}

void TstCVListViewItem::elision_data()
{
    QTest::addColumn<int>("alignment");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("kind");

    // A "kind" containing "..." is the exact expected text; "end", "start" and "both" name which
    // part survives; "whole" means no elision.
    QTest::newRow("right-aligned keeps its end") << int(Qt::AlignRight) << 70
                                                 << QStringLiteral("end");
    QTest::newRow("left-aligned keeps its start") << int(Qt::AlignLeft) << 70
                                                  << QStringLiteral("start");
    QTest::newRow("centred keeps both ends") << int(Qt::AlignHCenter) << 70
                                             << QStringLiteral("both");
    // A width of -1 tells the test to compute a width one pixel narrower than the whole text
    // needs.
    QTest::newRow("centred, just too wide") << int(Qt::AlignHCenter) << -1
                                            << QStringLiteral("both");
    // At 8 px, only one letter fits beside the ellipsis, taken from the aligned side.
    QTest::newRow("right-aligned, no room") << int(Qt::AlignRight) << 8
                                            << QStringLiteral("...z");
    QTest::newRow("left-aligned, no room") << int(Qt::AlignLeft) << 8 << QStringLiteral("a...");
    QTest::newRow("fits") << int(Qt::AlignLeft) << 1000 << QStringLiteral("whole");
}

void TstCVListViewItem::elision()
{
    QFETCH(int, alignment);
    QFETCH(int, width);
    QFETCH(QString, kind);

    const QString text = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    CVListView view;
    RecordingDevice device;
    QPainter painter(&device);
    if (width < 0) {
        // Text margins take 6 pixels; one pixel short of the whole text.
        width = painter.fontMetrics().horizontalAdvance(text) + 6 - 1;
    }
    view.addColumn(QStringLiteral("Name"), 100);
    // The text column's alignment decides which part of the text elision keeps.
    view.addColumn(QStringLiteral("Text"), width, Qt::Alignment(alignment));
    CVListViewItem *item = new CVListViewItem(&view);
    item->setText(1, text);

    QStyleOption option;
    option.initFrom(&view);
    // Column 1 is painted into a rect exactly the column's width, so the text must be elided to
    // fit.
    item->paintCell(&painter, option, QRect(0, 0, width, view.rowHeight()), 1);
    painter.end();
    const QString shown = device.record().texts.last();

    if (kind == QLatin1String("whole")) {
        QCOMPARE(shown, text);
        return;
    }
    if (kind.contains(QLatin1String("..."))) {
        QCOMPARE(shown, kind);
        return;
    }
    // Exactly one ellipsis is allowed; the text before it must be a prefix of the text, the text
    // after it a suffix, and some letters must be dropped.
    QVERIFY2(shown.count(QLatin1String("...")) == 1, qPrintable(shown));
    const int dots = shown.indexOf(QLatin1String("..."));
    const QString before = shown.left(dots);
    const QString after = shown.mid(dots + 3);
    QVERIFY2(text.startsWith(before), qPrintable(shown));
    QVERIFY2(text.endsWith(after), qPrintable(shown));
    QVERIFY(before.length() + after.length() < text.length());
    if (kind == QLatin1String("end")) {
        QVERIFY(before.isEmpty());
        QVERIFY(!after.isEmpty());
    } else if (kind == QLatin1String("start")) {
        QVERIFY(after.isEmpty());
        QVERIFY(!before.isEmpty());
    } else {
        // Centred elision splits what it keeps almost evenly, for example "abc...xyz", with the
        // halves differing by at most one letter.
        QVERIFY2(qAbs(before.length() - after.length()) <= 1, qPrintable(shown));
    }
}

void TstCVListViewItem::sortColumnBackgroundIsDarker()
{
    CVListView view;
    setupColumns(view);
    CVListViewItem *item = makeItem(&view, QStringLiteral("x"));
    QStyleOption option;
    option.initFrom(&view);
    const QColor base = option.palette.color(QPalette::Base);
    const QColor alternate = option.palette.color(QPalette::AlternateBase);

    // Fills a 4×4 image with the item's background for one column and row, and samples an inner
    // pixel.
    auto paintedColour = [&](int column, int row) {
        QImage image(4, 4, QImage::Format_ARGB32);
        QPainter painter(&image);
        item->paintBackground(&painter, option, image.rect(), column, row);
        painter.end();
        return image.pixel(1, 1);
    };
    // Column 0 is the default sort column, so it is darkened with QColor::darker(108) over Base on
    // even rows and over AlternateBase on odd rows.
    QCOMPARE(paintedColour(0, 0), base.darker(108).rgba());
    QCOMPARE(paintedColour(1, 0), base.rgba());
    QCOMPARE(paintedColour(1, 1), alternate.rgba());
    QCOMPARE(paintedColour(0, 1), alternate.darker(108).rgba());
    item->setSelected(true);
    // A selected item paints Highlight, even in the darkened sort column.
    QCOMPARE(paintedColour(0, 0), option.palette.color(QPalette::Highlight).rgba());
}

// Two top-level items with no children: the branch area is drawn only while the root is decorated.
void TstCVListViewItem::noBranchAreaWithoutRootDecoration()
{
    RecordingStyle style;
    CVListView view;
    view.setStyle(&style);
    setupColumns(view);
    makeItem(&view, QStringLiteral("a"));
    makeItem(&view, QStringLiteral("b"));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    view.setRootIsDecorated(false);
    // Showing the view already drew branches, so the counter is reset before the repaint being
    // measured.
    style.branches = 0;
    // repaint draws at once, so the count can be checked on the next line.
    view.viewport()->repaint();
    QCOMPARE(style.branches, 0);

    view.setRootIsDecorated(true);
    view.viewport()->repaint();
    // With decoration on, each of the two rows draws at least one branch indicator.
    QVERIFY(style.branches >= 2);
    view.hide();
    view.setStyle(nullptr);
}

// QTEST_MAIN supplies main() and the application object the widgets need; the .moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TstCVListViewItem)
#include "tst_cvlistviewitem.moc"
