#include "buttonselector.h"
#include "buttonselectorbutton.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QtTest>

using namespace CVReportView;

// The view selector: the first button becomes current by itself, clicks and setCurrentIndex
// move the one checked button, and the label sits at the left of each button.
class TstButtonSelector : public QObject
{
    Q_OBJECT

private slots:
    void firstButtonBecomesCurrent();
    void layoutTwoToARow_data();
    void layoutTwoToARow();
    void clickMovesSelection();
    void setCurrentIndex_data();
    void setCurrentIndex();
    void labelAtLeftEdge_data();
    void labelAtLeftEdge();
};

namespace {
void fill(ButtonSelector &selector, int count)
{
    for (int i = 0; i < count; ++i)
        selector.addButton(QIcon(), QStringLiteral("View %1").arg(i));
}

QList<bool> checkedStates(const ButtonSelector &selector)
{
    QList<bool> states;
    for (int i = 0; i < selector.count(); ++i)
        states << selector.button(i)->isChecked();
    return states;
}
} // namespace

void TstButtonSelector::firstButtonBecomesCurrent()
{
    ButtonSelector selector;
    QCOMPARE(selector.currentIndex(), -1);
    QSignalSpy spy(&selector, &ButtonSelector::currentIndexChanged);
    QCOMPARE(selector.addButton(QIcon(), "Templates"), 0);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 0);
    QCOMPARE(selector.currentIndex(), 0);
    QCOMPARE(selector.addButton(QIcon(), "Editor"), 1);
    QCOMPARE(selector.addButton(QIcon(), "Execution"), 2);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(checkedStates(selector), (QList<bool>{ true, false, false }));
    QVERIFY(selector.button(0)->isCheckable());
    QCOMPARE(selector.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
}

void TstButtonSelector::layoutTwoToARow_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("one button") << 1;
    QTest::newRow("four buttons") << 4;
    QTest::newRow("five buttons") << 5;
}

void TstButtonSelector::layoutTwoToARow()
{
    QFETCH(int, count);
    ButtonSelector selector;
    fill(selector, count);
    auto *grid = qobject_cast<QGridLayout *>(selector.layout());
    QVERIFY(grid);
    for (int i = 0; i < count; ++i) {
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(selector.button(i)), &row, &column, &rowSpan,
                              &columnSpan);
        QCOMPARE(row, i / 2);
        QCOMPARE(column, i % 2);
    }
}

void TstButtonSelector::clickMovesSelection()
{
    ButtonSelector selector;
    fill(selector, 3);
    selector.show();
    QSignalSpy spy(&selector, &ButtonSelector::currentIndexChanged);
    QTest::mouseClick(selector.button(2), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 2);
    QCOMPARE(checkedStates(selector), (QList<bool>{ false, false, true }));
    // The checked button clicked again stays checked and reports nothing.
    QTest::mouseClick(selector.button(2), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(checkedStates(selector), (QList<bool>{ false, false, true }));
}

void TstButtonSelector::setCurrentIndex_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("emitted");
    QTest::newRow("-1") << -1 << 0 << 0;
    QTest::newRow("count") << 3 << 0 << 0;
    QTest::newRow("current one") << 0 << 0 << 0;
    QTest::newRow("last") << 2 << 2 << 1;
}

void TstButtonSelector::setCurrentIndex()
{
    QFETCH(int, index);
    QFETCH(int, current);
    QFETCH(int, emitted);
    ButtonSelector selector;
    fill(selector, 3);
    QSignalSpy spy(&selector, &ButtonSelector::currentIndexChanged);
    selector.setCurrentIndex(index);
    QCOMPARE(selector.currentIndex(), current);
    QCOMPARE(spy.count(), emitted);
    QList<bool> expected{ false, false, false };
    expected[current] = true;
    QCOMPARE(checkedStates(selector), expected);
}

void TstButtonSelector::labelAtLeftEdge_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("narrow") << 120;
    QTest::newRow("wide") << 600;
}

void TstButtonSelector::labelAtLeftEdge()
{
    QFETCH(int, width);
    ButtonSelectorButton button(QIcon(), QStringLiteral("Database"));
    button.resize(width, 40);
    QStyleOptionButton option;
    option.initFrom(&button);
    const QRect contents =
        button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
    const int side = button.style()->pixelMetric(QStyle::PM_ButtonIconSize, &option, &button);
    const QRect label = button.labelRect();
    QCOMPARE(label.left(), contents.left());
    QCOMPARE(label.width(), side + QFontMetrics(button.font()).horizontalAdvance("Database") + 4);
    // Painting goes through the style without complaint at any width.
    QVERIFY(!button.grab().isNull());
}

QTEST_MAIN(TstButtonSelector)
#include "tst_buttonselector.moc"
