#include "sqlitejournalbuffer.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

// SQLite files written through the gathered journal: every commit, rollback and crash must
// leave what SQLite's own journal leaves.
class TstSqliteJournalBuffer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void commitsKeepTheFileWhole_data();
    void commitsKeepTheFileWhole();
    void rollbackRestoresTheLastCommit();
    void crashInTransactionLeavesTheLastCommit();

private:
    QString dbPath(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

namespace {

const int pathCount = 12;
const int samplesPerPath = 3000;

class Database
{
public:
    ~Database() { sqlite3_close(db); }

    bool open(const QString &path)
    {
        return sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK;
    }
    bool exec(const char *sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == 0; }
    QString error() const { return QString::fromUtf8(sqlite3_errmsg(db)); }

    // The first column of the first row, as text.
    QString text(const char *sql)
    {
        sqlite3_stmt *statement = nullptr;
        QString result;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            result = QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        return result;
    }

    // A graph-like table whose key puts each path's samples on every page of the index, so
    // each commit journals hundreds of pages: far more than one write call takes.
    bool fillByPath()
    {
        if (!exec("CREATE TABLE graph (timestamp INTEGER, parent TEXT, name TEXT, value REAL, "
                  "PRIMARY KEY (timestamp, parent, name))"))
            return false;
        sqlite3_stmt *insert = nullptr;
        if (sqlite3_prepare_v2(db, "INSERT INTO graph VALUES (?, 'Bulk', ?, ?)", -1, &insert,
                               nullptr)
            != SQLITE_OK)
            return false;
        bool ok = true;
        for (int path = 0; ok && path < pathCount; ++path) {
            const QByteArray name = "h" + QByteArray::number(path).rightJustified(7, '0');
            ok = exec("BEGIN");
            for (int sample = 0; ok && sample < samplesPerPath; ++sample) {
                sqlite3_bind_int64(insert, 1, 1704067200 + sample * 300);
                sqlite3_bind_text(insert, 2, name.constData(), name.size(), SQLITE_STATIC);
                sqlite3_bind_double(insert, 3, path * 0.5 + sample);
                ok = sqlite3_step(insert) == SQLITE_DONE;
                sqlite3_reset(insert);
            }
            ok = ok && exec("COMMIT");
        }
        sqlite3_finalize(insert);
        return ok;
    }

    // What the table holds, in a form two files can be compared by.
    QString digest()
    {
        return text("SELECT COUNT(*) || ' ' || SUM(value) || ' ' || SUM(timestamp) || ' ' "
                    "|| GROUP_CONCAT(DISTINCT name) FROM graph");
    }

private:
    sqlite3 *db = nullptr;
};

QString expectedDigest()
{
    double values = 0;
    qint64 timestamps = 0;
    QStringList names;
    for (int path = 0; path < pathCount; ++path) {
        names << QStringLiteral("h%1").arg(path, 7, 10, QLatin1Char('0'));
        for (int sample = 0; sample < samplesPerPath; ++sample) {
            values += path * 0.5 + sample;
            timestamps += 1704067200 + sample * 300;
        }
    }
    return QStringLiteral("%1 %2 %3 %4")
        .arg(pathCount * samplesPerPath)
        .arg(values, 0, 'f', 1)
        .arg(timestamps)
        .arg(names.join(QLatin1Char(',')));
}

} // namespace

void TstSqliteJournalBuffer::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY(CV::installSqliteJournalBuffer());
    QCOMPARE(QString::fromUtf8(sqlite3_vfs_find(nullptr)->zName),
             QStringLiteral("cv-journal-buffer"));
    // A second call keeps the layer it installed.
    QVERIFY(CV::installSqliteJournalBuffer());
}

void TstSqliteJournalBuffer::commitsKeepTheFileWhole_data()
{
    QTest::addColumn<QByteArray>("pragmas");

    QTest::newRow("delete journal, synchronous off")
        << QByteArray("PRAGMA synchronous = OFF");
    QTest::newRow("delete journal, synchronous full")
        << QByteArray("PRAGMA synchronous = FULL");
    QTest::newRow("truncate journal") << QByteArray("PRAGMA journal_mode = TRUNCATE");
    QTest::newRow("persist journal") << QByteArray("PRAGMA journal_mode = PERSIST");
    QTest::newRow("write-ahead log")
        << QByteArray("PRAGMA synchronous = OFF; PRAGMA journal_mode = WAL");
    QTest::newRow("small cache, pages spilled before commit")
        << QByteArray("PRAGMA synchronous = OFF; PRAGMA cache_size = 10");
}

void TstSqliteJournalBuffer::commitsKeepTheFileWhole()
{
    QFETCH(QByteArray, pragmas);
    const QString path = dbPath(QString::fromLatin1(QTest::currentDataTag()) + ".sqlite");
    {
        Database db;
        QVERIFY(db.open(path));
        QVERIFY2(db.exec(pragmas.constData()), qPrintable(db.error()));
        QVERIFY2(db.fillByPath(), qPrintable(db.error()));
    }
    Database reopened;
    QVERIFY(reopened.open(path));
    QCOMPARE(reopened.text("PRAGMA integrity_check"), QStringLiteral("ok"));
    QCOMPARE(reopened.digest(), expectedDigest());
}

void TstSqliteJournalBuffer::rollbackRestoresTheLastCommit()
{
    Database db;
    QVERIFY(db.open(dbPath(QStringLiteral("rollback.sqlite"))));
    QVERIFY(db.exec("PRAGMA synchronous = OFF; PRAGMA cache_size = 10"));
    QVERIFY2(db.fillByPath(), qPrintable(db.error()));
    QVERIFY(db.exec("BEGIN"));
    QVERIFY(db.exec("UPDATE graph SET value = -1, name = 'x' || name"));
    QVERIFY(db.exec("DELETE FROM graph WHERE timestamp % 600 = 0"));
    QVERIFY(db.exec("ROLLBACK"));
    QCOMPARE(db.text("PRAGMA integrity_check"), QStringLiteral("ok"));
    QCOMPARE(db.digest(), expectedDigest());
}

// The journal must be on disk before any page of the database changes: a program that ends
// in the middle of a transaction, after SQLite has spilled changed pages into the file, leaves
// a journal from which the next opening restores the last commit.
void TstSqliteJournalBuffer::crashInTransactionLeavesTheLastCommit()
{
    const QString path = dbPath(QStringLiteral("crash.sqlite"));
    {
        Database db;
        QVERIFY(db.open(path));
        QVERIFY(db.exec("PRAGMA synchronous = OFF"));
        QVERIFY2(db.fillByPath(), qPrintable(db.error()));
    }
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        Database db;
        const bool changed = db.open(path)
                             && db.exec("PRAGMA synchronous = OFF; PRAGMA cache_size = 10")
                             && db.exec("BEGIN")
                             && db.exec("UPDATE graph SET value = -1, name = 'x' || name");
        _exit(changed ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QVERIFY(QFile::exists(path + QStringLiteral("-journal")));

    Database reopened;
    QVERIFY(reopened.open(path));
    QCOMPARE(reopened.text("PRAGMA integrity_check"), QStringLiteral("ok"));
    QCOMPARE(reopened.digest(), expectedDigest());
}

QTEST_GUILESS_MAIN(TstSqliteJournalBuffer)
#include "tst_sqlitejournalbuffer.moc"
