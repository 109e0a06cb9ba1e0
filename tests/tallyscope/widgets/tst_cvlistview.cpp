#include "cvheader.h"
#include "cvlistview.h"
#include "cvlistviewitem.h"
#include "cvsearchbar.h"
#include "testinput.h"

#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QToolTip>
#include <QtTest>

namespace {

const char itemFormat[] = "application/x-tallyscope-test-item";

// Items that can be dragged: the MIME data names the dragged item by its address.
class DragItem : public CVListViewItem
{
public:
    DragItem(CVListView *view, const QString &name, bool folder = false)
        : CVListViewItem(view, true), m_folder(folder)
    {
        setText(0, name);
        setDragEnabled(true);
    }
    DragItem(CVListViewItem *parent, const QString &name, bool folder = false)
        : CVListViewItem(parent, true), m_folder(folder)
    {
        setText(0, name);
        setDragEnabled(true);
    }

    QMimeData *mimeData() override
    {
        ++mimeRequests;
        QMimeData *data = new QMimeData;
        data->setData(QLatin1String(itemFormat),
                      QByteArray::number(reinterpret_cast<quintptr>(this)));
        return data;
    }
    void dragFinished(Qt::DropAction action) override
    {
        finishedActions.append(action);
    }
    bool acceptDrop(const QMimeData *data) override
    {
        return m_folder && data->hasFormat(QLatin1String(itemFormat));
    }
    // Moves the dragged item into this folder.
    void dropped(QDropEvent *event) override
    {
        CVListViewItem *dragged = reinterpret_cast<CVListViewItem *>(
            event->mimeData()->data(QLatin1String(itemFormat)).toULongLong());
        insertItem(dragged);
        event->acceptProposedAction();
    }

    int mimeRequests = 0;
    QList<Qt::DropAction> finishedActions;

private:
    bool m_folder;
};

} // namespace

class TstCVListView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void emptyView();
    void sizeHint();
    void setCurrentItemSignals();
    void selectionModeZero();
    void clearKeepsTheRoot();
    void ensureItemVisibleOpensAndScrolls();
    void headerClickSorts();
    void fitColumnWidth();
    void toolTips();
    void viewportMargins();

    void keyboardNavigation_data();
    void keyboardNavigation();
    void pageKeys();
    void keySignals();
    void mouseSelection();
    void contextMenu();
    void expanderPressToggles();
    void doubleClick();
    void clickAndWaitRename();
    void renameEditorSurvivesPopup();
    void typeAhead();

    void search_data();
    void search();
    void searchBarShowsNotFound();

    void dragStartsFromCurrentItem();
    void dropMovesWithinTheTree();
    void dropOnEmptyArea_data();
    void dropOnEmptyArea();
    void dragHoverOpensFolder();
    void dragAutoScroll();
    void dropBetweenRows();
    void insertItemDeletedDuringDrag();

private:
    void addRows(int count);
    void settle();
    QPoint textPoint(CVListViewItem *item, int column = 0) const;
    QPoint expanderPoint(CVListViewItem *item) const;
    CVListViewItem *item(const QString &name) const;
    void sendDrag(QEvent::Type type, const QPoint &pos, const QMimeData *data);

    CVListView *m_view = nullptr;
    DragItem *m_alpha = nullptr;
    DragItem *m_beta = nullptr;
    DragItem *m_gamma = nullptr;
};

void TstCVListView::initTestCase()
{
    qRegisterMetaType<CVListViewItem *>();
}

// alpha (folder: apple, avocado), beta (leaf), gamma (folder: grape (folder: green grape)).
void TstCVListView::init()
{
    m_view = new CVListView;
    m_view->addColumn(QStringLiteral("Name"), 150);
    m_view->addColumn(QStringLiteral("Size"), 80, Qt::AlignRight);
    m_view->resize(400, 300);
    m_view->viewport()->setAcceptDrops(true);
    m_alpha = new DragItem(m_view, QStringLiteral("alpha"), true);
    // A sorted view puts new children first, so the later one lands in front.
    new DragItem(m_alpha, QStringLiteral("avocado"));
    new DragItem(m_alpha, QStringLiteral("apple"));
    m_beta = new DragItem(m_view, QStringLiteral("beta"));
    m_beta->setText(1, QStringLiteral("10 kB"));
    m_gamma = new DragItem(m_view, QStringLiteral("gamma"), true);
    DragItem *grape = new DragItem(m_gamma, QStringLiteral("grape"), true);
    new DragItem(grape, QStringLiteral("green grape"));
    m_view->show();
    QVERIFY(QTest::qWaitForWindowActive(m_view));
    settle();
}

void TstCVListView::cleanup()
{
    delete m_view;
    m_view = nullptr;
}

// Leaves named z00, z01, ... sorted after the others.
void TstCVListView::addRows(int count)
{
    for (int i = 0; i < count; ++i) {
        CVListViewItem *row = new CVListViewItem(m_view);
        row->setText(0, QStringLiteral("z%1").arg(i, 2, 10, QLatin1Char('0')));
    }
}

void TstCVListView::settle()
{
    m_view->updateScrollBars();
    m_view->viewport()->repaint();
}

CVListViewItem *TstCVListView::item(const QString &name) const
{
    QList<CVListViewItem *> pending;
    for (CVListViewItem *top = m_view->firstChild(); top; top = top->nextSibling())
        pending.append(top);
    while (!pending.isEmpty()) {
        CVListViewItem *candidate = pending.takeFirst();
        if (candidate->text(0) == name)
            return candidate;
        for (CVListViewItem *child = candidate->firstChild(); child; child = child->nextSibling())
            pending.append(child);
    }
    return nullptr;
}

// A point on the text of column 0 (after the branches, the check box and the text margin).
QPoint TstCVListView::textPoint(CVListViewItem *target, int column) const
{
    const QRect row = target->itemRect();
    int x = m_view->header()->sectionPos(column) + 8;
    if (column == 0) {
        x += ((m_view->rootIsDecorated() ? 1 : 0) + target->depth()) * 20 + 1;
        if (target->isCheckable())
            x += 24;
    }
    return m_view->contentsToViewport(QPoint(x, row.center().y()));
}

QPoint TstCVListView::expanderPoint(CVListViewItem *target) const
{
    const QRect row = target->itemRect();
    const int x = m_view->header()->sectionPos(0) + target->depth() * 20 + 10;
    return m_view->contentsToViewport(QPoint(x, row.center().y()));
}

// Qt hands moves and drops only to the widget that took the drag's last enter, so every move
// and drop here is preceded by an enter, which the view always takes.
void TstCVListView::sendDrag(QEvent::Type type, const QPoint &pos, const QMimeData *data)
{
    QWidget *viewport = m_view->viewport();
    if (type == QEvent::DragMove || type == QEvent::Drop)
        sendDrag(QEvent::DragEnter, pos, data);
    if (type == QEvent::DragEnter) {
        QDragEnterEvent event(pos, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    } else if (type == QEvent::DragMove) {
        QDragMoveEvent event(pos, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    } else if (type == QEvent::DragLeave) {
        QDragLeaveEvent event;
        QApplication::sendEvent(viewport, &event);
    } else {
        QDropEvent event(pos, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }
}

void TstCVListView::emptyView()
{
    CVListView view;
    view.addColumn(QStringLiteral("Name"), 100);
    view.resize(200, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.viewport()->repaint();
    QCOMPARE(view.verticalScrollBar()->minimum(), 0);
    QCOMPARE(view.verticalScrollBar()->maximum(), 0);
    QVERIFY(view.itemAt(0) == nullptr);
    QSignalSpy selection(&view, SIGNAL(selectionChanged(CVListViewItem*)));
    QTest::keyClick(&view, Qt::Key_PageDown);
    QTest::keyClick(&view, Qt::Key_Down);
    QVERIFY(view.currentItem() == nullptr);
    QCOMPARE(selection.count(), 0);
    view.search(QStringLiteral("anything"));
    QVERIFY(view.currentItem() == nullptr);
}

void TstCVListView::sizeHint()
{
    const int total = m_view->header()->totalWidth();
    const int width = total + 2 * m_view->frameWidth() + 2;
    QCOMPARE(m_view->sizeHint(), QSize(width, width * 3 / 4));
}

void TstCVListView::setCurrentItemSignals()
{
    QSignalSpy one(m_view, SIGNAL(selectionChanged(CVListViewItem*)));
    QSignalSpy two(m_view, SIGNAL(selectionChanged(CVListViewItem*,CVListViewItem*)));
    m_view->setCurrentItem(m_beta);
    QCOMPARE(one.count(), 1);
    QVERIFY(m_beta->isSelected());
    m_view->setCurrentItem(m_beta);
    QCOMPARE(one.count(), 1);
    m_view->setCurrentItem(nullptr);
    QVERIFY(!m_beta->isSelected());
    QCOMPARE(one.count(), 2);
    QVERIFY(one.last().first().value<CVListViewItem *>() == nullptr);
    QCOMPARE(two.last().at(1).value<CVListViewItem *>(), m_beta);
}

void TstCVListView::selectionModeZero()
{
    m_view->setSelectionMode(0);
    clickAt(m_view->viewport(), textPoint(m_beta, 1));
    QTest::keyClick(m_view, Qt::Key_Down);
    m_view->setCurrentItem(m_alpha);
    QVERIFY(m_view->currentItem() == nullptr);
    // A click on the text of column 0 toggles the check box.
    QVERIFY(!m_beta->isChecked());
    clickAt(m_view->viewport(), textPoint(m_beta));
    QVERIFY(m_beta->isChecked());
}

void TstCVListView::clearKeepsTheRoot()
{
    m_view->setCurrentItem(item(QStringLiteral("green grape")));
    QSignalSpy one(m_view, SIGNAL(selectionChanged(CVListViewItem*)));
    m_view->clear();
    QCOMPARE(one.count(), 1);
    QVERIFY(m_view->currentItem() == nullptr);
    QVERIFY(m_view->firstChild() == nullptr);
    CVListViewItem *again = new CVListViewItem(m_view);
    QCOMPARE(m_view->firstChild(), again);
    settle();
}

void TstCVListView::ensureItemVisibleOpensAndScrolls()
{
    CVListViewItem *deep = item(QStringLiteral("green grape"));
    QVERIFY(!m_gamma->isOpen());
    m_view->ensureItemVisible(deep);
    QVERIFY(m_gamma->isOpen());
    QVERIFY(deep->parent()->isOpen());
    QCOMPARE(deep->itemPos(), 4);

    addRows(40);
    settle();
    QScrollBar *scrollBar = m_view->verticalScrollBar();
    const int rowHeight = m_view->rowHeight();
    const int fullRows = m_view->viewport()->height() / rowHeight;
    // The last row that fits whole: its last pixel line may be the viewport's last line.
    CVListViewItem *lastWhole = m_view->itemAt((fullRows - 1) * rowHeight);
    m_view->ensureItemVisible(lastWhole);
    QCOMPARE(scrollBar->value(), 0);
    CVListViewItem *next = lastWhole->itemBelow();
    m_view->ensureItemVisible(next);
    QCOMPARE(scrollBar->value(), next->itemRect().bottom() - m_view->viewport()->height() + 1);
    m_view->ensureItemVisible(m_alpha);
    QCOMPARE(scrollBar->value(), 0);
}

void TstCVListView::headerClickSorts()
{
    CVHeader *header = m_view->header();
    const QPoint sizeTitle(header->sectionPos(1) + 10, header->height() / 2);
    const QPoint nameTitle(10, header->height() / 2);

    clickAt(header, sizeTitle);
    QCOMPARE(m_view->sortColumn(), 1);
    QVERIFY(m_view->sortDescending());
    QCOMPARE(header->sortSection(), 1);
    // Only beta has a size: descending puts it first.
    QCOMPARE(m_view->firstChild(), m_beta);
    clickAt(header, sizeTitle);
    QVERIFY(!m_view->sortDescending());
    clickAt(header, nameTitle);
    QCOMPARE(m_view->sortColumn(), 0);
    QVERIFY(!m_view->sortDescending());
    QCOMPARE(m_view->firstChild(), m_alpha);
    clickAt(header, nameTitle);
    QCOMPARE(m_view->firstChild(), m_gamma);

    m_view->setSortColumn(-1);
    clickAt(header, nameTitle);
    QCOMPARE(m_view->sortColumn(), -1);
}

void TstCVListView::fitColumnWidth()
{
    CVListViewItem *hidden = new CVListViewItem(item(QStringLiteral("grape")));
    const QString longText = QStringLiteral("a very long name inside two closed folders");
    hidden->setText(0, longText);
    QVERIFY(!hidden->isShown());
    const int fitted = m_view->fitColumnWidth(0);
    QVERIFY(fitted >= m_view->fontMetrics().horizontalAdvance(longText) + 8 + 3 * 20 + 1);
    QCOMPARE(m_view->fitColumnWidth(7), 0);
    QCOMPARE(m_view->fitColumnWidth(-1), 0);

    m_view->onResizeHandleDoubleClicked(1);
    QCOMPARE(m_view->header()->sectionSize(1), m_view->fitColumnWidth(1));

    // A column whose contents need less than 20 pixels keeps its width.
    m_view->addColumn(QString(), 90);
    m_view->onResizeHandleDoubleClicked(2);
    QCOMPARE(m_view->header()->sectionSize(2), 90);
}

void TstCVListView::toolTips()
{
    m_beta->setToolTip(0, QStringLiteral("a leaf"));
    CVListViewItem *wide = new CVListViewItem(m_view);
    wide->setText(0, QStringLiteral("z a name much wider than its column can ever show"));
    settle();

    auto tipAt = [this](const QPoint &pos) {
        QHelpEvent event(QEvent::ToolTip, pos, m_view->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(m_view->viewport(), &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(tipAt(textPoint(m_beta)), QStringLiteral("<html>beta<br>a leaf</html>"));
    QCOMPARE(tipAt(textPoint(wide)),
             QStringLiteral("<html>z a name much wider than its column can ever show</html>"));
    tipAt(textPoint(m_gamma));
    QTRY_VERIFY(!QToolTip::isVisible());
}

void TstCVListView::viewportMargins()
{
    const int frame = m_view->frameWidth();
    QCOMPARE(m_view->viewport()->geometry().top(),
             frame + m_view->header()->sizeHint().height());
    m_view->header()->hide();
    m_view->updateScrollBars();
    QCOMPARE(m_view->viewport()->geometry().top(), frame);
    // A hidden header still stretches its first column over the width.
    m_view->resize(600, 300);
    QCOMPARE(m_view->header()->sectionSize(0), m_view->viewport()->width() - 80);

    m_view->showSearchBar();
    m_view->updateScrollBars();
    CVSearchBar *bar = m_view->searchBar();
    QVERIFY(bar->isVisible());
    QVERIFY(m_view->viewport()->geometry().bottom() < bar->geometry().top());
    bar->hide();
    m_view->updateScrollBars();
    QVERIFY(m_view->viewport()->geometry().bottom() > bar->geometry().top());
}

void TstCVListView::keyboardNavigation_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("startOpen");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("expectedOpen");

    QTest::newRow("Down without current") << QString() << false << int(Qt::Key_Down)
                                          << QStringLiteral("alpha") << false;
    QTest::newRow("Up without current") << QString() << false << int(Qt::Key_Up)
                                        << QStringLiteral("alpha") << false;
    QTest::newRow("Down past a closed folder") << QStringLiteral("alpha") << false
                                               << int(Qt::Key_Down) << QStringLiteral("beta")
                                               << false;
    QTest::newRow("Down into an open folder") << QStringLiteral("alpha") << true
                                              << int(Qt::Key_Down) << QStringLiteral("apple")
                                              << true;
    QTest::newRow("Up at the top stays") << QStringLiteral("alpha") << false << int(Qt::Key_Up)
                                         << QStringLiteral("alpha") << false;
    QTest::newRow("Down at the bottom stays") << QStringLiteral("gamma") << false
                                              << int(Qt::Key_Down) << QStringLiteral("gamma")
                                              << false;
    QTest::newRow("Right opens") << QStringLiteral("alpha") << false << int(Qt::Key_Right)
                                 << QStringLiteral("alpha") << true;
    QTest::newRow("Right enters an open folder") << QStringLiteral("alpha") << true
                                                 << int(Qt::Key_Right)
                                                 << QStringLiteral("apple") << true;
    QTest::newRow("Plus opens") << QStringLiteral("gamma") << false << int(Qt::Key_Plus)
                                << QStringLiteral("gamma") << true;
    QTest::newRow("Left closes") << QStringLiteral("alpha") << true << int(Qt::Key_Left)
                                 << QStringLiteral("alpha") << false;
    QTest::newRow("Minus closes") << QStringLiteral("alpha") << true << int(Qt::Key_Minus)
                                  << QStringLiteral("alpha") << false;
    QTest::newRow("Left on a closed top-level item stays") << QStringLiteral("beta") << false
                                                           << int(Qt::Key_Left)
                                                           << QStringLiteral("beta") << false;
    QTest::newRow("Right on a leaf stays") << QStringLiteral("beta") << false
                                           << int(Qt::Key_Right) << QStringLiteral("beta")
                                           << false;
}

void TstCVListView::keyboardNavigation()
{
    QFETCH(QString, start);
    QFETCH(bool, startOpen);
    QFETCH(int, key);
    QFETCH(QString, expected);
    QFETCH(bool, expectedOpen);

    if (!start.isEmpty()) {
        CVListViewItem *startItem = item(start);
        startItem->setOpen(startOpen);
        m_view->setCurrentItem(startItem);
    }
    QTest::keyClick(m_view, Qt::Key(key));
    QVERIFY(m_view->currentItem());
    QCOMPARE(m_view->currentItem()->text(0), expected);
    CVListViewItem *folder = start.isEmpty() ? m_alpha : item(start);
    QCOMPARE(folder->isOpen(), expectedOpen);
}

void TstCVListView::pageKeys()
{
    addRows(40);
    settle();
    const int page = m_view->viewport()->height() / m_view->rowHeight();
    QTest::keyClick(m_view, Qt::Key_PageDown);
    QCOMPARE(m_view->currentItem(), m_alpha);
    QTest::keyClick(m_view, Qt::Key_PageDown);
    QCOMPARE(m_view->currentItem()->itemPos(), page);
    QTest::keyClick(m_view, Qt::Key_PageUp);
    QCOMPARE(m_view->currentItem(), m_alpha);
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(m_view, Qt::Key_PageDown);
    QCOMPARE(m_view->currentItem()->text(0), QStringLiteral("z39"));
}

void TstCVListView::keySignals()
{
    QSignalSpy returned(m_view, SIGNAL(returnPressed(CVListViewItem*)));
    QSignalSpy deleted(m_view, SIGNAL(deletePressed(CVListViewItem*)));
    QSignalSpy checked(m_view, SIGNAL(itemChecked(CVListViewItem*,bool)));

    QTest::keyClick(m_view, Qt::Key_Return);
    QTest::keyClick(m_view, Qt::Key_Delete);
    QCOMPARE(returned.count() + deleted.count(), 0);

    m_view->setCurrentItem(m_alpha);
    QTest::keyClick(m_view, Qt::Key_Return);
    QCOMPARE(returned.count(), 0);
    m_view->setCurrentItem(m_beta);
    QTest::keyClick(m_view, Qt::Key_Return);
    QTest::keyClick(m_view, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(returned.count(), 2);
    QCOMPARE(returned.first().first().value<CVListViewItem *>(), m_beta);
    m_beta->setEnabled(false);
    QTest::keyClick(m_view, Qt::Key_Return);
    QCOMPARE(returned.count(), 2);
    m_beta->setEnabled(true);

    QTest::keyClick(m_view, Qt::Key_Delete);
    QTest::keyClick(m_view, Qt::Key_Backspace);
    QCOMPARE(deleted.count(), 2);

    QTest::keyClick(m_view, Qt::Key_Space);
    QVERIFY(m_beta->isChecked());
    QCOMPARE(checked.count(), 1);

    m_beta->setRenameEnabled(0, true);
    QTest::keyClick(m_view, Qt::Key_F2);
    QVERIFY(m_beta->isRenaming());
    m_beta->cancelRename();
}

void TstCVListView::mouseSelection()
{
    QSignalSpy clicked(m_view, SIGNAL(clicked(CVListViewItem*)));
    clickAt(m_view->viewport(), textPoint(m_beta));
    QCOMPARE(m_view->currentItem(), m_beta);
    QCOMPARE(clicked.count(), 1);
    clickAt(m_view->viewport(), textPoint(m_gamma, 1));
    QCOMPARE(m_view->currentItem(), m_gamma);

    // Below the last row nothing is selected or clicked.
    clickAt(m_view->viewport(), QPoint(20, m_view->viewport()->height() - 5));
    QCOMPARE(m_view->currentItem(), m_gamma);
    QCOMPARE(clicked.count(), 2);

    m_gamma->setEnabled(false);
    clickAt(m_view->viewport(), textPoint(m_gamma));
    QCOMPARE(clicked.count(), 2);
}

void TstCVListView::contextMenu()
{
    QSignalSpy requested(m_view,
                         SIGNAL(contextMenuRequested(CVListViewItem*,QPoint,int)));
    auto menuAt = [this](const QPoint &pos, QContextMenuEvent::Reason reason) {
        QContextMenuEvent event(reason, pos, m_view->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(m_view->viewport(), &event);
        return event.isAccepted();
    };

    // A right press selects first, so the menu is for the item under the pointer.
    pressAt(m_view->viewport(), textPoint(m_beta, 1), Qt::RightButton);
    QCOMPARE(m_view->currentItem(), m_beta);
    menuAt(textPoint(m_beta, 1), QContextMenuEvent::Mouse);
    QCOMPARE(requested.count(), 1);
    QCOMPARE(requested.last().at(0).value<CVListViewItem *>(), m_beta);
    QCOMPARE(requested.last().at(2).toInt(), 1);
    QCOMPARE(m_view->contextColumn(), 1);

    menuAt(QPoint(20, m_view->viewport()->height() - 5), QContextMenuEvent::Mouse);
    QCOMPARE(requested.count(), 2);
    QVERIFY(requested.last().at(0).value<CVListViewItem *>() == nullptr);
    QCOMPARE(requested.last().at(2).toInt(), -1);

    menuAt(QPoint(5, 5), QContextMenuEvent::Keyboard);
    QCOMPARE(requested.count(), 3);
    QCOMPARE(requested.last().at(0).value<CVListViewItem *>(), m_beta);
    QCOMPARE(requested.last().at(2).toInt(), -1);

    // Without a receiver the event goes on to the parent.
    CVListView plain;
    plain.addColumn(QStringLiteral("Name"), 100);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5));
    QApplication::sendEvent(plain.viewport(), &event);
    QVERIFY(!event.isAccepted());
}

void TstCVListView::expanderPressToggles()
{
    QSignalSpy doubleClicked(m_view, SIGNAL(doubleClicked(CVListViewItem*)));
    doubleClickAt(m_view->viewport(), expanderPoint(m_alpha));
    // The press of the double click toggled once; the double click itself is ignored.
    QVERIFY(m_alpha->isOpen());
    QCOMPARE(doubleClicked.count(), 0);
    QVERIFY(m_view->currentItem() == nullptr);
    settle();
    clickAt(m_view->viewport(), expanderPoint(m_alpha));
    QVERIFY(!m_alpha->isOpen());
}

void TstCVListView::doubleClick()
{
    QSignalSpy doubleClicked(m_view, SIGNAL(doubleClicked(CVListViewItem*)));
    doubleClickAt(m_view->viewport(), textPoint(m_gamma));
    QVERIFY(m_gamma->isOpen());
    QCOMPARE(doubleClicked.count(), 0);
    doubleClickAt(m_view->viewport(), textPoint(m_beta));
    QCOMPARE(doubleClicked.count(), 1);
    QCOMPARE(doubleClicked.first().first().value<CVListViewItem *>(), m_beta);

    m_view->setDoubleClickOpens(false);
    doubleClickAt(m_view->viewport(), textPoint(m_alpha));
    QVERIFY(!m_alpha->isOpen());
    QCOMPARE(doubleClicked.count(), 2);
}

void TstCVListView::clickAndWaitRename()
{
    m_beta->setRenameEnabled(0, true);
    clickAt(m_view->viewport(), textPoint(m_beta));
    settle();
    // A second click on the text of the current item starts the rename after a pause.
    clickAt(m_view->viewport(), textPoint(m_beta));
    QVERIFY(!m_beta->isRenaming());
    QTRY_VERIFY(m_beta->isRenaming());
    QLineEdit *editor = m_view->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    // A press elsewhere in the view ends it unaccepted.
    QSignalSpy canceled(m_view, SIGNAL(renameCanceled(CVListViewItem*)));
    pressAt(m_view->viewport(), textPoint(m_beta));
    QVERIFY(!m_beta->isRenaming());
    QCOMPARE(canceled.count(), 1);
    releaseAt(m_view->viewport(), textPoint(m_beta));

    const int wait = QApplication::doubleClickInterval() + 200;
    clickAt(m_view->viewport(), textPoint(m_beta), Qt::LeftButton, Qt::ShiftModifier);
    QTest::qWait(wait);
    QVERIFY(!m_beta->isRenaming());

    doubleClickAt(m_view->viewport(), textPoint(m_beta));
    QTest::qWait(wait);
    QVERIFY(!m_beta->isRenaming());
}

void TstCVListView::renameEditorSurvivesPopup()
{
    m_beta->setRenameEnabled(0, true);
    m_view->setCurrentItem(m_beta);
    m_view->startRename();
    QLineEdit *editor = m_view->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(editor, &popup);
    QVERIFY(m_beta->isRenaming());
    QFocusEvent away(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(editor, &away);
    QVERIFY(!m_beta->isRenaming());
}

void TstCVListView::typeAhead()
{
    QTest::keyClick(m_view, Qt::Key_G);
    CVSearchBar *bar = m_view->searchBar();
    QVERIFY(bar);
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->text(), QStringLiteral("g"));
    QTRY_VERIFY(bar->findChild<QLineEdit *>()->hasFocus());

    m_view->setFocus();
    QKeyEvent shifted(QEvent::KeyPress, Qt::Key_R, Qt::ShiftModifier, QStringLiteral("R"));
    QApplication::sendEvent(m_view, &shifted);
    QCOMPARE(bar->text(), QStringLiteral("gR"));
    QTRY_VERIFY(bar->findChild<QLineEdit *>()->hasFocus());

    m_view->setFocus();
    QTest::keyClick(m_view, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(bar->text(), QStringLiteral("gR"));

    // The search itself follows after the pause.
    QTRY_COMPARE(m_view->currentItem(), item(QStringLiteral("grape")));
    QVERIFY(m_gamma->isOpen());

    bar->hide();
    QTRY_VERIFY(m_view->hasFocus());
    QTest::keyClick(m_view, Qt::Key_B);
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->text(), QStringLiteral("b"));
}

void TstCVListView::search_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");

    const QString next = QStringLiteral("next");
    const QString previous = QStringLiteral("previous");
    QTest::newRow("forward, then wrap")
        << QStringList({QStringLiteral("ap"), next, next, next})
        << QStringList({QStringLiteral("apple"), QStringLiteral("grape"),
                        QStringLiteral("green grape"), QStringLiteral("apple")});
    QTest::newRow("back wraps to the end")
        << QStringList({QStringLiteral("ap"), previous, previous, previous})
        << QStringList({QStringLiteral("apple"), QStringLiteral("green grape"),
                        QStringLiteral("grape"), QStringLiteral("apple")});
    QTest::newRow("forward then back")
        << QStringList({QStringLiteral("ap"), next, previous})
        << QStringList({QStringLiteral("apple"), QStringLiteral("grape"),
                        QStringLiteral("apple")});
    QTest::newRow("case ignored, inside collapsed folders")
        << QStringList({QStringLiteral("GREEN")})
        << QStringList({QStringLiteral("green grape")});
    QTest::newRow("other columns count")
        << QStringList({QStringLiteral("kb")}) << QStringList({QStringLiteral("beta")});
    QTest::newRow("exactly one match is found again")
        << QStringList({QStringLiteral("beta"), QStringLiteral("next"),
                        QStringLiteral("previous")})
        << QStringList({QStringLiteral("beta"), QStringLiteral("beta"),
                        QStringLiteral("beta")});
    QTest::newRow("no match keeps the current item")
        << QStringList({QStringLiteral("ap"), QStringLiteral("zz")})
        << QStringList({QStringLiteral("apple"), QStringLiteral("-")});
    QTest::newRow("empty text matches the first item")
        << QStringList({QString()}) << QStringList({QStringLiteral("alpha")});
    QTest::newRow("new text starts forward from the top")
        << QStringList({QStringLiteral("grape"), QStringLiteral("a")})
        << QStringList({QStringLiteral("grape"), QStringLiteral("alpha")});
}

void TstCVListView::search()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);

    CVListViewItem *current = nullptr;
    for (int i = 0; i < steps.size(); ++i) {
        const QString &step = steps.at(i);
        if (step == QLatin1String("next"))
            m_view->nextSearchResult();
        else if (step == QLatin1String("previous"))
            m_view->previousSearchResult();
        else
            m_view->search(step);
        if (expected.at(i) == QLatin1String("-")) {
            QCOMPARE(m_view->currentItem(), current);
            continue;
        }
        current = m_view->currentItem();
        QVERIFY2(current, qPrintable(step));
        QCOMPARE(current->text(0), expected.at(i));
        QVERIFY(current->isShown());
    }
}

void TstCVListView::searchBarShowsNotFound()
{
    m_view->showSearchBar();
    CVSearchBar *bar = m_view->searchBar();
    QStackedLayout *pages = bar->findChild<QStackedLayout *>();
    m_view->search(QStringLiteral("nothing like it"));
    QCOMPARE(pages->currentIndex(), 1);
    m_view->search(QStringLiteral("beta"));
    QCOMPARE(pages->currentIndex(), 0);
    // The one match is found again, not reported missing.
    m_view->nextSearchResult();
    QCOMPARE(pages->currentIndex(), 0);
    QCOMPARE(m_view->currentItem(), m_beta);

    // Return in the bar is the view's Return on its current item.
    QSignalSpy returned(m_view, SIGNAL(returnPressed(CVListViewItem*)));
    QTest::keyClick(bar->findChild<QLineEdit *>(), Qt::Key_Return);
    QCOMPARE(returned.count(), 1);
}

void TstCVListView::dragStartsFromCurrentItem()
{
    clickAt(m_view->viewport(), textPoint(m_beta));
    QCOMPARE(m_view->currentItem(), m_beta);
    const QPoint start = textPoint(m_beta);
    pressAt(m_view->viewport(), start);
    dragTo(m_view->viewport(), start + QPoint(2, 0));
    QCOMPARE(m_beta->mimeRequests, 0);
    dragTo(m_view->viewport(), start + QPoint(QApplication::startDragDistance() + 5, 0));
    releaseAt(m_view->viewport(), start);
    QCOMPARE(m_beta->mimeRequests, 1);
    QCOMPARE(m_beta->finishedActions.size(), 1);

    // Items that may not be dragged start nothing.
    m_beta->setDragEnabled(false);
    pressAt(m_view->viewport(), start);
    dragTo(m_view->viewport(), start + QPoint(QApplication::startDragDistance() + 5, 0));
    releaseAt(m_view->viewport(), start);
    QCOMPARE(m_beta->mimeRequests, 1);
}

void TstCVListView::dropMovesWithinTheTree()
{
    CVListViewItem *apple = item(QStringLiteral("apple"));
    CVListViewItem *grape = item(QStringLiteral("grape"));
    apple->setChecked(true);
    QCOMPARE(m_alpha->checkedDescendantCount(), 1);
    std::unique_ptr<QMimeData> data(static_cast<DragItem *>(apple)->mimeData());

    const QPoint onGamma = textPoint(m_gamma);
    sendDrag(QEvent::DragMove, onGamma, data.get());
    QVERIFY(m_gamma->isSelected());
    sendDrag(QEvent::Drop, onGamma, data.get());
    QVERIFY(!m_gamma->isSelected());
    QCOMPARE(apple->parent(), m_gamma);
    QCOMPARE(m_gamma->childCount(), 2);
    QCOMPARE(m_alpha->childCount(), 1);
    QCOMPARE(m_alpha->checkedDescendantCount(), 0);
    QCOMPARE(m_gamma->checkedDescendantCount(), 1);

    // Deeper into grape: gamma stays an ancestor and keeps its count.
    m_gamma->setOpen(true);
    settle();
    const QPoint onGrape = textPoint(grape);
    sendDrag(QEvent::DragMove, onGrape, data.get());
    sendDrag(QEvent::Drop, onGrape, data.get());
    QCOMPARE(apple->parent(), grape);
    QCOMPARE(apple->depth(), 2);
    QCOMPARE(grape->checkedDescendantCount(), 1);
    QCOMPARE(m_gamma->checkedDescendantCount(), 1);

    // A leaf takes no drop.
    settle();
    QDragEnterEvent enter(textPoint(m_beta), Qt::MoveAction, data.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(m_view->viewport(), &enter);
    QDragMoveEvent refused(textPoint(m_beta), Qt::MoveAction, data.get(), Qt::LeftButton,
                           Qt::NoModifier);
    QApplication::sendEvent(m_view->viewport(), &refused);
    QVERIFY(!refused.isAccepted());
    sendDrag(QEvent::DragLeave, QPoint(), data.get());
}

void TstCVListView::dropOnEmptyArea_data()
{
    QTest::addColumn<bool>("listed");

    QTest::newRow("format in dropFormats") << true;
    QTest::newRow("format not listed") << false;
}

void TstCVListView::dropOnEmptyArea()
{
    QFETCH(bool, listed);

    if (listed)
        m_view->setDropFormats(QStringList({QLatin1String(itemFormat)}));
    QSignalSpy dropped(m_view, SIGNAL(dropped(QDropEvent*,CVListViewItem*)));
    std::unique_ptr<QMimeData> data(m_beta->mimeData());
    const QPoint empty(20, m_view->viewport()->height() - 20);
    sendDrag(QEvent::DragEnter, empty, data.get());
    QDragMoveEvent move(empty, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view->viewport(), &move);
    QCOMPARE(move.isAccepted(), listed);
    if (listed) {
        sendDrag(QEvent::Drop, empty, data.get());
        QCOMPARE(dropped.count(), 1);
        QVERIFY(dropped.first().at(1).value<CVListViewItem *>() == nullptr);
    }
}

void TstCVListView::dragHoverOpensFolder()
{
    std::unique_ptr<QMimeData> data(m_beta->mimeData());
    sendDrag(QEvent::DragMove, textPoint(m_gamma), data.get());
    QVERIFY(!m_gamma->isOpen());
    QTRY_VERIFY(m_gamma->isOpen());
    sendDrag(QEvent::DragLeave, QPoint(), data.get());
    QVERIFY(!m_gamma->isSelected());
}

void TstCVListView::dragAutoScroll()
{
    addRows(12);
    m_view->setDropFormats(QStringList({QLatin1String(itemFormat)}));
    settle();
    QScrollBar *scrollBar = m_view->verticalScrollBar();
    QVERIFY(scrollBar->maximum() > 0);
    scrollBar->setValue(qMin(30, scrollBar->maximum()));
    std::unique_ptr<QMimeData> data(m_beta->mimeData());
    sendDrag(QEvent::DragMove, QPoint(20, 2), data.get());
    QTRY_COMPARE(scrollBar->value(), 0);
    sendDrag(QEvent::DragMove, QPoint(20, m_view->viewport()->height() - 2), data.get());
    QTRY_COMPARE(scrollBar->value(), scrollBar->maximum());
    sendDrag(QEvent::DragMove, QPoint(20, m_view->viewport()->height() / 2), data.get());
    const int value = scrollBar->value();
    QTest::qWait(50);
    QCOMPARE(scrollBar->value(), value);
    sendDrag(QEvent::DragLeave, QPoint(), data.get());
}

void TstCVListView::dropBetweenRows()
{
    m_view->setDropBetweenItems(true);
    m_view->setDropFormats(QStringList({QLatin1String(itemFormat)}));
    QSignalSpy dropped(m_view, SIGNAL(dropped(QDropEvent*,CVListViewItem*)));
    std::unique_ptr<QMimeData> data(m_alpha->mimeData());
    const int rowHeight = m_view->rowHeight();
    auto rowPoint = [&](CVListViewItem *target, int offset) {
        return m_view->contentsToViewport(QPoint(30, target->itemRect().top() + offset));
    };

    sendDrag(QEvent::DragMove, rowPoint(m_beta, 2), data.get());
    m_view->viewport()->repaint();
    sendDrag(QEvent::Drop, rowPoint(m_beta, 2), data.get());
    QCOMPARE(dropped.count(), 1);
    QCOMPARE(dropped.last().at(1).value<CVListViewItem *>(), m_beta);

    // The lower edge of a row inserts before the row below it.
    sendDrag(QEvent::DragMove, rowPoint(m_alpha, rowHeight - 2), data.get());
    sendDrag(QEvent::Drop, rowPoint(m_alpha, rowHeight - 2), data.get());
    QCOMPARE(dropped.count(), 2);
    QCOMPARE(dropped.last().at(1).value<CVListViewItem *>(), m_beta);

    // The middle of a folder's row is a drop onto the folder.
    sendDrag(QEvent::DragMove, rowPoint(m_gamma, rowHeight / 2), data.get());
    sendDrag(QEvent::Drop, rowPoint(m_gamma, rowHeight / 2), data.get());
    QCOMPARE(dropped.count(), 2);
    QCOMPARE(m_alpha->parent(), m_gamma);
}

void TstCVListView::insertItemDeletedDuringDrag()
{
    m_view->setDropBetweenItems(true);
    m_view->setDropFormats(QStringList({QLatin1String(itemFormat)}));
    QSignalSpy dropped(m_view, SIGNAL(dropped(QDropEvent*,CVListViewItem*)));
    std::unique_ptr<QMimeData> data(m_alpha->mimeData());
    const QPoint upperEdge = m_view->contentsToViewport(QPoint(30, m_beta->itemRect().top() + 1));

    sendDrag(QEvent::DragMove, upperEdge, data.get());
    delete m_beta;
    m_beta = nullptr;
    m_view->viewport()->repaint();
    sendDrag(QEvent::DragLeave, QPoint(), data.get());

    sendDrag(QEvent::DragMove, m_view->contentsToViewport(
                                   QPoint(30, m_gamma->itemRect().top() + 1)), data.get());
    delete m_gamma;
    m_gamma = nullptr;
    sendDrag(QEvent::Drop, QPoint(30, m_view->viewport()->height() - 10), data.get());
    QCOMPARE(dropped.count(), 1);
    QVERIFY(dropped.first().at(1).value<CVListViewItem *>() == nullptr);
}

QTEST_MAIN(TstCVListView)
#include "tst_cvlistview.moc"
