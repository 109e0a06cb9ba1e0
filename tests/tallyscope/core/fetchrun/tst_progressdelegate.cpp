#include "fetchruntest.h"
#include "progressdelegate.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QtTest>

using CV::ProgressStatus;
using CVReportView::ProgressDelegate;
using FetchRunTest::progress;

namespace {

const QRect cell(0, 0, 160, 22);

QImage blank()
{
    QImage image(cell.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

QStyleOptionViewItem itemOption()
{
    QStyleOptionViewItem option;
    option.rect = cell;
    option.palette = QApplication::palette();
    option.state = QStyle::State_Enabled;
    return option;
}

// What a delegate paints for a cell of the given column holding value.
QImage painting(const QAbstractItemDelegate &delegate, int column, const QVariant &value)
{
    QStandardItemModel model(1, 7);
    model.setData(model.index(0, column), value);
    QImage image = blank();
    QPainter painter(&image);
    delegate.paint(&painter, itemOption(), model.index(0, column));
    return image;
}

QImage delegatePainting(int column, const QVariant &value)
{
    return painting(ProgressDelegate(), column, value);
}

QImage progressBar(int minimum, int value, int maximum, const QString &label)
{
    QStyleOptionProgressBar bar;
    bar.rect = cell;
    bar.minimum = minimum;
    bar.maximum = maximum;
    bar.progress = value;
    bar.text = label;
    bar.textAlignment = Qt::AlignCenter;
    bar.textVisible = !label.isEmpty();
    QImage image = blank();
    QPainter painter(&image);
    QApplication::style()->drawControl(QStyle::CE_ProgressBar, &bar, &painter);
    return image;
}

QImage text(const QString &shown)
{
    QImage image = blank();
    QPainter painter(&image);
    QApplication::style()->drawItemText(&painter, cell, 0, QApplication::palette(), true, shown);
    return image;
}


} // namespace

class tst_ProgressDelegate : public QObject
{
    Q_OBJECT

private slots:
    void formatDuration_data();
    void formatDuration();
    void progressCells_data();
    void progressCells();
    void textCells_data();
    void textCells();
    void plainCells_data();
    void plainCells();
};

void tst_ProgressDelegate::formatDuration_data()
{
    QTest::addColumn<int>("milliseconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("-1") << -1 << " ";
    QTest::newRow("0") << 0 << "0 ms";
    QTest::newRow("99") << 99 << "99 ms";
    QTest::newRow("100") << 100 << "0.1 s";
    QTest::newRow("250") << 250 << "0.25 s";
    QTest::newRow("999") << 999 << "0.999 s";
    QTest::newRow("1000") << 1000 << "00:00:01";
    QTest::newRow("1999") << 1999 << "00:00:01";
    QTest::newRow("3 723 000") << 3723000 << "01:02:03";
    QTest::newRow("90 061 000") << 90061000 << "1 days, 01:01:01";
    QTest::newRow("604 800 000") << 604800000 << "1 weeks, 00:00:00";
    QTest::newRow("694 861 000") << 694861000 << "1 weeks, 1 days, 01:01:01";
}

void tst_ProgressDelegate::formatDuration()
{
    QFETCH(int, milliseconds);
    QFETCH(QString, text);
    QCOMPARE(ProgressDelegate::formatDuration(milliseconds), text);
}

void tst_ProgressDelegate::progressCells_data()
{
    QTest::addColumn<ProgressStatus>("value");
    QTest::addColumn<QImage>("expected");
    QTest::newRow("0, 45, 100") << progress(0, 45, 100) << progressBar(0, 45, 100, "45%");
    QTest::newRow("0, 100, 100") << progress(0, 100, 100) << progressBar(0, 100, 100, "");
    QTest::newRow("0, 3, 10") << progress(0, 3, 10) << progressBar(0, 3, 10, "30%");
    QTest::newRow("0, 1, 8 rounds up") << progress(0, 1, 8) << progressBar(0, 1, 8, "13%");
    // Half full in the style's range, 100 % by the value alone: no label.
    QTest::newRow("10, 20, 30") << progress(10, 20, 30) << progressBar(10, 20, 30, "");
    QTest::newRow("5, 2, 5") << progress(5, 2, 5) << progressBar(5, 2, 6, "");
}

void tst_ProgressDelegate::progressCells()
{
    QFETCH(ProgressStatus, value);
    QFETCH(QImage, expected);
    const QImage painted = delegatePainting(1, QVariant::fromValue(value));
    QVERIFY(painted != blank());
    QCOMPARE(painted, expected);
}

void tst_ProgressDelegate::textCells_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("time 0") << 3 << QVariant(0) << "0 ms";
    QTest::newRow("time 3 723 000") << 3 << QVariant(3723000) << "01:02:03";
    QTest::newRow("rate 0") << 4 << QVariant(0) << "0 bps";
    QTest::newRow("rate 500") << 4 << QVariant(500) << "500 bps";
    QTest::newRow("rate 150 000") << 4 << QVariant(150000) << "150 kbps";
    QTest::newRow("rate 25 000 000") << 4 << QVariant(25000000) << "25 Mbps";
    QTest::newRow("rate 5") << 4 << QVariant(5) << "5,000 mbps";
}

void tst_ProgressDelegate::textCells()
{
    QFETCH(int, column);
    QFETCH(QVariant, value);
    QFETCH(QString, shown);
    QCOMPARE(delegatePainting(column, value), text(shown));
}

void tst_ProgressDelegate::plainCells_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("title") << 0 << QVariant("Load sources");
    QTest::newRow("status") << 2 << QVariant("Done");
    QTest::newRow("rows") << 5 << QVariant(2000);
    QTest::newRow("bytes") << 6 << QVariant(4096);
    QTest::newRow("progress without status") << 1 << QVariant(45);
    QTest::newRow("time that is no number") << 3 << QVariant("soon");
    QTest::newRow("rate without value") << 4 << QVariant();
}

void tst_ProgressDelegate::plainCells()
{
    QFETCH(int, column);
    QFETCH(QVariant, value);
    QCOMPARE(delegatePainting(column, value), painting(QStyledItemDelegate(), column, value));
}

QTEST_MAIN(tst_ProgressDelegate)
#include "tst_progressdelegate.moc"
