// The data sources as Tallyscope runs them: fetcher151 as a child process against
// cvdb-testserver, its stream read as XML and every table read back through SQL and compared
// with the rows computed from the server's model. Built twice: for SQLite output (label
// sources) and, with CV_SOURCES_ODBC, for PostgreSQL through unixODBC (label odbc).
#include "statsmodel.h"
#include "testserverprocess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <cmath>

namespace {

#ifdef CV_SOURCES_ODBC
const bool odbc = true;
const char mainAddress[] = "127.0.0.90";
const char failingAddress[] = "127.0.0.92";
#else
const bool odbc = false;
const char mainAddress[] = "127.0.0.80";
const char failingAddress[] = "127.0.0.82";
const char slowAddress[] = "127.0.0.81";
#endif
const quint64 seed = 7;
const int bulkHosts = 2000;
const int runLimitMs = 300000;

using TestModel::ListNode;

// One element of the stream with its attributes.
struct Element
{
    QString name;
    QXmlStreamAttributes attributes;

    QString value(const char *attribute) const { return attributes.value(attribute).toString(); }
};

struct Run
{
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QByteArray err;
    QList<Element> elements;
    QString xmlError;

    QList<Element> named(const QString &name) const
    {
        QList<Element> found;
        for (const Element &element : elements) {
            if (element.name == name)
                found << element;
        }
        return found;
    }
    QStringList texts(const QString &name) const
    {
        QStringList found;
        for (const Element &element : named(name))
            found << element.value("text");
        return found;
    }
    // The last status text of a task.
    QString status(int task) const
    {
        QString text;
        for (const Element &element : named(QStringLiteral("text"))) {
            if (element.value("id") == QString::number(task))
                text = element.value("value");
        }
        return text;
    }
};

QString binary(const char *name)
{
    return QDir(qEnvironmentVariable("CV_BIN_DIR")).filePath(QLatin1String(name));
}

QString fixture(const char *name)
{
    return QFINDTESTDATA("data") + QLatin1Char('/') + QLatin1String(name);
}

// --- What the tables must hold --------------------------------------------------------------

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

// A table as rows of column name -> value; value columns are named as the fetcher names them
// (only [A-Za-z0-9_], the second of two equal names with "_2"), in the order they are made.
struct Table
{
    QStringList columns;
    QHash<QString, QString> columnOf;
    QList<QHash<QString, QVariant>> rows;
    bool replaceNulls = false;

    explicit Table(const QStringList &fixed = QStringList()) : columns(fixed) {}

    QString column(const QString &key, const QString &serverName)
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
    QVariant text(const QString &value) const
    {
        return value.isNull() && replaceNulls ? QVariant(QStringLiteral("")) : QVariant(value);
    }
    // Every row gets every column; those a row has no value for get missing.
    void fill(const QVariant &missing)
    {
        for (auto &row : rows) {
            for (const QString &name : qAsConst(columns)) {
                if (!row.contains(name))
                    row.insert(name, missing);
            }
        }
    }
};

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

template<typename Answer>
QVector<ListNode> nodesOf(Answer &answer)
{
    if (!answer.ok())
        qWarning("model: %s", answer.error().constData());
    return TestModel::drain(answer);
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

// Graph records: by each record's own fields, no time twice, empty rows left out on request.
void addGraphRows(Table &table, const TestModel::Model &model, const TestModel::Query &q,
                  const QString &parent, const QString &name, bool skipEmpty)
{
    TestModel::GraphAnswer answer(model, q);
    if (!answer.ok())
        qWarning("model: %s", answer.error().constData());
    const TestModel::Family family = answer.target().family;
    const QVector<TestModel::GraphRecord> records = TestModel::drain(answer);
    for (const TestModel::Field &field : TestModel::fields(family).graphs) {
        if (field.id != 0x1000)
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
        bool stored = false;
        int ints = 0;
        int reals = 0;
        for (int bit = 0; bit < 24; ++bit) {
            if (!(record.fieldMask & (1u << bit)))
                continue;
            const TestModel::Field *field = graphField(family, bit);
            QVariant value;
            if (TestModel::GraphIntegerBits & (1u << bit)) {
                const qint64 number = record.ints.value(ints++);
                value = double(number);
                stored |= number >= 0;
            } else {
                const double number = record.reals.value(reals++);
                value = std::isnan(number) ? QVariant() : QVariant(number);
                stored |= field->id != 0x1000 && !std::isnan(number) && number >= 0;
            }
            if (field && field->id != 0x1000)
                row[table.columnOf.value(QStringLiteral("f:") + field->name)] = value;
        }
        for (int bit = 0; bit < record.vtypes.size(); ++bit) {
            if (!(record.vtypeMask & (1u << bit)))
                continue;
            const double number = record.vtypes.at(bit);
            row[table.columnOf.value(QStringLiteral("v:") + typeName(0x201 + bit))] =
                std::isnan(number) ? QVariant() : QVariant(number);
            stored |= !std::isnan(number) && number >= 0;
        }
        if (skipEmpty && !stored)
            continue;
        table.rows << row;
    }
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

class tst_FetcherSources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void runEndsWell();
    void tables_data();
    void tables();
    void keys();
    void serverErrorsFailTheirSource();
    void rejectedSources_data();
    void rejectedSources();
#ifndef CV_SOURCES_ODBC
    void tenCommandsInFlight();
    void fetcher150RefusesServer151();
#endif

private:
    Run runFetcher(const char *program, const QString &address, const QString &input,
                   const QStringList &extra = QStringList());
    QSqlDatabase reader();
    Table readTable(const QString &name);
    Table expected(const QString &id);

    QTemporaryDir dir;
    std::unique_ptr<TestServerProcess> server;
    std::unique_ptr<TestServerProcess> failingServer;
    TestModel::Model model { seed, bulkHosts };
    QString databasePath;
    QString frameLog;
    Run kinds;
    Run failures;
};

void tst_FetcherSources::initTestCase()
{
    QVERIFY(dir.isValid());
    QCOMPARE(qEnvironmentVariable("TZ"), QStringLiteral("UTC"));
    if (odbc) {
        QVERIFY2(!qEnvironmentVariable("CV_PG_DSN").isEmpty(),
                 "run under ctest: the server comes from the fixture postgres");
    }
    frameLog = dir.filePath(QStringLiteral("frames.log"));
    server.reset(new TestServerProcess(QLatin1String(mainAddress)));
    QVERIFY2(server->start({ QStringLiteral("--seed=%1").arg(seed),
                             QStringLiteral("--model-scale=%1").arg(bulkHosts),
                             QStringLiteral("--frame-log=") + frameLog }),
             qPrintable(server->errorString()));
    failingServer.reset(new TestServerProcess(QLatin1String(failingAddress)));
    QVERIFY2(failingServer->start({ QStringLiteral("--seed=%1").arg(seed),
                                    QStringLiteral("--scenario=fail-path=/Lab?Group/Gaps?Host/") }),
             qPrintable(failingServer->errorString()));

    databasePath = dir.filePath(QStringLiteral("run.sqlite"));
    kinds = runFetcher("fetcher151", QLatin1String(mainAddress), fixture("sources_kinds.xml"));
    failures = runFetcher("fetcher151", QLatin1String(failingAddress),
                          fixture("sources_failures.xml"));
}

void tst_FetcherSources::cleanupTestCase()
{
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    if (server)
        QVERIFY2(server->stop(), qPrintable(server->errorString()));
    if (failingServer)
        QVERIFY2(failingServer->stop(), qPrintable(failingServer->errorString()));
}

Run tst_FetcherSources::runFetcher(const char *program, const QString &address,
                                   const QString &input, const QStringList &extra)
{
    QStringList arguments = {
        QStringLiteral("--server=") + address,
        QStringLiteral("--user=") + QLatin1String(TestServerProcess::defaultUser),
        QStringLiteral("--password=") + QLatin1String(TestServerProcess::defaultPassword),
        QStringLiteral("--input=") + input,
        QStringLiteral("--batch"),
    };
    if (odbc) {
        // Keys cannot hold NULL on PostgreSQL, so ODBC runs replace null texts.
        arguments << QStringLiteral("--output-type=odbc")
                  << QStringLiteral("--output=") + qEnvironmentVariable("CV_PG_DSN")
                  << QStringLiteral("--output-username=") + qEnvironmentVariable("CV_PG_USER")
                  << QStringLiteral("--output-password=")
                         + qEnvironmentVariable("CV_PG_PASSWORD")
                  << QStringLiteral("--replacenulls");
    } else {
        arguments << QStringLiteral("--output-type=sqlite")
                  << QStringLiteral("--output=") + databasePath << QStringLiteral("--async");
    }
    arguments << extra;
    Run run;
    QProcess process;
    process.start(binary(program), arguments);
    if (!process.waitForStarted(runLimitMs) || !process.waitForFinished(runLimitMs))
        return run;
    run.exitCode = process.exitCode();
    run.exitStatus = process.exitStatus();
    run.err = process.readAllStandardError();
    QXmlStreamReader xml(process.readAllStandardOutput());
    int depth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement)
            --depth;
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (++depth == 2)
            run.elements << Element { xml.name().toString(), xml.attributes() };
    }
    if (xml.hasError())
        run.xmlError = xml.errorString();
    return run;
}

QSqlDatabase tst_FetcherSources::reader()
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
            db.setDatabaseName(databasePath);
        }
    }
    if (!db.isOpen())
        db.open();
    return db;
}

Table tst_FetcherSources::readTable(const QString &name)
{
    Table table;
    QSqlQuery query(reader());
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

Table tst_FetcherSources::expected(const QString &id)
{
    using namespace TestModel;
    const QString none;
    if (id == QLatin1String("src_list") || id == QLatin1String("src_list_included")
        || id == QLatin1String("src_list_distribution")) {
        Table table(listFixed());
        table.replaceNulls = odbc;
        ListAnswer answer(model, query("/Sales?Group/", GroupType), false);
        QVector<ListNode> nodes = nodesOf(answer);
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
        Table table(listFixed());
        table.replaceNulls = odbc;
        QMap<QString, QHash<QString, QVariant>> sums;
        for (const QByteArray &path : { QByteArray("/Sales?Group/Web?Host/"),
                                        QByteArray("/Lab?Group/Web?Host/") }) {
            for (int day : { 1, 2 }) {
                ListAnswer answer(model, query(path, HostType, customDay(day).first,
                                               customDay(day).second), false);
                for (const ListNode &node : nodesOf(answer)) {
                    listColumns(table, node, StatisticsFamily);
                    QHash<QString, QVariant> row = listRow(table, node, StatisticsFamily,
                                                           QStringLiteral("Web"), {});
                    QHash<QString, QVariant> &sum = sums[QString::fromUtf8(node.name)];
                    for (auto it = row.cbegin(); it != row.cend(); ++it) {
                        if (it.value().type() == QVariant::Double)
                            sum[it.key()] = sum.value(it.key()).toDouble() + it.value().toDouble();
                        else
                            sum[it.key()] = it.value();
                    }
                }
            }
        }
        table.rows = sums.values();
        table.fill(0.0);
        return table;
    }
    if (id == QLatin1String("src_list_max")) {
        Table table(listFixed());
        table.replaceNulls = odbc;
        Query q = query("/Lab?Group/", GroupType);
        q.maxResult = 2;
        q.sortOrder = 0xFFFFFFFFu;
        ListAnswer answer(model, q, true);
        QVector<ListNode> kept;
        for (const ListNode &node : nodesOf(answer)) {
            listColumns(table, node, StatisticsFamily);
            if (node.filterMask & 1u)
                kept << node;
        }
        addListRows(table, kept, StatisticsFamily, none);
        table.fill(0.0);
        return table;
    }
    if (id == QLatin1String("src_list_thresholds")) {
        Table table(listFixed());
        table.replaceNulls = odbc;
        Query q = query("/Lab?Group/", GroupType);
        q.thresholds.fieldMask = 1u << 9;
        q.thresholds.minimums = { 100000 };
        q.thresholds.maximums = { 900000 };
        ListAnswer answer(model, q, false);
        addListRows(table, nodesOf(answer), StatisticsFamily, none);
        table.fill(0.0);
        return table;
    }
    if (id == QLatin1String("src_bulk")) {
        Table table(listFixed());
        table.replaceNulls = odbc;
        ListAnswer answer(model, query("/Bulk?Group/", GroupType), false);
        addListRows(table, nodesOf(answer), StatisticsFamily, none);
        table.fill(0.0);
        return table;
    }
    if (id == QLatin1String("src_merged")) {
        Table table(listFixed());
        table.replaceNulls = odbc;
        Query q = query(QByteArray(), 1);
        // The command lists the paths last first.
        q.paths = { "/Sales?Group/Mail?Host/", "/Sales?Group/Web?Host/" };
        q.operand = 1;
        MergedAnswer answer(model, q);
        addListRows(table, nodesOf(answer), StatisticsFamily, none);
        table.fill(0.0);
        return table;
    }
    if (id == QLatin1String("src_recursive")) {
        Table table(listFixed());
        table.replaceNulls = odbc;
        Query q = query("/Lab?Group/", GroupType);
        q.depth = 2;
        RecursiveAnswer answer(model, q);
        addListRows(table, nodesOf(answer), StatisticsFamily, none);
        table.fill(0.0);
        return table;
    }
    if (id == QLatin1String("src_item") || id == QLatin1String("src_wild_items")) {
        Table table(listFixed());
        table.replaceNulls = odbc;
        QList<QPair<QByteArray, QString>> items;
        if (id == QLatin1String("src_item")) {
            items = { { "/Sales?Group/Web?Host/", "Sales" },
                      { "/Lab?Group/O'Brien?Host/", "Lab" } };
        } else {
            // Groups of the root, then their hosts that have children.
            for (const char *group : { "Sales", "Lab", "Subscribers", "Bulk" }) {
                const QByteArray groupPath = "/" + QByteArray(group) + "?Group/";
                ListAnswer answer(model, query(groupPath, GroupType), false);
                for (const ListNode &node : nodesOf(answer)) {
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
        table.replaceNulls = odbc;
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
        table.replaceNulls = odbc;
        for (const char *host : { "Quiet", "Echo", "Gaps", "Wide" }) {
            Query q = query("/Lab?Group/" + QByteArray(host) + "?Host/", HostType);
            q.numValues = 24;
            addGraphRows(table, model, q, QStringLiteral("Lab"), QLatin1String(host), true);
        }
        table.fill(QVariant());
        return table;
    }
    if (id == QLatin1String("src_graph_day") || id == QLatin1String("src_wild_graph")) {
        Table table({ "timestamp", "parent", "name" });
        table.replaceNulls = odbc;
        if (id == QLatin1String("src_graph_day")) {
            // 288 values of a day become 289, from midnight to midnight.
            Query q = query("/Sales?Group/Web?Host/", HostType, "2024-03-01 00:00",
                            "2024-03-02 00:00");
            q.numValues = 289;
            q.graphMode = 1;
            q.usage = 1;
            addGraphRows(table, model, q, none, none, false);
        } else {
            Query q = query("/Lab?Group/mail.1?Host/", HostType);
            q.numValues = 2;
            addGraphRows(table, model, q, QStringLiteral("Lab"), QStringLiteral("mail.1"), false);
        }
        table.fill(QVariant());
        return table;
    }
    if (id == QLatin1String("src_totals")) {
        Table table({ "timestamp", "parent", "name", "offset" });
        for (int day = 1; day < 15; ++day) {
            const QDate date(2024, 3, day);
            ListAnswer answer(model, query("/Sales?Group/", HostType,
                                           date.toString(Qt::ISODate).toLatin1()), false);
            for (const ListNode &node : nodesOf(answer)) {
                if (node.name != "Web" || node.splitType != HostType)
                    continue;
                listColumns(table, node, StatisticsFamily);
                QHash<QString, QVariant> row = listRow(table, node, StatisticsFamily, none, {});
                row.remove("depth");
                row.remove("splittype");
                row["parent"] = QStringLiteral("");
                row["timestamp"] = QDateTime(date, QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
                row["offset"] = 0;
                table.rows << row;
            }
        }
        table.fill(0.0);
        return table;
    }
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
        table.replaceNulls = odbc;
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
        table.replaceNulls = odbc;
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
        table.replaceNulls = odbc;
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
        table.replaceNulls = odbc;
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
            addListRows(table, nodesOf(answer), StatisticsFamily, QLatin1String(host));
        }
        table.fill(0.0);
        return table;
    }
    return Table({ QStringLiteral("no expectation for ") + id });
}

void tst_FetcherSources::runEndsWell()
{
    QCOMPARE(kinds.exitStatus, QProcess::NormalExit);
    QVERIFY2(kinds.exitCode == 0, kinds.err.constData());
    QVERIFY2(kinds.xmlError.isEmpty(), qPrintable(kinds.xmlError));
    QCOMPARE(kinds.texts(QStringLiteral("error")), QStringList());
    QCOMPARE(kinds.named(QStringLiteral("cvdberror")).size(), 0);
    for (int task = 1; task <= 22; ++task)
        QCOMPARE(kinds.status(task), QStringLiteral("Done"));
    // The unknown threshold field is named once.
    QCOMPARE(kinds.texts(QStringLiteral("warning"))
                 .filter(QStringLiteral("threshold field \"Nope\""))
                 .size(),
             1);
}

void tst_FetcherSources::tables_data()
{
    QTest::addColumn<QString>("id");
    for (const char *id : { "src_list", "src_list_periods", "src_list_max",
                            "src_list_thresholds", "src_list_distribution", "src_list_included",
                            "src_bulk", "src_merged", "src_recursive", "src_item",
                            "src_duration", "src_graph", "src_graph_day", "src_totals",
                            "src_subcount", "src_subcountlist", "src_subcountgraph",
                            "src_subitem", "src_subitemlist", "src_wild_list", "src_wild_graph",
                            "src_wild_items" })
        QTest::newRow(id) << QString::fromLatin1(id);
}

void tst_FetcherSources::tables()
{
    QFETCH(QString, id);
    const Table stored = readTable(id);
    const Table wanted = expected(id);
    QStringList storedColumns = lowered(stored.columns);
    QStringList wantedColumns = lowered(wanted.columns);
    storedColumns.sort();
    wantedColumns.sort();
    QCOMPARE(storedColumns, wantedColumns);
    QVERIFY(!wanted.rows.isEmpty());
    QCOMPARE(stored.rows.size(), wanted.rows.size());
    QCOMPARE(canonicalRows(stored.rows), canonicalRows(wanted.rows));
}

void tst_FetcherSources::keys()
{
    // ODBC tables get their key once the source has ended; SQLite ones when they are made.
    QSqlQuery query(reader());
    if (odbc) {
        QVERIFY(query.exec(QStringLiteral(
            "SELECT table_name FROM information_schema.table_constraints "
            "WHERE constraint_type = 'PRIMARY KEY' AND table_name LIKE 'src\\_%'")));
    } else {
        QVERIFY(query.exec(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND sql LIKE '%PRIMARY KEY%'")));
    }
    QStringList keyed;
    while (query.next())
        keyed << query.value(0).toString();
    keyed.sort();
    QStringList all = { "src_bulk", "src_duration", "src_graph", "src_graph_day", "src_item",
                        "src_list", "src_list_distribution", "src_list_included",
                        "src_list_max", "src_list_periods", "src_list_thresholds",
                        "src_merged", "src_recursive", "src_subcount", "src_subcountgraph",
                        "src_subcountlist", "src_subitem", "src_subitemlist", "src_totals",
                        "src_wild_graph", "src_wild_items", "src_wild_list", "src_failing" };
    all.sort();
    QCOMPARE(keyed, all);
}

void tst_FetcherSources::serverErrorsFailTheirSource()
{
    QCOMPARE(failures.exitStatus, QProcess::NormalExit);
    QVERIFY2(failures.exitCode == 0, failures.err.constData());
    const QList<Element> errors = failures.named(QStringLiteral("cvdberror"));
    QCOMPARE(errors.size(), 1);
    const Element &error = errors.first();
    QCOMPARE(error.value("type"), QStringLiteral("graph"));
    QCOMPARE(error.value("path"), QStringLiteral("/Lab?Group/Gaps?Host/"));
    QCOMPARE(error.value("msg"), QStringLiteral("Simulated failure for \"/Lab?Group/Gaps?Host/\""));
    QCOMPARE(error.value("startdate"), QStringLiteral("2024-03-01"));
    QCOMPARE(error.value("splittype"), QStringLiteral("Host"));
    QCOMPARE(error.value("numvalues"), QStringLiteral("2"));
    QCOMPARE(failures.status(error.value("id").toInt()), QStringLiteral("Failed"));
    QCOMPARE(failures.status(1), QStringLiteral("Failed"));

    // The other path of the source is written all the same.
    const Table stored = readTable(QStringLiteral("src_failing"));
    Table wanted({ "timestamp", "parent", "name" });
    wanted.replaceNulls = odbc;
    TestModel::Query q = query("/Lab?Group/Web?Host/", TestModel::HostType);
    q.numValues = 2;
    addGraphRows(wanted, model, q, QStringLiteral("Lab"), QStringLiteral("Web"), false);
    wanted.fill(QVariant());
    QCOMPARE(canonicalRows(stored.rows), canonicalRows(wanted.rows));
}

void tst_FetcherSources::rejectedSources_data()
{
    QTest::addColumn<int>("task");
    QTest::addColumn<QString>("error");

    QTest::newRow("id with a blank") << 2 << "Invalid data source id: src bad id";
    QTest::newRow("no path") << 3 << "No paths are defined in source src_no_path, skipping.";
    QTest::newRow("depth 300") << 4 << "Invalid data source (src_deep), depth 300 is above 255.";
    QTest::newRow("February 30") << 5
        << "Invalid data source (src_unreadable), the interval \"custom,2024-02-30 00:00,"
           "2024-03-02 00:00\" holds a period that cannot be read.";
    QTest::newRow("key clause with a statement") << 6
        << "Invalid data source (src_bad_key), the custom key \"PRIMARY KEY (name)); DROP TABLE "
           "src_failing; --\" is no key over column names.";
}

void tst_FetcherSources::rejectedSources()
{
    QFETCH(int, task);
    QFETCH(QString, error);
    QVERIFY2(failures.texts(QStringLiteral("error")).contains(error),
             qPrintable(failures.texts(QStringLiteral("error")).join(QLatin1Char('\n'))));
    QCOMPARE(failures.status(task), QStringLiteral("Skipped"));
}

#ifndef CV_SOURCES_ODBC
void tst_FetcherSources::tenCommandsInFlight()
{
    // Every reply leaves 300 ms after it was made: all a source sends at once is in the log
    // before the first answer.
    const QString slowLog = dir.filePath(QStringLiteral("slow.log"));
    TestServerProcess slow { QLatin1String(slowAddress) };
    QVERIFY2(slow.start({ QStringLiteral("--seed=%1").arg(seed),
                          QStringLiteral("--scenario=delay=300"),
                          QStringLiteral("--frame-log=") + slowLog }),
             qPrintable(slow.errorString()));
    const Run run = runFetcher("fetcher151", QLatin1String(slowAddress),
                               fixture("sources_many.xml"));
    QVERIFY2(slow.stop(), qPrintable(slow.errorString()));
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QCOMPARE(run.status(1), QStringLiteral("Done"));

    QFile log(slowLog);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QRegularExpression request(QStringLiteral("^#\\d+ frame 0x19a02 "));
    const QRegularExpression answered(QStringLiteral("^#\\d+ answered 0x19a02 "));
    int inFlight = 0;
    int most = 0;
    int requests = 0;
    for (const QByteArray &line : log.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line);
        if (request.match(text).hasMatch()) {
            ++requests;
            most = qMax(most, ++inFlight);
        } else if (answered.match(text).hasMatch()) {
            --inFlight;
        }
    }
    QCOMPARE(requests, 20);
    QCOMPARE(inFlight, 0);
    QCOMPARE(most, 10);
    QCOMPARE(readTable(QStringLiteral("src_many")).rows.size(), 4);
}

void tst_FetcherSources::fetcher150RefusesServer151()
{
    const Run run = runFetcher("fetcher150", QLatin1String(mainAddress),
                               fixture("sources_many.xml"));
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.texts(QStringLiteral("error"))
                 .contains(QStringLiteral("CVDB connection error: This system is running an "
                                          "incompatible version of Corvane DB protocol.\n"
                                          "Client version is 15.0, server version is 15.1")),
             qPrintable(run.texts(QStringLiteral("error")).join(QLatin1Char('\n'))));
}
#endif

QTEST_GUILESS_MAIN(tst_FetcherSources)
#include "tst_fetchersources.moc"
