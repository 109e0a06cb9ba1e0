#include "sourcetables.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <cmath>

namespace {

using TestModel::ListNode;

QString typeName(quint32 id)
{
    if (id == 0)
        return QStringLiteral("StatisticsObject");
    const TestModel::ValueType *type = TestModel::valueType(id);
    return type ? QString::fromUtf8(type->name) : QString();
}

QString plainName(const QString &serverName)
{
    QString name = serverName;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")), QStringLiteral("_"));
    return name;
}

QString canonical(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("NULL");
    switch (value.type()) {
    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::LongLong:
    case QVariant::ULongLong:
    case QVariant::Double:
        return QString::number(value.toDouble(), 'g', 15);
    default:
        return QLatin1Char('\'') + value.toString() + QLatin1Char('\'');
    }
}

// Rows as sorted texts "column=value, ..." with the columns in name order, lower-cased.
QStringList canonicalRows(const QList<QHash<QString, QVariant>> &rows)
{
    QStringList texts;
    for (const auto &row : rows) {
        QMap<QString, QString> ordered;
        for (auto it = row.cbegin(); it != row.cend(); ++it)
            ordered.insert(it.key().toLower(), canonical(it.value()));
        QStringList cells;
        for (auto it = ordered.cbegin(); it != ordered.cend(); ++it)
            cells << it.key() + QLatin1Char('=') + it.value();
        texts << cells.join(QStringLiteral(", "));
    }
    texts.sort();
    return texts;
}

QStringList lowered(const QStringList &names)
{
    QStringList result;
    for (const QString &name : names)
        result << name.toLower();
    return result;
}

const TestModel::Field *totalField(TestModel::Family family, int bit)
{
    for (const TestModel::Field &field : TestModel::fields(family).totals) {
        if (field.id == 1u << bit)
            return &field;
    }
    return nullptr;
}

const TestModel::Field *graphField(TestModel::Family family, int bit)
{
    for (const TestModel::Field &field : TestModel::fields(family).graphs) {
        if (field.id == 1u << bit)
            return &field;
    }
    return nullptr;
}

TestModel::Query query(const QByteArray &path, quint16 splitType,
                       const QByteArray &start = "2024-03-01", const QByteArray &end = QByteArray())
{
    return TestModel::makeQuery(path, splitType, start, end);
}

// The columns a list node makes, in the order a table is made with: total fields, then
// value types.
void listColumns(Table &table, const ListNode &node, TestModel::Family family,
                 const QSet<QString> &included = QSet<QString>())
{
    for (const TestModel::Field &field : TestModel::fields(family).totals) {
        const QString name = QString::fromUtf8(field.name);
        if ((node.valueMask & field.id) && (included.isEmpty() || included.contains(name)))
            table.column(QStringLiteral("f:") + name, name);
    }
    for (int bit = 0; bit < 32; ++bit) {
        const QString name = typeName(0x201 + bit);
        if ((node.extraMask & (1u << bit)) && !name.isEmpty()
            && (included.isEmpty() || included.contains(name)))
            table.column(QStringLiteral("v:") + name, name);
    }
}

// A list node's row: name, parent, split type, depth and its values.
QHash<QString, QVariant> listRow(Table &table, const ListNode &node, TestModel::Family family,
                                 const QString &parent, const QSet<QString> &included)
{
    QHash<QString, QVariant> row;
    row["name"] = table.text(QString::fromUtf8(node.name));
    row["parent"] = table.text(parent);
    row["splittype"] = table.text(typeName(node.splitType));
    row["depth"] = node.depth;
    int index = 0;
    for (int bit = 0; bit < 32; ++bit) {
        if (!(node.valueMask & (1u << bit)))
            continue;
        const TestModel::Field *field = totalField(family, bit);
        const quint64 value = node.values.value(index++);
        const QString name = field ? QString::fromUtf8(field->name) : QString();
        if (field && (included.isEmpty() || included.contains(name)))
            row[table.column(QStringLiteral("f:") + name, name)] = double(value);
    }
    for (int bit = 0; bit < 32; ++bit) {
        if (!(node.extraMask & (1u << bit)))
            continue;
        const quint64 value = node.values.value(index++);
        const QString name = typeName(0x201 + bit);
        if (!name.isEmpty() && (included.isEmpty() || included.contains(name)))
            row[table.column(QStringLiteral("v:") + name, name)] = double(value);
    }
    return row;
}

// A value as a 13.0 server sends it: the nearest 32-bit float.
double asFloat(double value)
{
    return double(float(value));
}

template<typename Answer>
QVector<ListNode> nodesOf(Answer &answer, SourceTables::GraphValues values)
{
    if (!answer.ok())
        qWarning("model: %s", answer.error().constData());
    QVector<ListNode> nodes = TestModel::drain(answer);
    // The model's counters are whole numbers, and so is every float from 2^24 up: the float a
    // 13.0 server sends is the counter rounded to it.
    if (values == SourceTables::FloatValues13) {
        for (ListNode &node : nodes) {
            for (quint64 &value : node.values)
                value = quint64(asFloat(double(value)));
        }
    }
    return nodes;
}

// The values of a graph record in the order of integerValues, as the 32-bit floats that a
// 13.0 server sends: fractions and NaN stay.
QVector<double> floatValues(const TestModel::GraphRecord &record)
{
    QVector<double> values;
    int ints = 0;
    int reals = 0;
    for (int bit = 0; bit < 32; ++bit) {
        const quint32 id = 1u << bit;
        if (!(record.fieldMask & id) || (id & (TestModel::GraphX1Bit | TestModel::GraphX2Bit)))
            continue;
        values << asFloat((TestModel::GraphIntegerBits & id) ? double(record.ints.value(ints++))
                                                             : record.reals.value(reals++));
    }
    for (double value : record.vtypes)
        values << asFloat(value);
    return values;
}

// Rows of list nodes: columns from all nodes first, as one reply makes the table.
void addListRows(Table &table, const QVector<ListNode> &nodes, TestModel::Family family,
                 const QString &parent, const QSet<QString> &included = QSet<QString>())
{
    for (const ListNode &node : nodes)
        listColumns(table, node, family, included);
    for (const ListNode &node : nodes)
        table.rows << listRow(table, node, family,
                              node.parent.isEmpty() ? parent : QString::fromUtf8(node.parent),
                              included);
}

QStringList listFixed()
{
    return { "name", "parent", "splittype", "depth" };
}

// Sub-item counts of an object: one count column per value type it has children of.
QHash<QString, QVariant> countRow(Table &table, const TestModel::SubItemCounts &counts,
                                  const QString &name, const QString &parent,
                                  const QString &splitType)
{
    QHash<QString, QVariant> row;
    row["name"] = table.text(name);
    row["parent"] = table.text(parent);
    row["splittype"] = table.text(splitType);
    int index = 0;
    for (int bit = 0; bit < 29; ++bit) {
        if (!(counts.mask & (1u << bit)))
            continue;
        const QString type = typeName(0x201 + bit);
        row[table.column(QStringLiteral("v:") + type, type)] = double(counts.counts.value(index++));
    }
    return row;
}

// The texts of a custom period of one day, as the fetcher sends them.
QPair<QByteArray, QByteArray> customDay(int day)
{
    const QByteArray date = QDate(2024, 3, day).toString(Qt::ISODate).toLatin1();
    return { date + " 00:00", date + " 23:59" };
}

} // namespace

QString Table::column(const QString &key, const QString &serverName)
{
    if (columnOf.contains(key))
        return columnOf.value(key);
    const QString base = plainName(serverName);
    QString name = base;
    for (int n = 2; columns.contains(name, Qt::CaseInsensitive); ++n)
        name = base + QLatin1Char('_') + QString::number(n);
    columns << name;
    columnOf.insert(key, name);
    return name;
}

QVariant Table::text(const QString &value) const
{
    return value.isNull() && replaceNulls ? QVariant(QStringLiteral("")) : QVariant(value);
}

void Table::fill(const QVariant &missing)
{
    for (auto &row : rows) {
        for (const QString &name : qAsConst(columns)) {
            if (!row.contains(name))
                row.insert(name, missing);
        }
    }
}

Table readTable(const QSqlDatabase &db, const QString &name)
{
    Table table;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT * FROM ") + name)) {
        table.columns << QStringLiteral("error: ") + query.lastError().text();
        return table;
    }
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i)
        table.columns << record.fieldName(i);
    while (query.next()) {
        QHash<QString, QVariant> row;
        for (int i = 0; i < record.count(); ++i)
            row.insert(record.fieldName(i), query.isNull(i) ? QVariant() : query.value(i));
        table.rows << row;
    }
    return table;
}

QSqlDatabase runDatabaseReader(bool odbc, const QString &sqlitePath)
{
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("reader"), false);
    if (!db.isValid()) {
        db = QSqlDatabase::addDatabase(odbc ? QStringLiteral("QODBC") : QStringLiteral("QSQLITE"),
                                       QStringLiteral("reader"));
        if (odbc) {
            db.setDatabaseName(qEnvironmentVariable("CV_PG_DSN"));
            db.setUserName(qEnvironmentVariable("CV_PG_USER"));
            db.setPassword(qEnvironmentVariable("CV_PG_PASSWORD"));
        } else {
            db.setDatabaseName(sqlitePath);
        }
    }
    if (!db.isOpen())
        db.open();
    return db;
}

void verifyTable(const Table &stored, const Table &wanted)
{
    QStringList storedColumns = lowered(stored.columns);
    QStringList wantedColumns = lowered(wanted.columns);
    storedColumns.sort();
    wantedColumns.sort();
    QCOMPARE(storedColumns, wantedColumns);
    QVERIFY(!wanted.rows.isEmpty());
    QCOMPARE(stored.rows.size(), wanted.rows.size());
    QCOMPARE(canonicalRows(stored.rows), canonicalRows(wanted.rows));
}

SourceTables::SourceTables(const TestModel::Model &model, bool replaceNulls,
                           GraphValues graphValues)
    : model(model), replaceNulls(replaceNulls), graphValues(graphValues)
{
}

QStringList SourceTables::kindIds()
{
    return { "src_list", "src_list_periods", "src_list_max", "src_list_thresholds",
             "src_list_distribution", "src_list_included", "src_bulk", "src_merged",
             "src_recursive", "src_item", "src_duration", "src_graph", "src_graph_day",
             "src_totals", "src_subcount", "src_subcountlist", "src_subcountgraph",
             "src_subitem", "src_subitemlist", "src_wild_list", "src_wild_graph",
             "src_wild_items", "src_list_paths", "src_list_same_paths" };
}

QStringList SourceTables::periodIds(const QString &protocol)
{
    QStringList ids = { "src_duration_days", "src_item_days", "src_subcountlist_days",
                        "src_subcount_days", "src_wild_days" };
    if (protocol != QLatin1String("13.0"))
        ids << "src_subitemlist_days" << "src_subitem_days";
    return ids;
}

QStringList SourceTables::midnightIds()
{
    return { "src_day_gap", "src_days_gap", "src_totals_gap", "src_graph_gap" };
}

Table SourceTables::listTable(const TestModel::Query &query, const QString &parent) const
{
    Table table(listFixed());
    table.replaceNulls = replaceNulls;
    TestModel::ListAnswer answer(model, query, false);
    addListRows(table, nodesOf(answer, graphValues), answer.target().family, parent);
    table.fill(0.0);
    return table;
}

Table SourceTables::summedListTable(const QList<TestModel::Query> &queries,
                                    const QString &parent) const
{
    Table table(listFixed());
    table.replaceNulls = replaceNulls;
    QMap<QString, QHash<QString, QVariant>> sums;
    for (const TestModel::Query &query : queries) {
        TestModel::ListAnswer answer(model, query, false);
        for (const ListNode &node : nodesOf(answer, graphValues)) {
            listColumns(table, node, TestModel::StatisticsFamily);
            const QHash<QString, QVariant> row =
                    listRow(table, node, TestModel::StatisticsFamily, parent, {});
            const QString key = QStringList({ QString::fromUtf8(node.name),
                                              typeName(node.splitType),
                                              QString::number(node.depth) })
                                        .join(QChar(0));
            QHash<QString, QVariant> &sum = sums[key];
            for (auto it = row.cbegin(); it != row.cend(); ++it) {
                if (it.value().type() == QVariant::Double)
                    sum[it.key()] = sum.value(it.key()).toDouble() + it.value().toDouble();
                else
                    sum[it.key()] = it.value();
            }
        }
    }
    table.rows = sums.values();
    table.fill(0.0);
    return table;
}

void SourceTables::addGraphRows(Table &table, const TestModel::Query &query,
                                const QString &parent, const QString &name,
                                bool skipEmpty) const
{
    TestModel::GraphAnswer answer(model, query);
    if (!answer.ok())
        qWarning("model: %s", answer.error().constData());
    const TestModel::Family family = answer.target().family;
    const QVector<TestModel::GraphRecord> records = TestModel::drain(answer);
    for (const TestModel::Field &field : TestModel::fields(family).graphs) {
        if (field.id != 0x1000 || graphValues >= GraphValues13)
            table.column(QStringLiteral("f:") + field.name, QString::fromUtf8(field.name));
    }
    for (const TestModel::GraphRecord &record : records) {
        for (int bit = 0; bit < 32; ++bit) {
            if (record.vtypeMask & (1u << bit))
                table.column(QStringLiteral("v:") + typeName(0x201 + bit), typeName(0x201 + bit));
        }
    }
    QSet<quint32> times;
    for (const TestModel::GraphRecord &record : records) {
        if (times.contains(record.timestamp))
            continue;
        times.insert(record.timestamp);
        QHash<QString, QVariant> row;
        row["timestamp"] = qint64(record.timestamp);
        row["parent"] = table.text(parent);
        row["name"] = table.text(name);
        // A value is stored when it has a column; data is a stored value of 0 or more.
        bool stored = false;
        auto store = [&](const QString &key, const QVariant &value, bool data) {
            const QString column = table.columnOf.value(key);
            if (column.isEmpty())
                return;
            row[column] = value;
            stored |= data;
        };
        const QVector<qint64> integers = record.integerValues();
        const QVector<double> floats =
                graphValues == FloatValues13 ? floatValues(record) : QVector<double>();
        // A value from the floats of a 13.0 record.
        const auto storeFloat = [&](const QString &key, double number) {
            store(key, std::isnan(number) ? QVariant() : QVariant(number),
                  !std::isnan(number) && number >= 0);
        };
        int index = 0;
        int ints = 0;
        int reals = 0;
        for (int bit = 0; bit < 24; ++bit) {
            if (!(record.fieldMask & (1u << bit)))
                continue;
            const TestModel::Field *field = graphField(family, bit);
            const QString key = field && (field->id != 0x1000 || graphValues >= GraphValues13)
                    ? QStringLiteral("f:") + field->name : QString();
            if (graphValues == FloatValues13) {
                storeFloat(key, floats.value(index++));
            } else if (graphValues != GraphValues15) {
                const qint64 number = integers.value(index++);
                store(key, double(number), number >= 0);
            } else if (TestModel::GraphIntegerBits & (1u << bit)) {
                const qint64 number = record.ints.value(ints++);
                store(key, double(number), number >= 0);
            } else {
                const double number = record.reals.value(reals++);
                store(key, std::isnan(number) ? QVariant() : QVariant(number),
                      !std::isnan(number) && number >= 0);
            }
        }
        const int vtypeStart = integers.size() - record.vtypes.size();
        for (int bit = 0; bit < record.vtypes.size(); ++bit) {
            if (!(record.vtypeMask & (1u << bit)))
                continue;
            const QString key = QStringLiteral("v:") + typeName(0x201 + bit);
            if (graphValues == FloatValues13) {
                storeFloat(key, floats.value(vtypeStart + bit));
            } else if (graphValues != GraphValues15) {
                const qint64 number = integers.value(vtypeStart + bit);
                store(key, double(number), number >= 0);
            } else {
                const double number = record.vtypes.at(bit);
                store(key, std::isnan(number) ? QVariant() : QVariant(number),
                      !std::isnan(number) && number >= 0);
            }
        }
        if (skipEmpty && !stored)
            continue;
        table.rows << row;
    }
}

Table SourceTables::webTotalsTable(const QDate &first, int days) const
{
    Table table({ "timestamp", "parent", "name", "offset" });
    for (QDate date = first; date < first.addDays(days); date = date.addDays(1)) {
        TestModel::ListAnswer answer(model, query("/Sales?Group/", TestModel::HostType,
                                                  date.toString(Qt::ISODate).toLatin1()),
                                     false);
        for (const ListNode &node : nodesOf(answer, graphValues)) {
            if (node.name != "Web" || node.splitType != TestModel::HostType)
                continue;
            listColumns(table, node, TestModel::StatisticsFamily);
            QHash<QString, QVariant> row =
                    listRow(table, node, TestModel::StatisticsFamily, QString(), {});
            row.remove("depth");
            row.remove("splittype");
            row["parent"] = QStringLiteral("");
            row["timestamp"] = date.startOfDay().toSecsSinceEpoch();
            row["offset"] = 0;
            table.rows << row;
        }
    }
    table.fill(0.0);
    return table;
}

Table SourceTables::expected(const QString &id) const
{
    using namespace TestModel;
    const QString none;
    if (id == QLatin1String("src_list") || id == QLatin1String("src_list_included")
        || id == QLatin1String("src_list_distribution")) {
        Table table(listFixed());
        table.replaceNulls = replaceNulls;
        ListAnswer answer(model, query("/Sales?Group/", GroupType), false);
        QVector<ListNode> nodes = nodesOf(answer, graphValues);
        QSet<QString> included;
        if (id == QLatin1String("src_list_included"))
            included = { "Bytes in", "Flows", "Service" };
        if (id == QLatin1String("src_list_distribution")) {
            QVector<ListNode> services;
            for (const ListNode &node : nodes) {
                if (node.splitType == ServiceType)
                    services << node;
            }
            // The table is made from the whole reply, filtered nodes included.
            for (const ListNode &node : nodes)
                listColumns(table, node, StatisticsFamily);
            nodes = services;
        }
        addListRows(table, nodes, StatisticsFamily, none, included);
        table.fill(0.0);
        return table;
    }
    if (id == QLatin1String("src_list_periods")) {
        // Two days of two paths whose children share names: rows of one key add up.
        QList<Query> queries;
        for (const QByteArray &path : { QByteArray("/Sales?Group/Web?Host/"),
                                        QByteArray("/Lab?Group/Web?Host/") }) {
            for (int day : { 1, 2 })
                queries << query(path, HostType, customDay(day).first, customDay(day).second);
        }
        return summedListTable(queries, QStringLiteral("Web"));
    }
    if (id == QLatin1String("src_list_paths")) {
        return summedListTable({ query("/Sales?Group/Web?Host/", HostType),
                                 query("/Lab?Group/Web?Host/", HostType) },
                               QStringLiteral("Web"));
    }
    if (id == QLatin1String("src_list_same_paths")) {
        // No parent: a null parent is one key with another null parent.
        return summedListTable({ query("/Sales?Group/", GroupType),
                                 query("/Sales?Group/", GroupType) },
                               none);
    }
    if (id == QLatin1String("src_list_max")) {
        Table table(listFixed());
        table.replaceNulls = replaceNulls;
        Query q = query("/Lab?Group/", GroupType);
        q.maxResult = 2;
        q.sortOrder = 0xFFFFFFFFu;
        ListAnswer answer(model, q, true);
        QVector<ListNode> kept;
        for (const ListNode &node : nodesOf(answer, graphValues)) {
            listColumns(table, node, StatisticsFamily);
            if (node.filterMask & 1u)
                kept << node;
        }
        addListRows(table, kept, StatisticsFamily, none);
        table.fill(0.0);
        return table;
    }
    if (id == QLatin1String("src_list_thresholds")) {
        Query q = query("/Lab?Group/", GroupType);
        q.thresholds.fieldMask = 1u << 9;
        q.thresholds.minimums = { 100000 };
        q.thresholds.maximums = { 900000 };
        return listTable(q, none);
    }
    if (id == QLatin1String("src_bulk"))
        return listTable(query("/Bulk?Group/", GroupType), none);
    if (id == QLatin1String("src_merged")) {
        Table table(listFixed());
        table.replaceNulls = replaceNulls;
        Query q = query(QByteArray(), 1);
        // The command lists the paths last first.
        q.paths = { "/Sales?Group/Mail?Host/", "/Sales?Group/Web?Host/" };
        q.operand = 1;
        MergedAnswer answer(model, q);
        addListRows(table, nodesOf(answer, graphValues), StatisticsFamily, none);
        table.fill(0.0);
        return table;
    }
    if (id == QLatin1String("src_recursive")) {
        Table table(listFixed());
        table.replaceNulls = replaceNulls;
        Query q = query("/Lab?Group/", GroupType);
        q.depth = 2;
        RecursiveAnswer answer(model, q);
        addListRows(table, nodesOf(answer, graphValues), StatisticsFamily, none);
        table.fill(0.0);
        return table;
    }
    if (id == QLatin1String("src_item") || id == QLatin1String("src_wild_items")) {
        Table table(listFixed());
        table.replaceNulls = replaceNulls;
        QList<QPair<QByteArray, QString>> items;
        if (id == QLatin1String("src_item")) {
            items = { { "/Sales?Group/Web?Host/", "Sales" },
                      { "/Lab?Group/O'Brien?Host/", "Lab" } };
        } else {
            // Groups of the root, then their hosts that have children.
            for (const char *group : { "Sales", "Lab", "Subscribers", "Bulk" }) {
                const QByteArray groupPath = "/" + QByteArray(group) + "?Group/";
                ListAnswer answer(model, query(groupPath, GroupType), false);
                for (const ListNode &node : nodesOf(answer, graphValues)) {
                    if (node.splitType == HostType && (node.flags & HasChildren))
                        items << qMakePair(groupPath + node.name + "?Host/", QString(group));
                }
            }
        }
        for (const auto &item : items) {
            ListNode node;
            QByteArray error;
            itemAnswer(model, query(item.first, HostType), &node, &error);
            node.extraMask = 0;
            listColumns(table, node, StatisticsFamily);
            QHash<QString, QVariant> row = listRow(table, node, StatisticsFamily, item.second, {});
            table.rows << row;
        }
        table.fill(QVariant());
        return table;
    }
    if (id == QLatin1String("src_duration")) {
        Table table({ "name", "parent", "splittype", "duration" });
        table.replaceNulls = replaceNulls;
        DurationAnswer answer(model, query("/Sales?Group/", GroupType));
        for (const DurationNode &node : drain(answer)) {
            table.rows << QHash<QString, QVariant> {
                { "name", QString::fromUtf8(node.name) }, { "parent", table.text(none) },
                { "splittype", typeName(node.splitType) }, { "duration", double(node.duration) } };
        }
        return table;
    }
    if (id == QLatin1String("src_graph")) {
        Table table({ "timestamp", "parent", "name" });
        table.replaceNulls = replaceNulls;
        for (const char *host : { "Quiet", "Echo", "Gaps", "Wide" }) {
            Query q = query("/Lab?Group/" + QByteArray(host) + "?Host/", HostType);
            q.numValues = 24;
            addGraphRows(table, q, QStringLiteral("Lab"), QLatin1String(host), true);
        }
        table.fill(QVariant());
        return table;
    }
    if (id == QLatin1String("src_graph_day") || id == QLatin1String("src_wild_graph")) {
        Table table({ "timestamp", "parent", "name" });
        table.replaceNulls = replaceNulls;
        if (id == QLatin1String("src_graph_day")) {
            // 288 values of a day become 289, from midnight to midnight.
            Query q = query("/Sales?Group/Web?Host/", HostType, "2024-03-01 00:00",
                            "2024-03-02 00:00");
            q.numValues = 289;
            q.graphMode = 1;
            q.usage = 1;
            addGraphRows(table, q, none, none, false);
        } else {
            Query q = query("/Lab?Group/mail.1?Host/", HostType);
            q.numValues = 2;
            addGraphRows(table, q, QStringLiteral("Lab"), QStringLiteral("mail.1"), false);
        }
        table.fill(QVariant());
        return table;
    }
    if (id == QLatin1String("src_totals"))
        return webTotalsTable(QDate(2024, 3, 1), 14);
    if (id == QLatin1String("src_subcount")) {
        Table table({ "name", "parent", "splittype", "subscriber_count" });
        for (const char *name : { "alice", "bob" }) {
            quint32 count = 0;
            QByteArray error;
            subscriberCountAnswer(model,
                                  query("/Subscribers?Group/" + QByteArray(name) + "?Subscriber/",
                                        0),
                                  &count, &error);
            table.rows << QHash<QString, QVariant> {
                { "name", QLatin1String(name) }, { "parent", QStringLiteral("Subscribers") },
                { "splittype", QStringLiteral("StatisticsObject") },
                { "subscriber_count", double(count) } };
        }
        return table;
    }
    if (id == QLatin1String("src_subcountlist")) {
        Table table({ "name", "parent", "splittype", "subscriber_count" });
        table.replaceNulls = replaceNulls;
        SubscriberListAnswer answer(model, query("/Subscribers?Group/", GroupType));
        for (const SubscriberNode &node : drain(answer)) {
            table.rows << QHash<QString, QVariant> {
                { "name", QString::fromUtf8(node.name) }, { "parent", table.text(none) },
                { "splittype", typeName(node.splitType) },
                { "subscriber_count", double(node.count) } };
        }
        return table;
    }
    if (id == QLatin1String("src_subcountgraph")) {
        Table table({ "timestamp", "parent", "name", "subscriber_count" });
        table.replaceNulls = replaceNulls;
        Query q = query("/Subscribers?Group/alice?Subscriber/", SubscriberType);
        q.numValues = 24;
        SubscriberGraphAnswer answer(model, q);
        for (const SubscriberPoint &point : drain(answer)) {
            table.rows << QHash<QString, QVariant> {
                { "timestamp", qint64(point.timestamp) }, { "parent", table.text(none) },
                { "name", table.text(none) }, { "subscriber_count", double(point.count) } };
        }
        return table;
    }
    if (id == QLatin1String("src_subitem")) {
        Table table({ "name", "parent", "splittype" });
        table.replaceNulls = replaceNulls;
        for (const char *group : { "Sales", "Lab" }) {
            SubItemCounts counts;
            QByteArray error;
            subItemCountAnswer(model, query("/" + QByteArray(group) + "?Group/", GroupType),
                               &counts, &error);
            table.rows << countRow(table, counts, QLatin1String(group), none,
                                   QStringLiteral("Group"));
        }
        table.fill(QVariant());
        return table;
    }
    if (id == QLatin1String("src_subitemlist")) {
        Table table({ "name", "parent", "splittype" });
        table.replaceNulls = replaceNulls;
        SubItemListAnswer answer(model, query("/Sales?Group/", GroupType));
        for (const SubItemNode &node : drain(answer)) {
            table.rows << countRow(table, node.counts, QString::fromUtf8(node.name), none,
                                   typeName(node.splitType));
        }
        table.fill(0.0);
        return table;
    }
    if (id == QLatin1String("src_wild_list")) {
        Table table(listFixed());
        for (const char *host : { "Web", "Mail" }) {
            ListAnswer answer(model, query("/Sales?Group/" + QByteArray(host) + "?Host/",
                                           HostType), false);
            addListRows(table, nodesOf(answer, graphValues), StatisticsFamily, QLatin1String(host));
        }
        table.fill(0.0);
        return table;
    }
    // Three days of one path, one request each: counters add up, counts of the last day stand.
    const QList<QPair<QByteArray, QByteArray>> days = { customDay(1), customDay(2),
                                                        customDay(3) };
    if (id == QLatin1String("src_duration_days")) {
        Table table({ "name", "parent", "splittype", "duration" });
        table.replaceNulls = replaceNulls;
        QMap<QString, QHash<QString, QVariant>> rows;
        for (const auto &day : days) {
            DurationAnswer answer(model, query("/Sales?Group/", GroupType, day.first, day.second));
            for (const DurationNode &node : drain(answer)) {
                QHash<QString, QVariant> &row =
                        rows[QString::fromUtf8(node.name) + QChar(0) + typeName(node.splitType)];
                row["name"] = QString::fromUtf8(node.name);
                row["parent"] = table.text(none);
                row["splittype"] = typeName(node.splitType);
                row["duration"] = row.value("duration").toDouble() + double(node.duration);
            }
        }
        table.rows = rows.values();
        return table;
    }
    if (id == QLatin1String("src_item_days")) {
        Table table(listFixed());
        table.replaceNulls = replaceNulls;
        QHash<QString, QVariant> sum;
        for (const auto &day : days) {
            ListNode node;
            QByteArray error;
            itemAnswer(model, query("/Sales?Group/Web?Host/", HostType, day.first, day.second),
                       &node, &error);
            node.extraMask = 0;
            if (graphValues == FloatValues13) {
                for (quint64 &value : node.values)
                    value = quint64(asFloat(double(value)));
            }
            listColumns(table, node, StatisticsFamily);
            const QHash<QString, QVariant> row = listRow(table, node, StatisticsFamily, none, {});
            for (auto it = row.cbegin(); it != row.cend(); ++it) {
                sum[it.key()] = it.value().type() == QVariant::Double
                        ? QVariant(sum.value(it.key()).toDouble() + it.value().toDouble())
                        : it.value();
            }
        }
        table.rows << sum;
        table.fill(QVariant());
        return table;
    }
    const QPair<QByteArray, QByteArray> lastDay = days.last();
    if (id == QLatin1String("src_subcountlist_days")) {
        Table table({ "name", "parent", "splittype", "subscriber_count" });
        table.replaceNulls = replaceNulls;
        SubscriberListAnswer answer(model, query("/Subscribers?Group/", GroupType,
                                                 lastDay.first, lastDay.second));
        for (const SubscriberNode &node : drain(answer)) {
            table.rows << QHash<QString, QVariant> {
                { "name", QString::fromUtf8(node.name) }, { "parent", table.text(none) },
                { "splittype", typeName(node.splitType) },
                { "subscriber_count", double(node.count) } };
        }
        return table;
    }
    if (id == QLatin1String("src_subcount_days")) {
        Table table({ "name", "parent", "splittype", "subscriber_count" });
        table.replaceNulls = replaceNulls;
        quint32 count = 0;
        QByteArray error;
        subscriberCountAnswer(model, query("/Subscribers?Group/alice?Subscriber/", 0,
                                           lastDay.first, lastDay.second),
                              &count, &error);
        table.rows << QHash<QString, QVariant> {
            { "name", QStringLiteral("alice") }, { "parent", table.text(none) },
            { "splittype", QStringLiteral("StatisticsObject") },
            { "subscriber_count", double(count) } };
        return table;
    }
    if (id == QLatin1String("src_wild_days")) {
        // Each host with children, listed for every day; its name is its rows' parent.
        Table table(listFixed());
        table.replaceNulls = replaceNulls;
        for (const char *host : { "Web", "Mail" }) {
            QList<Query> queries;
            for (const auto &day : days) {
                queries << query("/Sales?Group/" + QByteArray(host) + "?Host/", HostType,
                                 day.first, day.second);
            }
            const Table summed = summedListTable(queries, QLatin1String(host));
            for (const QString &column : summed.columns) {
                if (!table.columns.contains(column))
                    table.columns << column;
            }
            table.rows += summed.rows;
        }
        table.fill(0.0);
        return table;
    }
    if (id == QLatin1String("src_subitemlist_days")) {
        Table table({ "name", "parent", "splittype" });
        table.replaceNulls = replaceNulls;
        SubItemListAnswer answer(model, query("/Sales?Group/", GroupType, lastDay.first,
                                              lastDay.second));
        for (const SubItemNode &node : drain(answer)) {
            table.rows << countRow(table, node.counts, QString::fromUtf8(node.name), none,
                                   typeName(node.splitType));
        }
        table.fill(0.0);
        return table;
    }
    if (id == QLatin1String("src_subitem_days")) {
        Table table({ "name", "parent", "splittype" });
        table.replaceNulls = replaceNulls;
        SubItemCounts counts;
        QByteArray error;
        subItemCountAnswer(model, query("/Sales?Group/", GroupType, lastDay.first,
                                        lastDay.second),
                           &counts, &error);
        table.rows << countRow(table, counts, QStringLiteral("Sales"), none,
                               QStringLiteral("Group"));
        table.fill(QVariant());
        return table;
    }
    // 2024-09-08 begins at 01:00 in America/Santiago.
    if (id == QLatin1String("src_day_gap"))
        return listTable(query("/Sales?Group/", GroupType, "2024-09-08"), none);
    if (id == QLatin1String("src_days_gap")) {
        return summedListTable({ query("/Sales?Group/Web?Host/", HostType, "2024-09-07 00:00",
                                       "2024-09-07 23:59"),
                                 query("/Sales?Group/Web?Host/", HostType, "2024-09-08 01:00",
                                       "2024-09-08 23:59"),
                                 query("/Sales?Group/Web?Host/", HostType, "2024-09-09 00:00",
                                       "2024-09-09 23:59") },
                               none);
    }
    if (id == QLatin1String("src_totals_gap"))
        return webTotalsTable(QDate(2024, 9, 7), 3);
    if (id == QLatin1String("src_graph_gap")) {
        // 288 values of a day become 289, to the next day's first instant.
        Table table({ "timestamp", "parent", "name" });
        table.replaceNulls = replaceNulls;
        Query q = query("/Sales?Group/Web?Host/", HostType, "2024-09-07 00:00",
                        "2024-09-08 01:00");
        q.numValues = 289;
        addGraphRows(table, q, none, none, false);
        table.fill(QVariant());
        return table;
    }
    return Table({ QStringLiteral("no expectation for ") + id });
}
