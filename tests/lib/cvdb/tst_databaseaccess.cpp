/*
 * Checks CV::DatabaseAccess against real SQLite files in a temporary folder, and reads back what
 * it writes with the sqlite3 command-line program instead of Qt's driver. Each slot builds its own
 * DatabaseAccess, usually opens it through openSqlite, and attaches a QueryErrorLog to count and
 * inspect the queryError reports it emits. The cases cover the per-object connection name and the
 * error flag, which executeQuery and setDriver reset but binding does not. They also cover error
 * prefixes and source locations, batch and row inserts in QVariant and typed form, transactions,
 * navigation, the text row reader and identifier checks. When the sqlite3 helper fails it returns
 * a marked failure text, so the failure shows up as a mismatch in the comparison that uses it.
 */
#include "databaseaccess.h"
#include "queryerrorlog.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlField>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <limits>

#include <sqlite3.h>

// The database access on SQLite files; what it writes is read back with the sqlite3 program.
class TstDatabaseAccess : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function, so a temporary folder that could not be created fails each
    // test at once.
    void init();

    void connectionNamesAreOwnAndIndependent();
    void openReportsConnectionFailure();
    void executeBeforeSetDriverReportsNotOpen();
    void executeOpensAnAddedConnection();
    void setDriverClearsTheFlag();
    void boundValuesReachTheFileUnchanged();
    void failedSelectCarriesPrefixAndLocation();
    void batchAfterRefusedPrepare();
    // Slots ending in _data feed named rows to the slot of the same name without the suffix, which
    // reads them with QFETCH.
    void rowsStoreWhatABatchStores_data();
    void rowsStoreWhatABatchStores();
    void failedRowStopsAndReportsItsValues();
    void typedRowsStoreWhatTheirQVariantsStore_data();
    void typedRowsStoreWhatTheirQVariantsStore();
    void failedTypedRowReportsItsValues();
    void rowsAfterRefusedPrepare();
    void callsWithoutConnectionOnlySetTheFlag();
    void transactions();
    void transactionWaitsForAnotherWriter();
    void failedCommitIsReported();
    void transactionThatCannotBeginIsReported();
    void tablesListsUserTables();
    void recordAndNavigation();
    void forwardOnlyQueryCannotGoBack();
    void rowsAsTextAreTheTextsOfTheValues_data();
    void rowsAsTextAreTheTextsOfTheValues();
    void rowsAsTextReadEachRowOnce();
    void rowAsTextThatFailsIsReported();
    void closeRemovesTheConnection();
    void isValidIdentifier_data();
    void isValidIdentifier();

private:
    // Every file lives in the one temporary folder; data-driven tests that reuse a name such as
    // rows.db remove the file first.
    QString dbPath(const QString &name) const { return dir.filePath(name); }
    static QString sqlite3(const QString &file, const QString &sql);
    static void openSqlite(CV::DatabaseAccess *db, const QString &file);

    // Shared by all slots for the whole run, so files written by earlier slots stay until the test
    // object is destroyed.
    QTemporaryDir dir;
};

// Runs sqlite3 in batch mode with the SQL as its last argument and returns standard output, one
// row per line with columns joined by '|', as in "1|it's\n". A start failure, a 30-second timeout
// or a nonzero exit instead yields 'sqlite3 failed: ' plus the error output, which no expected
// value matches.
QString TstDatabaseAccess::sqlite3(const QString &file, const QString &sql)
{
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), file, sql});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return "sqlite3 failed: " + QString::fromUtf8(process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput());
}

// QVERIFY inside a helper only returns from the helper, so a failed open is recorded but the
// calling test goes on with its own checks.
void TstDatabaseAccess::openSqlite(CV::DatabaseAccess *db, const QString &file)
{
    db->setDriver(CV::DatabaseAccess::SQLite);
    db->open(file, QString(), QString());
    QVERIFY(!db->hasError());
}

void TstDatabaseAccess::init()
{
    QVERIFY(dir.isValid());
}

// Each object's connection is named 'cvclient-' followed by its own address, so two objects hold
// two separate connections and closing one removes only its own name.
void TstDatabaseAccess::connectionNamesAreOwnAndIndependent()
{
    CV::DatabaseAccess first;
    CV::DatabaseAccess second;
    openSqlite(&first, dbPath("first.db"));
    openSqlite(&second, dbPath("second.db"));

    const QStringList names = QSqlDatabase::connectionNames();
    const QString firstName = QStringLiteral("cvclient-") + QString::number(qintptr(&first));
    const QString secondName = QStringLiteral("cvclient-") + QString::number(qintptr(&second));
    QVERIFY(names.contains(firstName));
    QVERIFY(names.contains(secondName));

    // A table created through one object appears only in that object's file.
    first.executeQuery("CREATE TABLE a (x INTEGER)");
    second.executeQuery("CREATE TABLE b (y INTEGER)");
    QCOMPARE(first.tables(), QStringList{"a"});
    QCOMPARE(second.tables(), QStringList{"b"});

    // Once the first is closed the second still writes, and sqlite3 finds the row in second.db.
    first.close();
    QVERIFY(!QSqlDatabase::connectionNames().contains(firstName));
    second.executeQuery("INSERT INTO b VALUES (7)");
    QVERIFY(!second.hasError());
    QCOMPARE(sqlite3(dbPath("second.db"), "SELECT y FROM b"), QString("7\n"));
}

// A folder that does not exist makes the SQLite open fail. The single log entry starts with
// QueryErrorLog::connectFailure for the name rather than with the prefix set before, carries more
// text after it and has no location.
void TstDatabaseAccess::openReportsConnectionFailure()
{
    CV::DatabaseAccess db;
    db.setErrorPrefix("ignored prefix: ");
    QueryErrorLog errors(&db);
    const QString name = dbPath("no/such/folder/run.db");
    db.setDriver(CV::DatabaseAccess::SQLite);
    db.open(name, QString(), QString());

    QVERIFY(db.hasError());
    QCOMPARE(errors.count(), 1);
    const QString expectedStart = QueryErrorLog::connectFailure(name);
    QVERIFY2(errors.last().text.startsWith(expectedStart), qPrintable(errors.last().text));
    QVERIFY(errors.last().text.size() > expectedStart.size());
    QVERIFY(errors.last().location.isNull());

    // A later successful open clears the flag, though the driver still holds the old error.
    db.open(dbPath("fine.db"), QString(), QString());
    // The reopen sets no error and adds no log entry, so the count stays at 1.
    QVERIFY(!db.hasError());
    QCOMPARE(errors.count(), 1);
}

// Without setDriver there is no connection. executeQuery reports the prefix followed by 'Database
// not open.', marks the entry as having had a query, keeps the given location and leaves no row
// for next.
void TstDatabaseAccess::executeBeforeSetDriverReportsNotOpen()
{
    CV::DatabaseAccess db;
    db.setErrorPrefix("Unable to load data. ");
    QueryErrorLog errors(&db);
    const QSourceLocation where(QUrl("file:///templates/run.rdx"), 12, 5);
    db.executeQuery("SELECT 1", where);

    QVERIFY(db.hasError());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.last().text, QString("Unable to load data. Database not open."));
    QVERIFY(errors.last().hadQuery);
    QCOMPARE(errors.last().location, where);
    QVERIFY(!db.next());
}

// After setDriver alone, without open, executeQuery still runs on the added connection: SELECT 40
// + 2 yields one row whose first value is 42.
void TstDatabaseAccess::executeOpensAnAddedConnection()
{
    CV::DatabaseAccess db;
    QueryErrorLog errors(&db);
    db.setDriver(CV::DatabaseAccess::SQLite);
    db.executeQuery("SELECT 40 + 2");
    QVERIFY(!db.hasError());
    QCOMPARE(errors.count(), 0);
    QVERIFY(db.next());
    QCOMPARE(db.record().value(0).toInt(), 42);
}

// The first executeQuery fails for lack of a connection; setDriver alone then resets the flag.
void TstDatabaseAccess::setDriverClearsTheFlag()
{
    CV::DatabaseAccess db;
    db.executeQuery("SELECT 1");
    QVERIFY(db.hasError());
    db.setDriver(CV::DatabaseAccess::SQLite);
    QVERIFY(!db.hasError());
}

// Four rows bound as two column lists reach the file exactly as given: a quote, text shaped like
// SQL, non-ASCII text, and a null QString that sqlite3 shows as '<null>' through ifnull.
void TstDatabaseAccess::boundValuesReachTheFileUnchanged()
{
    const QString file = dbPath("bound.db");
    CV::DatabaseAccess db;
    QueryErrorLog errors(&db);
    openSqlite(&db, file);
    db.executeQuery("CREATE TABLE t (id INTEGER, name TEXT)");
    QVERIFY(db.prepareQuery("INSERT INTO t (id, name) VALUES (?, ?)"));
    // Each addBindValue call gives one placeholder's values for all rows; both lists hold four
    // values, one per row.
    db.addBindValue(QVariantList{1, 2, 3, 4});
    db.addBindValue(QVariantList{QString("it's"), QString("x'); DROP TABLE t; --"),
                                 QString::fromUtf8("Zürich ☃"), QVariant(QVariant::String)});
    QVERIFY(db.executeBatch());
    QVERIFY(!db.hasError());
    QCOMPARE(errors.count(), 0);

    QCOMPARE(sqlite3(file, "SELECT id || '|' || ifnull(name, '<null>') FROM t ORDER BY id"),
             QString::fromUtf8("1|it's\n2|x'); DROP TABLE t; --\n3|Zürich ☃\n4|<null>\n"));
}

void TstDatabaseAccess::failedSelectCarriesPrefixAndLocation()
{
    CV::DatabaseAccess db;
    QueryErrorLog errors(&db);
    openSqlite(&db, dbPath("select.db"));
    // The prefix has no trailing space, and the expected text joins it directly to the driver's
    // text.
    const QString prefix = QStringLiteral("Unable to select data for CSV export.");
    db.setErrorPrefix(prefix);
    const QSourceLocation where(QUrl("file:///templates/csv.rdx"), 30, 9);
    db.executeQuery("SELECT * FROM missing_table", where);

    QVERIFY(db.hasError());
    QCOMPARE(errors.count(), 1);
    // The prefix runs straight into the database's text.
    QCOMPARE(errors.last().text, prefix + errors.last().queryErrorText);
    // The database's part begins with SQLite's 'no such table' message for the table name.
    QVERIFY(errors.last().text.contains(prefix + "no such table: missing_table"));
    QCOMPARE(errors.last().location, where);

    // The next statement clears the flag and forgets the location.
    db.executeQuery("SELECT 1");
    QVERIFY(!db.hasError());
    // The second failure was given no location, so its entry has none, while the prefix stays set
    // across statements, as errorPrefix shows.
    db.executeQuery("SELECT nothing FROM nowhere");
    QCOMPARE(errors.count(), 2);
    QVERIFY(errors.last().location.isNull());
    QCOMPARE(db.errorPrefix(), prefix);
}

// A prepare on a missing table fails and reports its location. The executeBatch that follows also
// fails, is reported again with that same location and is marked as having had a query.
void TstDatabaseAccess::batchAfterRefusedPrepare()
{
    CV::DatabaseAccess db;
    QueryErrorLog errors(&db);
    openSqlite(&db, dbPath("batch.db"));
    const QSourceLocation where(QUrl("file:///templates/batch.rdx"), 7, 1);
    QVERIFY(!db.prepareQuery("INSERT INTO nowhere VALUES (?)", where));
    QVERIFY(db.hasError());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.last().location, where);

    db.addBindValue(QVariantList{1, 2});
    QVERIFY(!db.executeBatch());
    QVERIFY(db.hasError());
    QCOMPARE(errors.count(), 2);
    QCOMPARE(errors.last().location, where);
    QVERIFY(errors.last().hadQuery);
}

// Values of many QVariant types, including typed nulls and an invalid QVariant. Each is stored
// once by executeBatch and once by executeRows, and the test only requires the two paths to agree.
void TstDatabaseAccess::rowsStoreWhatABatchStores_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("int") << QVariant(-7);
    QTest::newRow("long long") << QVariant(Q_INT64_C(9007199254740993));
    QTest::newRow("unsigned int") << QVariant(4000000000u);
    QTest::newRow("unsigned long long") << QVariant(Q_UINT64_C(18446744073709551615));
    QTest::newRow("bool") << QVariant(true);
    QTest::newRow("double") << QVariant(2.5);
    QTest::newRow("NaN") << QVariant(qQNaN());
    QTest::newRow("null double") << QVariant(QVariant::Double);
    QTest::newRow("text") << QVariant(QStringLiteral("it's"));
    QTest::newRow("non-ASCII text") << QVariant(QString::fromUtf8("Zürich ☃ \xf0\x9f\x98\x80"));
    QTest::newRow("empty text") << QVariant(QStringLiteral(""));
    QTest::newRow("null text") << QVariant(QVariant::String);
    QTest::newRow("bytes") << QVariant(QByteArray("a\0b", 3));
    QTest::newRow("date and time")
        << QVariant(QDateTime(QDate(2024, 3, 1), QTime(12, 30, 5, 7), Qt::UTC));
    QTest::newRow("no value") << QVariant();
}

void TstDatabaseAccess::rowsStoreWhatABatchStores()
{
    QFETCH(QVariant, value);
    const QString file = dbPath("rows.db");
    // Every data row reuses rows.db, so removing it first gives empty tables.
    QFile::remove(file);
    CV::DatabaseAccess db;
    QueryErrorLog errors(&db);
    openSqlite(&db, file);
    db.executeQuery("CREATE TABLE batch (n INTEGER, v)");
    db.executeQuery("CREATE TABLE rows (n INTEGER, v)");
    QVERIFY(db.prepareQuery("INSERT INTO batch (n, v) VALUES (?, ?)"));
    db.addBindValue(QVariantList{1, 2});
    db.addBindValue(QVariantList{value, value});
    QVERIFY(db.executeBatch());
    // The statement is prepared for every reply a writer stores.
    for (int n = 1; n <= 2; ++n) {
        QVERIFY(db.prepareQuery("INSERT INTO rows (n, v) VALUES (?, ?)"));
        // executeRows takes a flat list and a column count: {n, value} with 2 columns is exactly
        // one row.
        QVERIFY(db.executeRows({ n, value }, 2));
    }
    QVERIFY(!db.hasError());
    QCOMPARE(errors.count(), 0);

    // typeof and quote show the storage class and the exact stored value, so both tables must
    // match in both. The startsWith check ensures the match is real rows and not two identical
    // sqlite3 failure texts.
    const QString stored = sqlite3(file, "SELECT n, typeof(v), quote(v) FROM rows ORDER BY n");
    QCOMPARE(stored, sqlite3(file, "SELECT n, typeof(v), quote(v) FROM batch ORDER BY n"));
    QVERIFY(stored.startsWith("1|"));
}

// Four rows go in one executeRows call with two columns, and the third repeats id 2, so the
// primary key rejects it.
void TstDatabaseAccess::failedRowStopsAndReportsItsValues()
{
    const QString file = dbPath("failedrow.db");
    CV::DatabaseAccess db;
    QueryErrorLog errors(&db);
    openSqlite(&db, file);
    db.executeQuery("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)");
    db.setErrorPrefix("Failed to insert values: ");
    const QSourceLocation where(QUrl("file:///templates/rows.rdx"), 3, 1);
    QVERIFY(db.prepareQuery("INSERT INTO t (id, name) VALUES (?, ?)", where));
    QVariantList reportedValues;
    // The handler copies the bound values of the QSqlQuery passed with the report; for the failing
    // row these are {2, 'again'}.
    connect(&db, &CV::DatabaseAccess::queryError,
            [&](const QString &, const QSqlQuery *query, const QSourceLocation &) {
                if (query)
                    reportedValues = query->boundValues().values();
            });
    // 8 values in rows of 2 make 4 rows. Rows 1 and 2 are written, row 3 fails, and the call
    // returns false without writing row 4 with id 3.
    QVERIFY(!db.executeRows({ 1, QString("one"), 2, QString("two"), 2, QString("again"), 3,
                              QString("three") },
                            2));
    QVERIFY(db.hasError());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(reportedValues, (QVariantList{ 2, QString("again") }));
    QCOMPARE(errors.last().text, "Failed to insert values: " + errors.last().queryErrorText);
    QVERIFY2(errors.last().text.contains("UNIQUE constraint failed"),
             qPrintable(errors.last().text));
    QCOMPARE(errors.last().location, where);
    // The rows before it stay for the caller to commit or roll back; none after it is written.
    QCOMPARE(sqlite3(file, "SELECT id || name FROM t ORDER BY id"), QString("1one\n2two\n"));
}

void TstDatabaseAccess::typedRowsStoreWhatTheirQVariantsStore_data()
{
    // kind chooses which CV::SqlValue factory builds the typed value; both null rows reach the
    // switch's default.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("kind");

    QTest::newRow("integer") << QVariant(qint64(7)) << int(CV::SqlValue::Integer);
    QTest::newRow("smallest integer")
        << QVariant(std::numeric_limits<qint64>::min()) << int(CV::SqlValue::Integer);
    QTest::newRow("real") << QVariant(2.5) << int(CV::SqlValue::Real);
    QTest::newRow("NaN") << QVariant(qQNaN()) << int(CV::SqlValue::Real);
    QTest::newRow("null double") << QVariant(QVariant::Double) << int(CV::SqlValue::Null);
    QTest::newRow("null text") << QVariant(QVariant::String) << int(CV::SqlValue::Null);
    QTest::newRow("text") << QVariant(QStringLiteral("it's")) << int(CV::SqlValue::Text);
    QTest::newRow("empty text") << QVariant(QStringLiteral("")) << int(CV::SqlValue::Text);
    // A float and non-ASCII text use the Variant kind, which refers by index to an entry of a
    // separate QVariant list.
    QTest::newRow("float as a QVariant") << QVariant(1.1f) << int(CV::SqlValue::Variant);
    QTest::newRow("non-ASCII text as a QVariant")
        << QVariant(QString::fromUtf8("Zürich ☃")) << int(CV::SqlValue::Variant);
}

// A typed value is bound as its QVariant is, by executeRows of QVariants.
void TstDatabaseAccess::typedRowsStoreWhatTheirQVariantsStore()
{
    QFETCH(QVariant, value);
    QFETCH(int, kind);
    const QString file = dbPath("typedrows.db");
    QFile::remove(file);
    CV::DatabaseAccess db;
    QueryErrorLog errors(&db);
    openSqlite(&db, file);
    db.executeQuery("CREATE TABLE variants (n INTEGER, v)");
    db.executeQuery("CREATE TABLE typed (n INTEGER, v)");
    QVERIFY(db.prepareQuery("INSERT INTO variants (n, v) VALUES (?, ?)"));
    QVERIFY(db.executeRows({ 1, value }, 2));

    // text is declared before typed and lives to the end of the function, so the pointer and
    // length given to fromText stay valid until executeRows has run.
    const QByteArray text = value.toString().toUtf8();
    QVector<QVariant> variants;
    CV::SqlValue typed;
    switch (kind) {
    case CV::SqlValue::Integer:
        typed = CV::SqlValue::fromInteger(value.toLongLong());
        break;
    case CV::SqlValue::Real:
        typed = CV::SqlValue::fromReal(value.toDouble());
        break;
    case CV::SqlValue::Text:
        typed = CV::SqlValue::fromText(text.constData(), text.size());
        break;
    case CV::SqlValue::Variant:
        variants << value;
        // Index 0 refers to variants[0], the value appended just before; the same list is passed
        // to toVariant and to executeRows.
        typed = CV::SqlValue::fromVariant(0);
        break;
    default:
        // A null keeps the QVariant's type id, so converting it back can give a null of the same
        // type.
        typed = CV::SqlValue::null(value.userType());
    }
    // What Qt gets when it runs the row itself (NaN is never equal, so the text is compared).
    const QVariant converted = typed.toVariant(variants);
    QCOMPARE(converted.userType(), value.userType());
    QCOMPARE(converted.isNull(), value.isNull());
    QCOMPARE(converted.toString(), value.toString());
    // Two SqlValues form one row, and executeRows(row, 2, 2, variants) reads them as 2 values with
    // 2 per row.
    const CV::SqlValue row[] = { CV::SqlValue::fromInteger(1), typed };
    QVERIFY(db.prepareQuery("INSERT INTO typed (n, v) VALUES (?, ?)"));
    QVERIFY(db.executeRows(row, 2, 2, variants));
    QVERIFY(!db.hasError());
    QCOMPARE(errors.count(), 0);
    const QString stored = sqlite3(file, "SELECT n, typeof(v), quote(v) FROM typed");
    QCOMPARE(stored, sqlite3(file, "SELECT n, typeof(v), quote(v) FROM variants"));
    QVERIFY(stored.startsWith("1|"));
}

// Same as the QVariant case but with typed values. Row 2's text comes from the variants list
// through fromVariant(0), and the file shows it as 'zwö'.
void TstDatabaseAccess::failedTypedRowReportsItsValues()
{
    const QString file = dbPath("failedtypedrow.db");
    CV::DatabaseAccess db;
    QueryErrorLog errors(&db);
    openSqlite(&db, file);
    db.executeQuery("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)");
    db.setErrorPrefix("Failed to insert values: ");
    QVERIFY(db.prepareQuery("INSERT INTO t (id, name) VALUES (?, ?)"));
    QVariantList reportedValues;
    connect(&db, &CV::DatabaseAccess::queryError,
            [&](const QString &, const QSqlQuery *query, const QSourceLocation &) {
                if (query)
                    reportedValues = query->boundValues().values();
            });
    const QVector<QVariant> variants { QString::fromUtf8("zwö") };
    // qstrlen gives the byte length of the literal without its terminator.
    const auto text = [](const char *name) { return CV::SqlValue::fromText(name, qstrlen(name)); };
    const CV::SqlValue rows[] = { CV::SqlValue::fromInteger(1), text("one"),
                                  CV::SqlValue::fromInteger(2), CV::SqlValue::fromVariant(0),
                                  CV::SqlValue::fromInteger(2), text("again"),
                                  CV::SqlValue::fromInteger(3), text("three") };
    // 8 values in rows of 2: rows 1 and 2 are written, row 3 fails on the repeated id 2, and row 4
    // is skipped.
    QVERIFY(!db.executeRows(rows, 8, 2, variants));
    QVERIFY(db.hasError());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(reportedValues, (QVariantList{ 2, QString("again") }));
    QVERIFY2(errors.last().text.contains("UNIQUE constraint failed"),
             qPrintable(errors.last().text));
    QCOMPARE(sqlite3(file, "SELECT id || name FROM t ORDER BY id"),
             QString::fromUtf8("1one\n2zwö\n"));
}

// After a refused prepare, executeRows fails and reports with hadQuery set, even for one value in
// one column.
void TstDatabaseAccess::rowsAfterRefusedPrepare()
{
    CV::DatabaseAccess db;
    QueryErrorLog errors(&db);
    openSqlite(&db, dbPath("refusedrows.db"));
    QVERIFY(!db.prepareQuery("INSERT INTO nowhere VALUES (?)"));
    QCOMPARE(errors.count(), 1);
    QVERIFY(!db.executeRows({ 1, 2 }, 1));
    QVERIFY(db.hasError());
    QCOMPARE(errors.count(), 2);
    QVERIFY(errors.last().hadQuery);
    // Three values in rows of 2 do not make whole rows; the call returns false and leaves the flag
    // set.
    QVERIFY(!db.executeRows({ 1, 2, 3 }, 2));
    QVERIFY(db.hasError());
}

// Without a connection, prepareQuery and executeBatch return false and the flag stays set, yet
// nothing is logged. executeQuery, by contrast, reports 'Database not open.'.
void TstDatabaseAccess::callsWithoutConnectionOnlySetTheFlag()
{
    CV::DatabaseAccess db;
    QueryErrorLog errors(&db);
    QVERIFY(!db.prepareQuery("SELECT 1"));
    QVERIFY(db.hasError());
    QVERIFY(!db.executeBatch());
    db.addBindValue(1);
    QVERIFY(db.hasError());
    QCOMPARE(errors.count(), 0);

    // Binding and batches never clear the flag, even on an open connection.
    openSqlite(&db, dbPath("flag.db"));
    db.executeQuery("SELECT * FROM missing");
    QVERIFY(db.hasError());
    db.addBindValue(1);
    QVERIFY(db.hasError());
    // transaction on an open connection also leaves an earlier error flag set.
    db.transaction();
    QVERIFY(db.hasError());
}

// The rollback drops row 1, and the commit keeps 2 and 3, which sqlite3 then reads from the file
// as '2,3'.
void TstDatabaseAccess::transactions()
{
    const QString file = dbPath("tx.db");
    CV::DatabaseAccess db;
    openSqlite(&db, file);
    db.executeQuery("CREATE TABLE t (v INTEGER)");

    db.transaction();
    db.executeQuery("INSERT INTO t VALUES (1)");
    QVERIFY(db.rollback());
    QCOMPARE(sqlite3(file, "SELECT count(*) FROM t"), QString("0\n"));

    db.transaction();
    db.executeQuery("INSERT INTO t VALUES (2)");
    db.executeQuery("INSERT INTO t VALUES (3)");
    QVERIFY(db.commit());
    db.finish();
    QCOMPARE(sqlite3(file, "SELECT group_concat(v) FROM t"), QString("2,3\n"));

    db.close();
    // After close, commit and rollback return false.
    QVERIFY(!db.commit());
    QVERIFY(!db.rollback());
    db.transaction(); // nothing to start on a closed connection
}

// Another program holds the file's write lock for a while: a transaction that reads before it
// writes waits for it instead of failing with "database is locked".
void TstDatabaseAccess::transactionWaitsForAnotherWriter()
{
    const QString file = dbPath("busy.db");
    // An empty output means sqlite3 created the table without error.
    QCOMPARE(sqlite3(file, "CREATE TABLE t (v INTEGER)"), QString());
    QProcess holder;
    // The holder takes the write lock with BEGIN IMMEDIATE, prints 'locked' through .shell, keeps
    // the lock for two seconds and then commits.
    holder.start(QStringLiteral("sqlite3"), { QStringLiteral("-batch"), file });
    QVERIFY(holder.waitForStarted());
    holder.write("BEGIN IMMEDIATE;\nINSERT INTO t VALUES (1);\n"
                 ".shell echo locked; sleep 2\nCOMMIT;\n");
    holder.closeWriteChannel();
    // Reading stops once 'locked' appears, so the lock is held before this object opens the file.
    // Thirty seconds of silence ends the loop and fails the check after it.
    QByteArray said;
    while (!said.contains("locked") && holder.waitForReadyRead(30000))
        said += holder.readAllStandardOutput();
    QVERIFY2(said.contains("locked"), holder.readAllStandardError().constData());

    CV::DatabaseAccess db;
    openSqlite(&db, file);
    QueryErrorLog errors(&db);
    // The transaction first reads, and finish closes that read statement before the write in the
    // same transaction.
    db.transaction();
    db.executeQuery("SELECT count(*) FROM t");
    QVERIFY(!db.hasError());
    db.finish();
    // The insert has to wait out the holder's lock; if it fails, the logged text becomes the
    // failure message.
    db.executeQuery("INSERT INTO t VALUES (2)");
    QVERIFY2(!db.hasError(), qPrintable(errors.count() ? errors.last().text : QString()));
    QVERIFY(db.commit());
    QCOMPARE(errors.count(), 0);
    QVERIFY(holder.waitForFinished(30000));
    QCOMPARE(holder.exitCode(), 0);
    db.close();
    // The holder's 1 was committed first, then this object's 2.
    QCOMPARE(sqlite3(file, "SELECT group_concat(v) FROM t"), QString("1,2\n"));
}

// A commit the database refuses (a full disk; here a hook that refuses every commit) is
// reported with the prefix and the database's text, and sets the flag.
void TstDatabaseAccess::failedCommitIsReported()
{
    CV::DatabaseAccess db;
    openSqlite(&db, dbPath("commit.db"));
    db.executeQuery("CREATE TABLE t (v INTEGER)");
    // The driver handle is fetched through the connection name without opening it again (false).
    // Its type name is checked to be sqlite3* before the pointer is taken out of the QVariant.
    const QVariant handle = QSqlDatabase::database(
            QStringLiteral("cvclient-") + QString::number(qintptr(&db)), false).driver()->handle();
    QCOMPARE(QByteArray(handle.typeName()), QByteArray("sqlite3*"));
    ::sqlite3 *connection = *static_cast<::sqlite3 *const *>(handle.constData());

    QueryErrorLog errors(&db);
    db.transaction();
    db.executeQuery("INSERT INTO t VALUES (1)");
    QVERIFY(!db.hasError());
    db.finish();
    db.setErrorPrefix("Writing t: ");
    // A commit hook that returns nonzero makes SQLite turn the commit into a rollback; the hook is
    // removed again right after.
    sqlite3_commit_hook(connection, [](void *) { return 1; }, nullptr);
    QVERIFY(!db.commit());
    sqlite3_commit_hook(connection, nullptr, nullptr);
    QVERIFY(db.hasError());
    QCOMPARE(errors.count(), 1);
    // The text joins the prefix, SQLite's text and Qt's 'Unable to commit transaction', and the
    // entry carries no query.
    QCOMPARE(errors.last().text,
             QStringLiteral("Writing t: constraint failed Unable to commit transaction"));
    QVERIFY(!errors.last().hadQuery);
    db.close();
    // The refused commit left no row, so the count is 0.
    QCOMPARE(sqlite3(dbPath("commit.db"), "SELECT count(*) FROM t"), QString("0\n"));
}

// A second transaction while the first is open fails with SQLite's nested-transaction text after
// the prefix. No error is logged for the first, and rollback still ends it.
void TstDatabaseAccess::transactionThatCannotBeginIsReported()
{
    CV::DatabaseAccess db;
    openSqlite(&db, dbPath("begin.db"));
    QueryErrorLog errors(&db);
    db.transaction();
    QCOMPARE(errors.count(), 0);
    db.setErrorPrefix("Again: ");
    db.transaction();
    QVERIFY(db.hasError());
    QCOMPARE(errors.count(), 1);
    QVERIFY2(errors.last().text.startsWith(
                 QStringLiteral("Again: cannot start a transaction within a transaction")),
             qPrintable(errors.last().text));
    QVERIFY(db.rollback());
}

// Without a connection tables is empty. With one it lists the two tables but not the view, and the
// sort removes any dependence on order.
void TstDatabaseAccess::tablesListsUserTables()
{
    CV::DatabaseAccess db;
    QVERIFY(db.tables().isEmpty());
    openSqlite(&db, dbPath("tables.db"));
    db.executeQuery("CREATE TABLE one (a)");
    db.executeQuery("CREATE TABLE two (b)");
    db.executeQuery("CREATE VIEW three AS SELECT a FROM one");
    QStringList tables = db.tables();
    tables.sort();
    QCOMPARE(tables, (QStringList{"one", "two"}));
}

// Without a connection next and first fail, record is empty, and finish can still be called.
void TstDatabaseAccess::recordAndNavigation()
{
    CV::DatabaseAccess db;
    QVERIFY(!db.next());
    QVERIFY(!db.first());
    QVERIFY(db.record().isEmpty());
    db.finish();

    openSqlite(&db, dbPath("nav.db"));
    db.executeQuery("CREATE TABLE t (name TEXT, bytes INTEGER)");
    db.executeQuery("INSERT INTO t VALUES ('a', 10), ('b', 20)");
    db.executeQuery("SELECT name, bytes FROM t ORDER BY name");
    // A default query is scrollable: after reaching the end, first returns to row 'a' with bytes
    // 10.
    QVERIFY(db.next());
    QVERIFY(db.next());
    QCOMPARE(db.record().value("name").toString(), QString("b"));
    QVERIFY(!db.next());
    QVERIFY(db.first());
    QCOMPARE(db.record().value("bytes").toInt(), 10);
    QCOMPARE(db.record().field(1).name(), QString("bytes"));
}

void TstDatabaseAccess::forwardOnlyQueryCannotGoBack()
{
    CV::DatabaseAccess db;
    openSqlite(&db, dbPath("forward.db"));
    db.executeQuery("CREATE TABLE t (v INTEGER)");
    db.executeQuery("INSERT INTO t VALUES (1), (2)");
    // ForwardOnly applies to this statement only.
    db.executeQuery("SELECT v FROM t ORDER BY v", QSourceLocation(),
                    CV::DatabaseAccess::ForwardOnly);
    QVERIFY(db.next());
    QVERIFY(db.next());
    QCOMPARE(db.record().value(0).toInt(), 2);
    QVERIFY(!db.first());
    // The next statement is scrollable again.
    db.executeQuery("SELECT v FROM t ORDER BY v");
    QVERIFY(db.next());
    QVERIFY(db.next());
    QVERIFY(db.first());
}

// Each value is an SQL expression spliced into an INSERT; the cases range from NULL and extreme
// numbers to text with a NUL, byte sequences cast to text, and a blob.
void TstDatabaseAccess::rowsAsTextAreTheTextsOfTheValues_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("NULL") << "NULL";
    QTest::newRow("integer") << "-9223372036854775808";
    QTest::newRow("float") << "0.1 + 0.2";
    QTest::newRow("float 2^60") << "1152921504606846976.0";
    QTest::newRow("float 1e-7") << "1e-7";
    QTest::newRow("ASCII text") << "'a, \"b\"'";
    QTest::newRow("non-ASCII text") << QString::fromUtf8("'Grüße 東京 \xF0\x9F\x98\x80'");
    QTest::newRow("text with NUL") << "'a' || char(0) || 'b'";
    QTest::newRow("invalid UTF-8") << "CAST(X'61FF62' AS TEXT)";
    QTest::newRow("overlong UTF-8") << "CAST(X'E08181' AS TEXT)";
    QTest::newRow("noncharacter U+FFFF") << "CAST(X'EFBFBF' AS TEXT)";
    QTest::newRow("truncated UTF-8") << "CAST(X'61E282' AS TEXT)";
    QTest::newRow("blob") << "X'41FF00'";
}

// The same rows are read once through record and QVariant::toString, then through nextAsText, and
// both ways must give the same bytes for every value.
void TstDatabaseAccess::rowsAsTextAreTheTextsOfTheValues()
{
    QFETCH(QString, value);
    CV::DatabaseAccess db;
    openSqlite(&db, dbPath("text.db"));
    db.executeQuery("DROP TABLE IF EXISTS t");
    db.executeQuery("CREATE TABLE t (v, w)");
    // %1 goes into the first column of row 1 and the second column of row 2, so each value is also
    // read next to an integer 7 and a text 'x'.
    db.executeQuery(QString("INSERT INTO t VALUES (%1, 'x'), (7, %1)").arg(value));
    QVERIFY(!db.hasError());
    QList<QByteArray> expected;
    db.executeQuery("SELECT v, w FROM t ORDER BY rowid");
    while (db.next()) {
        expected << db.record().value(0).toString().toUtf8()
                 << db.record().value(1).toString().toUtf8();
    }

    db.executeQuery("SELECT v, w FROM t ORDER BY rowid", QSourceLocation(),
                    CV::DatabaseAccess::ForwardOnly);
    QByteArray texts;
    QVector<int> ends;
    QList<QByteArray> read;
    // nextAsText puts a row's values end to end in texts, and ends holds where each value ends.
    // For the row (7, 'x'), texts is "7x" and ends is {1, 2}, so the first value is texts[0..1)
    // and the second texts[1..2).
    while (db.nextAsText(&texts, &ends)) {
        QCOMPARE(ends.size(), 2);
        read << texts.left(ends.at(0)) << texts.mid(ends.at(0), ends.at(1) - ends.at(0));
        QCOMPARE(ends.at(1), texts.size());
    }
    QVERIFY(!db.hasError());
    QCOMPARE(read, expected);
}

// Without a connection nextAsText fails and empties both outputs, so stale contents are never
// taken for a row.
void TstDatabaseAccess::rowsAsTextReadEachRowOnce()
{
    CV::DatabaseAccess db;
    QByteArray texts("left over");
    QVector<int> ends{ 3 };
    QVERIFY(!db.nextAsText(&texts, &ends));
    QVERIFY(texts.isEmpty());
    QVERIFY(ends.isEmpty());

    openSqlite(&db, dbPath("once.db"));
    db.executeQuery("CREATE TABLE t (v INTEGER)");
    // It returns false, without error, after a statement that yields no rows and on an empty
    // SELECT, even when called again.
    QVERIFY(!db.nextAsText(&texts, &ends));
    db.executeQuery("SELECT v FROM t", QSourceLocation(), CV::DatabaseAccess::ForwardOnly);
    QVERIFY(!db.nextAsText(&texts, &ends));
    QVERIFY(!db.nextAsText(&texts, &ends));
    QVERIFY(!db.hasError());

    db.executeQuery("INSERT INTO t VALUES (1), (2)");
    for (int round = 0; round < 2; ++round) {
        db.executeQuery("SELECT v FROM t ORDER BY v", QSourceLocation(),
                        CV::DatabaseAccess::ForwardOnly);
        QByteArray all;
        // With one column texts holds just the value, so rows 1 and 2 give '1;2;'.
        while (db.nextAsText(&texts, &ends))
            all += texts + ';';
        QCOMPARE(all, QByteArray("1;2;"));
        // Past the end it stays there: the statement does not start over.
        QVERIFY(!db.nextAsText(&texts, &ends));
        QVERIFY(!db.hasError());
    }
}

// abs of the smallest 64-bit integer overflows in SQLite, which makes reading the second row fail.
void TstDatabaseAccess::rowAsTextThatFailsIsReported()
{
    CV::DatabaseAccess db;
    QueryErrorLog errors(&db);
    openSqlite(&db, dbPath("overflow.db"));
    db.executeQuery("CREATE TABLE t (v INTEGER)");
    db.executeQuery("INSERT INTO t VALUES (1), (-9223372036854775808), (3)");
    db.setErrorPrefix("Reading: ");
    const QSourceLocation location(QUrl("file:///t.rdx"), 4, 2);
    // The first row is read when the statement runs, the second only when asked for.
    db.executeQuery("SELECT abs(v) FROM t ORDER BY rowid", location,
                    CV::DatabaseAccess::ForwardOnly);
    QVERIFY(!db.hasError());
    QByteArray texts;
    QVector<int> ends;
    QVERIFY(db.nextAsText(&texts, &ends));
    QCOMPARE(texts, QByteArray("1"));
    // The failing row makes nextAsText return false and set the flag. It is reported once with the
    // prefix and the location given to executeQuery.
    QVERIFY(!db.nextAsText(&texts, &ends));
    QVERIFY(db.hasError());
    QCOMPARE(errors.entries.size(), 1);
    QVERIFY2(errors.last().text.startsWith("Reading: integer overflow"),
             qPrintable(errors.last().text));
    QCOMPARE(errors.last().location, location);
}

// After close, executeQuery reports 'Database not open.' with nothing before it, since no prefix
// was set.
void TstDatabaseAccess::closeRemovesTheConnection()
{
    const QString file = dbPath("reopen.db");
    CV::DatabaseAccess db;
    QueryErrorLog errors(&db);
    openSqlite(&db, file);
    db.executeQuery("CREATE TABLE t (v)");
    db.close();
    db.executeQuery("SELECT * FROM t");
    QVERIFY(db.hasError());
    QCOMPARE(errors.last().text, QString("Database not open."));

    // The same name can be added again.
    openSqlite(&db, file);
    db.executeQuery("SELECT count(*) FROM t");
    QVERIFY(!db.hasError());
}

// The valid names use ASCII letters, digits and underscores and do not start with a digit. Each
// invalid name breaks this with emptiness, a leading digit, punctuation, a space, quotes, a
// trailing line end or a non-ASCII letter.
void TstDatabaseAccess::isValidIdentifier_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("_a1") << "_a1" << true;
    QTest::newRow("Source_01") << "Source_01" << true;
    QTest::newRow("x") << "x" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("1abc") << "1abc" << false;
    QTest::newRow("top-talkers") << "top-talkers" << false;
    QTest::newRow("top talkers") << "top talkers" << false;
    QTest::newRow("t; DROP TABLE x") << "t; DROP TABLE x" << false;
    QTest::newRow("quoted \"t\"") << "\"t\"" << false;
    // A name is rejected even when a valid part is followed only by a line end, so the check must
    // cover the whole string.
    QTest::newRow("name followed by a line end") << "abc\n" << false;
    QTest::newRow("non-ASCII letter") << QString::fromUtf8("größe") << false;
}

void TstDatabaseAccess::isValidIdentifier()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(CV::DatabaseAccess::isValidIdentifier(name), valid);
}

// QTEST_GUILESS_MAIN creates a QCoreApplication and runs every slot; the moc include provides the
// meta-object that lists the slots.
QTEST_GUILESS_MAIN(TstDatabaseAccess)
#include "tst_databaseaccess.moc"
