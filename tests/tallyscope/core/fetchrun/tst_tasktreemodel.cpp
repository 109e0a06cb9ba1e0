#include "fetchruntest.h"
#include "taskitem.h"
#include "tasktreemodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using CV::ProgressStatus;
using FetchRunTest::progress;
using CVReportView::TaskItem;
using CVReportView::TaskTreeModel;

namespace {

ProgressStatus progressOf(const QPersistentModelIndex &task)
{
    return task.sibling(task.row(), CV::TaskFieldProgress).data().value<ProgressStatus>();
}

bool setField(TaskTreeModel &model, const QPersistentModelIndex &task, CV::TaskField field,
              const QVariant &value)
{
    return model.setData(task.sibling(task.row(), field), value, Qt::EditRole);
}

// The overall signals in the order they came, as "minimum 0", "value 50", "maximum 100".
class OverallRecorder
{
public:
    explicit OverallRecorder(TaskTreeModel &model)
    {
        QObject::connect(&model, &TaskTreeModel::progressMinimum,
                         [this](int v) { events << QStringLiteral("minimum %1").arg(v); });
        QObject::connect(&model, &TaskTreeModel::progressValue,
                         [this](int v) { events << QStringLiteral("value %1").arg(v); });
        QObject::connect(&model, &TaskTreeModel::progressMaximum,
                         [this](int v) { events << QStringLiteral("maximum %1").arg(v); });
    }
    QStringList events;
};

} // namespace

Q_DECLARE_METATYPE(QList<ProgressStatus>)

class tst_TaskTreeModel : public QObject
{
    Q_OBJECT

private slots:
    void structureUnderModelTester();
    void newTaskDefaults();
    void statusTexts();
    void headers();
    void parentProgressIsMeanOfChildren_data();
    void parentProgressIsMeanOfChildren();
    void progressReachesTopThroughEveryLevel();
    void negativeProgressPartsKeepStoredParts();
    void rowsAreSummedUpwards();
    void fieldTypes_data();
    void fieldTypes();
    void bytesColumnHoldsNothing();
    void invalidIndexIsRefusedWithWarning();
    void unknownColumnOfItemWarns();
    void parentOfAnyColumnIsFirstColumn();
    void insertOutsideRowsIsRefusedUnannounced_data();
    void insertOutsideRowsIsRefusedUnannounced();
    void clearRemovesEveryTask();
    void clearOnEmptyModelDoesNothing();
};

void tst_TaskTreeModel::structureUnderModelTester()
{
    TaskTreeModel model;
    QAbstractItemModelTester tester(&model,
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QPersistentModelIndex files = model.addTask(QStringLiteral("Load files"));
    const QPersistentModelIndex sources = model.addTask(QStringLiteral("Load sources"));
    const QPersistentModelIndex source = model.addTask(QStringLiteral("Load source a"), sources);
    const QPersistentModelIndex sub = model.addTask(QStringLiteral("Fetch"), source);
    model.addTask(QStringLiteral("Load file x"), files);
    QVERIFY(setField(model, sub, CV::TaskFieldProgress, QVariant::fromValue(progress(0, 5, 10))));
    QVERIFY(setField(model, sub, CV::TaskFieldRows, 12));
    QVERIFY(setField(model, source, CV::TaskFieldStatus, model.startedText));
    QVERIFY(model.removeRows(0, 1, source));
    QVERIFY(!sub.isValid());
    model.addTask(QStringLiteral("Process book"));
    model.clear();
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!files.isValid());
}

void tst_TaskTreeModel::newTaskDefaults()
{
    TaskTreeModel model;
    const QPersistentModelIndex task = model.addTask(QStringLiteral("Load sources"));
    QVERIFY(task.isValid());
    QCOMPARE(task.column(), 0);
    QCOMPARE(task.data().toString(), QStringLiteral("Load sources"));
    QCOMPARE(progressOf(task), progress(0, 0, 100));
    QCOMPARE(task.sibling(task.row(), CV::TaskFieldStatus).data().toString(), QString());
    QCOMPARE(task.sibling(task.row(), CV::TaskFieldTime).data(), QVariant(0));
    QCOMPARE(task.sibling(task.row(), CV::TaskFieldRate).data(), QVariant(0));
    QCOMPARE(task.sibling(task.row(), CV::TaskFieldRows).data(), QVariant(0));
    QCOMPARE(model.flags(task), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
    QCOMPARE(model.columnCount(), 7);
}

void tst_TaskTreeModel::statusTexts()
{
    TaskTreeModel model;
    QCOMPARE(model.notStartedText, QStringLiteral("Not Started"));
    QCOMPARE(model.startedText, QStringLiteral("Started"));
    QCOMPARE(model.doneText, QStringLiteral("Done"));
    QCOMPARE(model.failedText, QStringLiteral("Failed"));
    QCOMPARE(model.canceledText, QStringLiteral("Canceled"));
    QCOMPARE(model.skippedText, QStringLiteral("Skipped"));
    QCOMPARE(model.awaitingServerText, QStringLiteral("Awaiting server response"));
}

void tst_TaskTreeModel::headers()
{
    TaskTreeModel model;
    const QStringList expected = { "Task", "Progress", "Status", "Time", "Rate", "Rows" };
    for (int section = 0; section < expected.size(); ++section)
        QCOMPARE(model.headerData(section, Qt::Horizontal).toString(), expected.at(section));
    QVERIFY(!model.headerData(CV::TaskFieldBytes, Qt::Horizontal).isValid());
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
    QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
}

void tst_TaskTreeModel::parentProgressIsMeanOfChildren_data()
{
    QTest::addColumn<QList<ProgressStatus>>("children");
    QTest::addColumn<int>("parentValue");

    QTest::newRow("one done, one new") << QList<ProgressStatus>{ progress(0, 100, 100),
                                                                 progress(0, 0, 100) }
                                       << 50;
    QTest::newRow("three at a third") << QList<ProgressStatus>{ progress(0, 1, 3),
                                                                progress(0, 1, 3),
                                                                progress(0, 1, 3) }
                                      << 33;
    // The minimum is not subtracted from the value: 20 / (30 - 10).
    QTest::newRow("10, 20, 30 counts whole") << QList<ProgressStatus>{ progress(10, 20, 30) }
                                             << 100;
    // Maximum equal to minimum divides by 1.
    QTest::newRow("5, 7, 5 counts seven") << QList<ProgressStatus>{ progress(5, 7, 5) } << 700;
    QTest::newRow("quarter and done") << QList<ProgressStatus>{ progress(0, 1, 4),
                                                                progress(0, 1, 1) }
                                      << 62;
    QTest::newRow("largest value over an empty span")
        << QList<ProgressStatus>{ progress(0, std::numeric_limits<int>::max(), 0) }
        << std::numeric_limits<int>::max();
}

void tst_TaskTreeModel::parentProgressIsMeanOfChildren()
{
    QFETCH(QList<ProgressStatus>, children);
    QFETCH(int, parentValue);

    TaskTreeModel model;
    const QPersistentModelIndex parent = model.addTask(QStringLiteral("parent"));
    QList<QPersistentModelIndex> rows;
    for (int i = 0; i < children.size(); ++i)
        rows << model.addTask(QStringLiteral("child %1").arg(i), parent);

    OverallRecorder overall(model);
    for (int i = 0; i < children.size(); ++i)
        QVERIFY(setField(model, rows.at(i), CV::TaskFieldProgress,
                         QVariant::fromValue(children.at(i))));

    QCOMPARE(progressOf(parent), progress(0, parentValue, 100));
    // One top-level task: the overall value is its own percentage, announced last.
    QCOMPARE(overall.events.mid(overall.events.size() - 3),
             QStringList({ "minimum 0", QStringLiteral("value %1").arg(parentValue),
                           "maximum 100" }));
}

void tst_TaskTreeModel::progressReachesTopThroughEveryLevel()
{
    TaskTreeModel model;
    const QPersistentModelIndex files = model.addTask(QStringLiteral("Load files"));
    const QPersistentModelIndex sources = model.addTask(QStringLiteral("Load sources"));
    const QPersistentModelIndex source = model.addTask(QStringLiteral("source"), sources);
    const QPersistentModelIndex first = model.addTask(QStringLiteral("first"), source);
    const QPersistentModelIndex second = model.addTask(QStringLiteral("second"), source);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    OverallRecorder overall(model);

    QVERIFY(setField(model, first, CV::TaskFieldProgress,
                     QVariant::fromValue(progress(0, 100, 100))));

    QCOMPARE(progressOf(source), progress(0, 50, 100));
    QCOMPARE(progressOf(sources), progress(0, 50, 100));
    QCOMPARE(progressOf(files), progress(0, 0, 100));
    // Mean over the two top-level tasks: (0.5 + 0) / 2.
    QCOMPARE(overall.events, QStringList({ "minimum 0", "value 25", "maximum 100" }));
    // Every level that changed is announced, the deepest last.
    QCOMPARE(changed.count(), 3);
    QCOMPARE(changed.last().at(0).toModelIndex(), QModelIndex(first.sibling(first.row(), 1)));

    QVERIFY(setField(model, second, CV::TaskFieldProgress,
                     QVariant::fromValue(progress(0, 1, 1))));
    QCOMPARE(progressOf(sources), progress(0, 100, 100));
    QCOMPARE(overall.events.mid(3), QStringList({ "minimum 0", "value 50", "maximum 100" }));
}

void tst_TaskTreeModel::negativeProgressPartsKeepStoredParts()
{
    TaskTreeModel model;
    const QPersistentModelIndex task = model.addTask(QStringLiteral("task"));
    QVERIFY(setField(model, task, CV::TaskFieldProgress, QVariant::fromValue(progress(2, 3, 40))));
    QVERIFY(setField(model, task, CV::TaskFieldProgress,
                     QVariant::fromValue(progress(-1, 50, -1))));
    QCOMPARE(progressOf(task), progress(2, 50, 40));
}

void tst_TaskTreeModel::rowsAreSummedUpwards()
{
    TaskTreeModel model;
    const QPersistentModelIndex sources = model.addTask(QStringLiteral("Load sources"));
    const QPersistentModelIndex source = model.addTask(QStringLiteral("source"), sources);
    const QPersistentModelIndex first = model.addTask(QStringLiteral("first"), source);
    const QPersistentModelIndex second = model.addTask(QStringLiteral("second"), source);
    const QPersistentModelIndex other = model.addTask(QStringLiteral("other"), sources);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    QVERIFY(setField(model, first, CV::TaskFieldRows, 1000));
    QVERIFY(setField(model, second, CV::TaskFieldRows, QVariant(qlonglong(1000))));
    QVERIFY(setField(model, other, CV::TaskFieldRows, QStringLiteral("5")));

    const auto rowsOf = [](const QPersistentModelIndex &task) {
        return task.sibling(task.row(), CV::TaskFieldRows).data();
    };
    QCOMPARE(rowsOf(source), QVariant(2000));
    QCOMPARE(rowsOf(sources), QVariant(2005));
    bool sourceAnnounced = false;
    for (const QList<QVariant> &signal : changed)
        sourceAnnounced |= signal.at(0).toModelIndex() == source.sibling(source.row(), 5);
    QVERIFY(sourceAnnounced);

    // A value that is no number counts as 0.
    QVERIFY(setField(model, other, CV::TaskFieldRows, QStringLiteral("many")));
    QCOMPARE(rowsOf(other), QVariant(0));
    QCOMPARE(rowsOf(sources), QVariant(2000));

    // Sums beyond the int range stop at its end instead of wrapping around.
    QVERIFY(setField(model, first, CV::TaskFieldRows, std::numeric_limits<int>::max()));
    QCOMPARE(rowsOf(source), QVariant(std::numeric_limits<int>::max()));
}

void tst_TaskTreeModel::fieldTypes_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("title as string") << 0 << QVariant(QStringLiteral("t")) << true;
    QTest::newRow("title as int") << 0 << QVariant(3) << false;
    QTest::newRow("progress as status")
        << 1 << QVariant::fromValue(progress(0, 1, 2)) << true;
    QTest::newRow("progress as int") << 1 << QVariant(50) << false;
    QTest::newRow("status as string") << 2 << QVariant(QStringLiteral("Done")) << true;
    QTest::newRow("status as int") << 2 << QVariant(1) << false;
    QTest::newRow("time as int") << 3 << QVariant(12) << true;
    QTest::newRow("time as qlonglong") << 3 << QVariant(qlonglong(12)) << false;
    QTest::newRow("time as string") << 3 << QVariant(QStringLiteral("12")) << false;
    QTest::newRow("rate as int") << 4 << QVariant(800) << true;
    QTest::newRow("rate as double") << 4 << QVariant(800.0) << false;
    QTest::newRow("rows as int") << 5 << QVariant(7) << true;
    QTest::newRow("rows as qlonglong") << 5 << QVariant(qlonglong(7)) << true;
    QTest::newRow("bytes as int") << 6 << QVariant(7) << false;
}

void tst_TaskTreeModel::fieldTypes()
{
    QFETCH(int, field);
    QFETCH(QVariant, value);
    QFETCH(bool, accepted);

    TaskTreeModel model;
    const QPersistentModelIndex task = model.addTask(QStringLiteral("task"));
    const QModelIndex cell = task.sibling(task.row(), field);
    const QVariant before = cell.data();
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    QCOMPARE(model.setData(cell, value, Qt::EditRole), accepted);
    if (accepted) {
        QCOMPARE(changed.count(), 1);
        QCOMPARE(cell.data().toString(), value.toString());
    } else {
        QCOMPARE(changed.count(), 0);
        QCOMPARE(cell.data(), before);
    }
    // Only the edit role writes.
    QVERIFY(!model.setData(cell, value, Qt::DisplayRole));
}

void tst_TaskTreeModel::bytesColumnHoldsNothing()
{
    TaskTreeModel model;
    const QPersistentModelIndex task = model.addTask(QStringLiteral("task"));
    const QModelIndex bytes = task.sibling(task.row(), CV::TaskFieldBytes);
    QVERIFY(bytes.isValid());
    QVERIFY(!model.setData(bytes, 4096, Qt::EditRole));
    QVERIFY(!bytes.data().isValid());
}

void tst_TaskTreeModel::invalidIndexIsRefusedWithWarning()
{
    TaskTreeModel model;
    QTest::ignoreMessage(QtWarningMsg,
                         "Warning: Invalid index supplied to TaskTreeModel::setData (), "
                         "ignoring.");
    QVERIFY(!model.setData(QModelIndex(), 5, Qt::EditRole));
}

void tst_TaskTreeModel::unknownColumnOfItemWarns()
{
    TaskItem item;
    QTest::ignoreMessage(QtWarningMsg,
                         "Warning: TaskItem::data ( column = 7 ), unknown column index.");
    QVERIFY(!item.data(7).isValid());
    QVERIFY(!item.setData(7, 1));
    QCOMPARE(item.row(), 0);
    QVERIFY(!item.child(0));
    QVERIFY(!item.child(-1));
    QVERIFY(!item.insertChildren(1, 1));
    QVERIFY(item.insertChildren(0, 0));
    QVERIFY(item.insertChildren(0, 2));
    QCOMPARE(item.child(1)->row(), 1);
    QVERIFY(!item.removeChildren(1, 2));
    QVERIFY(item.removeChildren(0, 2));
    QCOMPARE(item.childCount(), 0);
}

void tst_TaskTreeModel::parentOfAnyColumnIsFirstColumn()
{
    TaskTreeModel model;
    model.addTask(QStringLiteral("first"));
    const QPersistentModelIndex parent = model.addTask(QStringLiteral("second"));
    const QPersistentModelIndex child = model.addTask(QStringLiteral("child"), parent);
    const QModelIndex time = child.sibling(child.row(), CV::TaskFieldTime);
    QCOMPARE(model.parent(time), QModelIndex(parent));
    QCOMPARE(model.parent(time).row(), 1);
    QCOMPARE(model.parent(time).column(), 0);
    QVERIFY(!model.parent(parent).isValid());
    // Children hang below the first column only.
    QCOMPARE(model.rowCount(parent.sibling(parent.row(), CV::TaskFieldTime)), 0);
    QVERIFY(!model.index(0, 7, parent).isValid());
    // A parent given in another column still takes the task below its row.
    const QPersistentModelIndex viaStatus =
        model.addTask(QStringLiteral("child 2"), parent.sibling(parent.row(), 2));
    QCOMPARE(QModelIndex(viaStatus.parent()), QModelIndex(parent));
}

void tst_TaskTreeModel::insertOutsideRowsIsRefusedUnannounced_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("count");
    QTest::newRow("row -1") << -1 << 1;
    QTest::newRow("row past the end") << 2 << 1;
    QTest::newRow("count 0") << 0 << 0;
}

void tst_TaskTreeModel::insertOutsideRowsIsRefusedUnannounced()
{
    QFETCH(int, row);
    QFETCH(int, count);
    TaskTreeModel model;
    model.addTask(QStringLiteral("only"));
    QSignalSpy announced(&model, &QAbstractItemModel::rowsAboutToBeInserted);
    QVERIFY(!model.insertRows(row, count));
    QCOMPARE(announced.count(), 0);
    QCOMPARE(model.rowCount(), 1);
    QVERIFY(!model.removeRows(row, count == 0 ? 0 : 2));
}

void tst_TaskTreeModel::clearRemovesEveryTask()
{
    TaskTreeModel model;
    const QPersistentModelIndex a = model.addTask(QStringLiteral("a"));
    const QPersistentModelIndex b = model.addTask(QStringLiteral("b"), a);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.clear();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(removed.count(), 1);
    QVERIFY(!a.isValid());
    QVERIFY(!b.isValid());
}

void tst_TaskTreeModel::clearOnEmptyModelDoesNothing()
{
    TaskTreeModel model;
    QSignalSpy removing(&model, &QAbstractItemModel::rowsAboutToBeRemoved);
    model.clear();
    QCOMPARE(removing.count(), 0);
}

QTEST_GUILESS_MAIN(tst_TaskTreeModel)
#include "tst_tasktreemodel.moc"
