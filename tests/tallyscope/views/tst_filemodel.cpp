/*
 * Tests FileModel, a flat three-column table of file name, size and date that keeps allItems apart
 * from the rows it shows. setItems loads entries, and applyFilter rebuilds the shown rows from
 * allItems through the current filter, so fill does both. setFilter also rebuilds the rows, with a
 * new regular expression and one modelReset. Removal, clear and sort act only on the shown rows,
 * so a later applyFilter brings back removed rows and the loaded order. The cases cover headers,
 * size text, date and icon roles, filter patterns, removal edges, stable sorting, and a run under
 * QAbstractItemModelTester.
 */
#include "filemodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace CVReportView;

namespace {

// Builds an item whose date is taken from seconds since the epoch in UTC; size and seconds default
// to 0.
FileModelItem file(const QString &name, uint size = 0, qint64 seconds = 0)
{
    return { name, size, QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC) };
}

QStringList shownNames(const FileModel &model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.data(model.index(row, 0)).toString();
    return names;
}

// Rows appear only after applyFilter or setFilter, so loading alone would leave the model showing
// nothing.
void fill(FileModel &model, const QList<FileModelItem> &items)
{
    model.setItems(items);
    model.applyFilter();
}

} // namespace

class TstFileModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void emptyModel();
    void columnsAndHeaders();
    void sizeText_data();
    void sizeText();
    void dateAndIcon();
    void filter_data();
    void filter();
    void removeRows_data();
    void removeRows();
    void removedRowsComeBackWithTheFilter();
    void sort_data();
    void sort();
    void sortKeepsTiesInBothDirections();
    void sortOnUnknownColumnAnnouncesALayoutChange();
    void itemAndRemoveByName();
    void flagsAndMimeTypes();
    void worksUnderTheModelTester();
};

void TstFileModel::initTestCase()
{
    // The expected size text is built from QLocale::system(), not from this default, so the
    // sizeText rows check the model's formatting against the system locale.
    QLocale::setDefault(QLocale::c());
}

void TstFileModel::emptyModel()
{
    FileModel model;
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // clear on an empty model returns false and emits no rowsRemoved.
    QVERIFY(!model.clear());
    QCOMPARE(removed.count(), 0);
    QCOMPARE(model.rowCount(), 0);
    // The model is flat, and index(0, 0) is invalid when the model is empty, so both its child
    // count and its data are empty.
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);
    QVERIFY(!model.data(model.index(0, 0)).isValid());
}

void TstFileModel::columnsAndHeaders()
{
    FileModel model;
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Filename"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Size"));
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Date"));
    // A section past the last column, the vertical header, or any role other than display gives an
    // invalid QVariant.
    QVERIFY(!model.headerData(3, Qt::Horizontal).isValid());
    QVERIFY(!model.headerData(1, Qt::Vertical).isValid());
    QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
}

void TstFileModel::sizeText_data()
{
    QTest::addColumn<uint>("size");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("unit");
    // Bytes are kept up to 2047, and a larger unit is used once the value reaches 2 of it.
    // 2048/1024 gives "2" kiB with no decimals, 3000/1024 = 2.929… is shown as 2.93 kiB, 1048576
    // stays at 1024 kiB, and 2097152 is 2 MiB.
    QTest::newRow("0") << 0u << QStringLiteral("0") << QStringLiteral("B");
    QTest::newRow("500") << 500u << QStringLiteral("500") << QStringLiteral("B");
    QTest::newRow("1024 stays in bytes") << 1024u << QStringLiteral("1024") << QStringLiteral("B");
    QTest::newRow("2047 stays in bytes") << 2047u << QStringLiteral("2047") << QStringLiteral("B");
    QTest::newRow("2048") << 2048u << QStringLiteral("2") << QStringLiteral("kiB");
    QTest::newRow("3000") << 3000u << QStringLiteral("2.93") << QStringLiteral("kiB");
    QTest::newRow("1 MiB shows in kiB")
        << 1048576u << QStringLiteral("1024") << QStringLiteral("kiB");
    QTest::newRow("2 MiB") << 2097152u << QStringLiteral("2") << QStringLiteral("MiB");
}

void TstFileModel::sizeText()
{
    QFETCH(uint, size);
    QFETCH(QString, number);
    QFETCH(QString, unit);
    FileModel model;
    fill(model, { file(QStringLiteral("a.rdx"), size) });
    // The number is written the way the system locale writes it.
    const QLocale system = QLocale::system();
    // Turns the dotted form into system-locale text. For "2.93", the integer part "2" goes through
    // toString, which adds any group separators, and then the locale's decimal point and "93" are
    // appended.
    const QStringList parts = number.split(QLatin1Char('.'));
    QString shown = system.toString(parts.at(0).toLongLong());
    if (parts.size() > 1)
        shown += system.decimalPoint() + parts.at(1);
    QCOMPARE(model.data(model.index(0, 1)).toString(), shown + QLatin1Char(' ') + unit);
}

void TstFileModel::dateAndIcon()
{
    FileModel model;
    fill(model, { file(QStringLiteral("a.rdx"), 1, 1700000000) });
    const QVariant date = model.data(model.index(0, 2));
    // The date column gives a QDateTime value rather than text, and only the name column carries
    // an icon.
    QCOMPARE(date.userType(), int(QMetaType::QDateTime));
    QCOMPARE(date.toDateTime(), QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    QCOMPARE(model.data(model.index(0, 0), Qt::DecorationRole).userType(), int(QMetaType::QIcon));
    QVERIFY(!model.data(model.index(0, 1), Qt::DecorationRole).isValid());
    QVERIFY(!model.data(model.index(0, 0), Qt::ToolTipRole).isValid());
}

void TstFileModel::filter_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("shown");
    const QStringList all{ "traffic.rdx", "daily.xml", "notes.txt", "rdx-copy.bak" };
    // An empty pattern shows everything, a plain word matches anywhere in the name (rdx-copy.bak
    // counts), and an invalid expression such as "(" filters nothing out.
    QTest::newRow("empty pattern") << QString() << all;
    QTest::newRow("plain word anywhere") << "rdx" << QStringList{ "traffic.rdx", "rdx-copy.bak" };
    QTest::newRow("templates")
        << ".+\\.(rdx|xml)$" << QStringList{ "traffic.rdx", "daily.xml" };
    QTest::newRow("invalid expression") << "(" << all;
}

void TstFileModel::filter()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, shown);
    FileModel model;
    model.setItems({ file("traffic.rdx"), file("daily.xml"), file("notes.txt"),
                     file("rdx-copy.bak") });
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setFilter(QRegExp(pattern));
    // Applying a filter takes effect at once with exactly one reset, while allItems still holds
    // all four entries.
    QCOMPARE(reset.count(), 1);
    QCOMPARE(shownNames(model), shown);
    QCOMPARE(model.allItems.size(), 4);
}

void TstFileModel::removeRows_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QStringList>("left");
    // removeRows(2, 3) of five drops rows 2 to 4. A span ending past the last row, a zero count,
    // or a negative row is refused whole and emits no rowsRemoved.
    QTest::newRow("rows 2 to 4 of five") << 5 << 2 << 3 << true << QStringList{ "0", "1" };
    QTest::newRow("past the end of four") << 4 << 2 << 3 << false
                                          << QStringList{ "0", "1", "2", "3" };
    QTest::newRow("count 0") << 2 << 0 << 0 << false << QStringList{ "0", "1" };
    QTest::newRow("negative row") << 2 << -1 << 1 << false << QStringList{ "0", "1" };
}

void TstFileModel::removeRows()
{
    QFETCH(int, rows);
    QFETCH(int, row);
    QFETCH(int, count);
    QFETCH(bool, removed);
    QFETCH(QStringList, left);
    FileModel model;
    QList<FileModelItem> items;
    for (int i = 0; i < rows; ++i)
        items << file(QString::number(i));
    fill(model, items);
    QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
    QCOMPARE(model.removeRows(row, count), removed);
    QCOMPARE(shownNames(model), left);
    // A successful removal emits rowsRemoved exactly once.
    QCOMPARE(removals.count(), removed ? 1 : 0);
}

void TstFileModel::removedRowsComeBackWithTheFilter()
{
    FileModel model;
    fill(model, { file("a"), file("b") });
    // clear returns true when rows were shown, but it empties only the shown rows, and applyFilter
    // refills them from allItems.
    QVERIFY(model.clear());
    QCOMPARE(model.rowCount(), 0);
    model.applyFilter();
    QCOMPARE(shownNames(model), (QStringList{ "a", "b" }));
}

void TstFileModel::sort_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("sorted");
    // From the listing beta (10, 300), alpha (3000, 200), gamma (20, 100): size ascending 10, 20,
    // 3000 gives beta, gamma, alpha, and date ascending 100, 200, 300 gives gamma, alpha, beta.
    QTest::newRow("name ascending") << 0 << int(Qt::AscendingOrder)
                                    << QStringList{ "alpha", "beta", "gamma" };
    QTest::newRow("name descending") << 0 << int(Qt::DescendingOrder)
                                     << QStringList{ "gamma", "beta", "alpha" };
    QTest::newRow("size ascending") << 1 << int(Qt::AscendingOrder)
                                    << QStringList{ "beta", "gamma", "alpha" };
    QTest::newRow("size descending") << 1 << int(Qt::DescendingOrder)
                                     << QStringList{ "alpha", "gamma", "beta" };
    QTest::newRow("date ascending") << 2 << int(Qt::AscendingOrder)
                                    << QStringList{ "gamma", "alpha", "beta" };
    QTest::newRow("date descending") << 2 << int(Qt::DescendingOrder)
                                     << QStringList{ "beta", "alpha", "gamma" };
}

void TstFileModel::sort()
{
    QFETCH(int, column);
    QFETCH(int, order);
    QFETCH(QStringList, sorted);
    FileModel model;
    const QList<FileModelItem> listing{ file("beta", 10, 300), file("alpha", 3000, 200),
                                        file("gamma", 20, 100) };
    fill(model, listing);
    model.sort(column, Qt::SortOrder(order));
    QCOMPARE(shownNames(model), sorted);
    // Rebuilding from allItems restores the loaded order, so sort reorders only the shown rows.
    model.applyFilter();
    QCOMPARE(shownNames(model), (QStringList{ "beta", "alpha", "gamma" }));
}

void TstFileModel::sortKeepsTiesInBothDirections()
{
    FileModel model;
    fill(model, { file("first", 5), file("big", 9), file("second", 5) });
    // first and second tie at size 5 and keep their loaded order both ways, so descending is not
    // simply ascending reversed.
    model.sort(1, Qt::DescendingOrder);
    QCOMPARE(shownNames(model), (QStringList{ "big", "first", "second" }));
    model.sort(1, Qt::AscendingOrder);
    QCOMPARE(shownNames(model), (QStringList{ "first", "second", "big" }));
}

void TstFileModel::sortOnUnknownColumnAnnouncesALayoutChange()
{
    FileModel model;
    fill(model, { file("b"), file("a") });
    QSignalSpy about(&model, &QAbstractItemModel::layoutAboutToBeChanged);
    QSignalSpy changed(&model, &QAbstractItemModel::layoutChanged);
    // Column 3 does not exist, so the order is left as it was, yet the model still announces one
    // layout change before and one after.
    model.sort(3);
    QCOMPARE(shownNames(model), (QStringList{ "b", "a" }));
    QCOMPARE(about.count(), 1);
    QCOMPARE(changed.count(), 1);
}

void TstFileModel::itemAndRemoveByName()
{
    FileModel model;
    fill(model, { file("a", 1), file("b", 2), file("b", 3) });
    // item returns the shown row's entry; an invalid index gives a default entry with a null name,
    // size 0 and a null date.
    QCOMPARE(model.item(model.index(1, 0)).size, 2u);
    QVERIFY(model.item(QModelIndex()).name.isNull());
    QCOMPARE(model.item(QModelIndex()).size, 0u);
    QVERIFY(model.item(QModelIndex()).dateTime.isNull());
    // With two entries named b, only the first (size 2) goes, so row 1 then holds the size-3 b; an
    // unknown name changes nothing.
    model.removeByName("b");
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.item(model.index(1, 0)).size, 3u);
    model.removeByName("missing");
    QCOMPARE(model.rowCount(), 2);
}

void TstFileModel::flagsAndMimeTypes()
{
    FileModel model;
    fill(model, { file("a") });
    const Qt::ItemFlags flags = model.flags(model.index(0, 0));
    QVERIFY(flags & Qt::ItemIsSelectable);
    QVERIFY(flags & Qt::ItemIsEnabled);
    QVERIFY(flags & Qt::ItemIsDropEnabled);
    // Rows are selectable, enabled and accept drops, while the root index only accepts drops; the
    // only drag format offered is a URI list.
    QCOMPARE(model.flags(QModelIndex()), Qt::ItemFlags(Qt::ItemIsDropEnabled));
    QCOMPARE(model.mimeTypes(), QStringList{ "text/uri-list" });
}

void TstFileModel::worksUnderTheModelTester()
{
    FileModel model;
    // In QtTest mode, any breach of the model contract during the sort, filter reset, removal and
    // clear below fails this test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    fill(model, { file("c", 3), file("a", 1), file("b", 2) });
    model.sort(0);
    model.sort(1, Qt::DescendingOrder);
    model.setFilter(QRegExp("a|b"));
    QVERIFY(model.removeRows(0, 1));
    QVERIFY(model.clear());
}

QTEST_MAIN(TstFileModel)
#include "tst_filemodel.moc"
