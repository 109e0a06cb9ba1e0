#include "fetchruntest.h"
#include "progressdelegate.h"
#include "progresswidget.h"
#include "tasktreemodel.h"

#include <QHeaderView>
#include <QProgressBar>
#include <QTreeView>
#include <QtTest>

using CVReportView::ProgressDelegate;
using CVReportView::ProgressWidget;
using CVReportView::TaskTreeModel;

class tst_ProgressWidget : public QObject
{
    Q_OBJECT

private slots:
    void showsModelInTree();
    void overallBarFollowsModel();
    void overallBarNamesARunThatDidNotFinish_data();
    void overallBarNamesARunThatDidNotFinish();
};

void tst_ProgressWidget::showsModelInTree()
{
    TaskTreeModel model;
    ProgressWidget widget(&model);
    auto *tree = widget.findChild<QTreeView *>(QStringLiteral("m_tasktreeview"));
    auto *bar = widget.findChild<QProgressBar *>(QStringLiteral("m_totalprogressbar"));
    QVERIFY(tree);
    QVERIFY(bar);
    QCOMPARE(tree->model(), &model);
    QVERIFY(qobject_cast<ProgressDelegate *>(tree->itemDelegate()));
    QCOMPARE(tree->focusPolicy(), Qt::NoFocus);
    QCOMPARE(tree->selectionMode(), QAbstractItemView::NoSelection);
    QCOMPARE(tree->header()->sectionSize(0), 200);
    QCOMPARE(tree->header()->sectionSize(2), 100);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(widget.size(), QSize(400, 300));
    QVERIFY(QMetaType::type("CV::ProgressStatus") != QMetaType::UnknownType);
}

void tst_ProgressWidget::overallBarFollowsModel()
{
    TaskTreeModel model;
    ProgressWidget widget(&model);
    auto *bar = widget.findChild<QProgressBar *>(QStringLiteral("m_totalprogressbar"));
    const QPersistentModelIndex first = model.addTask(QStringLiteral("Load files"));
    model.addTask(QStringLiteral("Load sources"));
    model.setData(first.sibling(first.row(), CV::TaskFieldProgress),
                  QVariant::fromValue(FetchRunTest::progress(0, 100, 100)));
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(bar->value(), 50);
}

void tst_ProgressWidget::overallBarNamesARunThatDidNotFinish_data()
{
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("text");
    QTest::newRow("running or finished") << QString() << "50%";
    QTest::newRow("canceled") << "Canceled" << "Canceled";
    QTest::newRow("failed") << "Failed" << "Failed";
}

// The bar stays where the run stopped and says how it ended; the next run shows its percent.
void tst_ProgressWidget::overallBarNamesARunThatDidNotFinish()
{
    QFETCH(QString, outcome);
    QFETCH(QString, text);
    TaskTreeModel model;
    ProgressWidget widget(&model);
    auto *bar = widget.findChild<QProgressBar *>(QStringLiteral("m_totalprogressbar"));
    const QPersistentModelIndex first = model.addTask(QStringLiteral("Load sources"));
    model.addTask(QStringLiteral("Process book"));
    model.setData(first.sibling(first.row(), CV::TaskFieldProgress),
                  QVariant::fromValue(FetchRunTest::progress(0, 100, 100)));
    model.setRunOutcome(outcome);
    QCOMPARE(model.runOutcome(), outcome);
    QCOMPARE(bar->value(), 50);
    QCOMPARE(bar->text(), text);
    model.setRunOutcome(QString());
    QCOMPARE(bar->text(), QString("50%"));
}

QTEST_MAIN(tst_ProgressWidget)
#include "tst_progresswidget.moc"
