/*
 * Qt Test cases for MessageModel, a flat three-column list of message items (type, text,
 * location), and for FilterableMessageModel, a proxy that hides rows by type. Rows are made with
 * insertRows, which gives default items, or with addMessage, which takes a location either as a
 * QSourceLocation or as line and column numbers. Some tests attach QAbstractItemModelTester so
 * that any breach of the item model contract during inserts or clears fails the test. The refusal
 * tests check that setData and insertRows return false on bad input without emitting signals or
 * changing stored items.
 */
#include "editortestenv.h"
#include "filterablemessagemodel.h"
#include "messagemodel.h"

#include <QAbstractItemModelTester>
#include <QIcon>
#include <QtTest>

using namespace CVReportView;

namespace {

QSourceLocation lineAndColumn(int line, int column)
{
    QSourceLocation location;
    location.setLine(line);
    location.setColumn(column);
    return location;
}

} // namespace

// The shared list of messages and a panel's filter over it.
class TstMessageModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void newItem();
    void addMessage();
    void locationText_data();
    void locationText();
    void toolTip_data();
    void toolTip();
    void typeName_data();
    void typeName();
    void setDataRefusals_data();
    void setDataRefusals();
    void insertRowsRefusals_data();
    void insertRowsRefusals();
    void itemOfIndex();
    void headers();
    void clear();
    void filter();
    void filtersAreIndependent();

private:
    EditorTestEnv env;
};

void TstMessageModel::initTestCase()
{
    QVERIFY(env.isValid());
}

void TstMessageModel::newItem()
{
    MessageModel model;
    // A row made by insertRows holds a default item: Warning type, empty text, line and column -1,
    // no URL and a null time.
    QVERIFY(model.insertRows(0, 1));
    const MessageItem *item = model.item(model.index(0, 0));
    QVERIFY(item);
    QCOMPARE(item->type, MessageItem::Warning);
    QVERIFY(item->text.isEmpty());
    QCOMPARE(item->location.line(), -1);
    QCOMPARE(item->location.column(), -1);
    QVERIFY(item->location.uri().isEmpty());
    QVERIFY(item->time.isNull());
}

void TstMessageModel::addMessage()
{
    MessageModel model;
    // The tester reports any breach of the model contract as a QtTest failure while the rows are
    // added.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QUrl url(QStringLiteral("file:///templates/daily.rdx"));
    QVERIFY(model.addMessage(MessageItem::Error, QStringLiteral("Bad query"), QTime(14, 3, 7, 125),
                             QSourceLocation(url, 12, 4)));
    // The line and column overload gives a location with no URL, as the last two checks show.
    QVERIFY(model.addMessage(MessageItem::Info, QStringLiteral("Done"), QTime(), 3, -1));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 3);
    // A row has no children, so the model is a flat list.
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);

    const QVariant type = model.index(0, MessageModel::ColumnType).data();
    // The type cell holds the enum type itself rather than a plain int.
    QCOMPARE(QMetaType::typeName(type.userType()), "CVReportView::MessageItem::MessageTypes");
    QCOMPARE(type.value<MessageItem::MessageTypes>(), MessageItem::Error);
    QCOMPARE(model.index(0, MessageModel::ColumnMessage).data().toString(),
             QStringLiteral("Bad query"));
    const QModelIndex locationCell = model.index(0, MessageModel::ColumnLocation);
    // UserRole on the location cell gives the whole QSourceLocation, while the display text is the
    // formatted line and column.
    const QSourceLocation location = locationCell.data(Qt::UserRole).value<QSourceLocation>();
    QCOMPARE(location.uri(), url);
    QCOMPARE(location.line(), 12);
    // The type cell carries an icon as its decoration.
    QVERIFY(!model.index(0, MessageModel::ColumnType).data(Qt::DecorationRole).value<QIcon>()
                     .isNull());
    QCOMPARE(model.item(model.index(1, 0))->location.uri(), QUrl());
    QCOMPARE(model.item(model.index(1, 0))->location.line(), 3);
}

void TstMessageModel::locationText_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("text");
    // A line of -1 gives no location text whatever the column is, and a column of -1 drops the
    // column part.
    QTest::newRow("line -1") << -1 << 4 << QVariant();
    QTest::newRow("line 12, column -1") << 12 << -1 << QVariant(QStringLiteral("Line 12"));
    QTest::newRow("line 12, column 4") << 12 << 4 << QVariant(QStringLiteral("Line 12, column 4"));
}

void TstMessageModel::locationText()
{
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QVariant, text);
    MessageModel model;
    QVERIFY(model.addMessage(MessageItem::Error, QStringLiteral("x"), QTime(), line, column));
    QCOMPARE(model.index(0, MessageModel::ColumnLocation).data(), text);
}

void TstMessageModel::toolTip_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("toolTip");
    // The type cell's tool tip is the type name followed by " message", with " at time" and
    // milliseconds appended only when the time is valid.
    QTest::newRow("no time") << QTime() << "Error message";
    QTest::newRow("14:03:07.125") << QTime(14, 3, 7, 125) << "Error message at time 14:03:07.125";
}

void TstMessageModel::toolTip()
{
    QFETCH(QTime, time);
    QFETCH(QString, toolTip);
    MessageModel model;
    QVERIFY(model.addMessage(MessageItem::Error, QStringLiteral("text"), time, QSourceLocation()));
    QCOMPARE(model.index(0, 0).data(Qt::ToolTipRole).toString(), toolTip);
    QCOMPARE(model.index(0, 1).data(Qt::ToolTipRole).toString(), QStringLiteral("text"));
    // The message cell's tool tip is its text, and the location cell has none.
    QVERIFY(!model.index(0, 2).data(Qt::ToolTipRole).isValid());
}

void TstMessageModel::typeName_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << 0 << "Verbose";
    QTest::newRow("1") << 1 << "Warning";
    QTest::newRow("2") << 2 << "Error";
    QTest::newRow("3") << 3 << "Info";
    // Type 7 is none of the four types and is named "Verbose", like type 0.
    QTest::newRow("7") << 7 << "Verbose";
}

void TstMessageModel::typeName()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QCOMPARE(MessageItem::typeName(MessageItem::MessageTypes(type)), name);
}

void TstMessageModel::setDataRefusals_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("role");
    // Each row should be refused: row 1 does not exist in a one-row model, the decoration role is
    // not writable, a string cannot become a location, and a list cannot become a time.
    QTest::newRow("row 1 of 1") << 1 << 1 << QVariant(QStringLiteral("x")) << int(Qt::EditRole);
    QTest::newRow("decoration role") << 0 << 1 << QVariant(QStringLiteral("x"))
                                     << int(Qt::DecorationRole);
    QTest::newRow("location from text") << 0 << 2 << QVariant(QStringLiteral("x"))
                                        << int(Qt::EditRole);
    QTest::newRow("time from a list") << 0 << 0 << QVariant(QStringList({ "a", "b" }))
                                      << int(MessageModel::TimeRole);
}

void TstMessageModel::setDataRefusals()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QVariant, value);
    QFETCH(int, role);
    MessageModel model;
    QVERIFY(model.addMessage(MessageItem::Info, QStringLiteral("kept"), QTime(), -1, -1));
    // An index of another model reaches rows this one does not have.
    MessageModel larger;
    QVERIFY(larger.insertRows(0, 3));
    QSignalSpy changes(&model, SIGNAL(dataChanged(QModelIndex,QModelIndex,QVector<int>)));
    QVERIFY(!model.setData(larger.index(row, column), value, role));
    // A refused write emits no dataChanged and leaves the stored item as it was.
    QVERIFY(changes.isEmpty());
    QCOMPARE(model.item(model.index(0, 0))->text, QStringLiteral("kept"));
    QCOMPARE(model.item(model.index(0, 0))->location.line(), -1);
}

void TstMessageModel::insertRowsRefusals_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("count");
    // Row 2 is past the one-row model's end, -1 is negative and a count of 0 inserts nothing, so
    // all three are refused.
    QTest::newRow("row count + 1") << 2 << 1;
    QTest::newRow("row -1") << -1 << 1;
    QTest::newRow("count 0") << 0 << 0;
}

void TstMessageModel::insertRowsRefusals()
{
    QFETCH(int, row);
    QFETCH(int, count);
    MessageModel model;
    QVERIFY(model.addMessage(MessageItem::Info, QStringLiteral("one"), QTime(), -1, -1));
    QVERIFY(!model.insertRows(row, count));
    // Rows cannot be inserted under a row, since the list is flat.
    QVERIFY(!model.insertRows(0, 1, model.index(0, 0)));
    QCOMPARE(model.rowCount(), 1);
}

void TstMessageModel::itemOfIndex()
{
    MessageModel model;
    QVERIFY(model.addMessage(MessageItem::Info, QStringLiteral("one"), QTime(), -1, -1));
    // An index in any column of a row returns that row's item.
    QVERIFY(model.item(model.index(0, 2)));
    QVERIFY(!model.item(QModelIndex()));
    QVERIFY(!model.item(model.index(1, 0)));
    MessageModel other;
    QVERIFY(other.insertRows(0, 2));
    // The row is past this model's end, so the item is null whichever model made the index.
    QVERIFY(!model.item(other.index(1, 0)));
}

void TstMessageModel::headers()
{
    MessageModel model;
    // The type column has an empty header, and headers give no tool tip.
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QString());
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Message"));
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Location"));
    QVERIFY(!model.headerData(1, Qt::Horizontal, Qt::ToolTipRole).isValid());
}

void TstMessageModel::clear()
{
    MessageModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Clearing an empty model must not break the contract the tester checks.
    model.clear();
    QCOMPARE(model.rowCount(), 0);
    for (int i = 0; i < 3; ++i)
        QVERIFY(model.addMessage(MessageItem::Info, QStringLiteral("m"), QTime(), -1, -1));
    FilterableMessageModel panel;
    panel.setSourceModel(&model);
    QCOMPARE(panel.rowCount(), 3);
    QSignalSpy removed(&model, SIGNAL(rowsRemoved(QModelIndex,int,int)));
    model.clear();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(panel.rowCount(), 0);
    // Clearing three rows emits one rowsRemoved, whose third argument is the last removed row, 2.
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.first().at(2).toInt(), 2);
}

void TstMessageModel::filter()
{
    MessageModel model;
    FilterableMessageModel panel;
    QAbstractItemModelTester tester(&panel, QAbstractItemModelTester::FailureReportingMode::QtTest);
    panel.setSourceModel(&model);
    const MessageItem::MessageTypes types[] = { MessageItem::Verbose, MessageItem::Warning,
                                                MessageItem::Error, MessageItem::Info };
    for (MessageItem::MessageTypes type : types)
        QVERIFY(model.addMessage(type, MessageItem::typeName(type), QTime(), -1, -1));
    auto shown = [&panel]() {
        QStringList texts;
        for (int row = 0; row < panel.rowCount(); ++row)
            texts << panel.index(row, 1).data().toString();
        return texts;
    };
    // By default the filter hides Verbose and shows the other three types.
    QCOMPARE(shown(), QStringList({ "Warning", "Error", "Info" }));
    panel.showVerbose = true;
    panel.showWarning = false;
    // The flags are plain fields, so invalidateFilter must be called before a change takes effect.
    panel.invalidateFilter();
    QCOMPARE(shown(), QStringList({ "Verbose", "Error", "Info" }));
    // Appended rows are filtered at once.
    QVERIFY(model.addMessage(MessageItem::Warning, QStringLiteral("later"), QTime(), -1, -1));
    QVERIFY(model.addMessage(MessageItem::Error, QStringLiteral("later error"), QTime(), -1, -1));
    // Rows appended after the change pass through the current flags, so the new Warning is hidden.
    QCOMPARE(shown(), QStringList({ "Verbose", "Error", "Info", "later error" }));
    // A type that is none of the four is never shown.
    QVERIFY(model.insertRows(model.rowCount(), 1));
    QVERIFY(model.setData(model.index(model.rowCount() - 1, 0), QVariant::fromValue(
                                  MessageItem::MessageTypes(9)), Qt::EditRole));
    // The count stays at 4 because type 9 matches no flag.
    QCOMPARE(panel.rowCount(), 4);
}

void TstMessageModel::filtersAreIndependent()
{
    MessageModel model;
    QVERIFY(model.addMessage(MessageItem::Verbose, QStringLiteral("v"), QTime(), -1, -1));
    FilterableMessageModel first;
    FilterableMessageModel second;
    first.setSourceModel(&model);
    second.setSourceModel(&model);
    // Each proxy keeps its own flags, so showing Verbose in one leaves the other hiding it.
    first.showVerbose = true;
    first.invalidateFilter();
    QCOMPARE(first.rowCount(), 1);
    QCOMPARE(second.rowCount(), 0);
}

QTEST_MAIN(TstMessageModel)
#include "tst_messagemodel.moc"
