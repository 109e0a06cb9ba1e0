// Starts cvdb-testserver with a large model and lets fetcher151 --async fetch, into fresh
// SQLite files, a list of a million hosts (thousands of replies) and a month of 5-minute graphs
// over many paths, and the list again over two days, whose requests' rows are merged into one
// row per host. For each case it prints the fetcher's wall time, rows per second and peak
// memory, then the limit measured in the same run: the same rows, read back from the fetcher's
// file, inserted through SQLite's C API with one prepared statement in one transaction, WAL,
// synchronous off, into a fresh file with the same table. Run on demand:
// Each is run several times (--rounds, default 3) and the best time of each side is shown,
// since other work on the machine slows single runs down.
//   bench_fetch [--hosts=N] [--paths=N] [--rounds=N] [--case=list|graph|listdays]
//               [--address=A] [--keep=DIR] [--writeaheadlog]

#include "benchprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const char password[] = "tallyscope\n";
const int graphValues = 8928; // 31 days of 5 minutes
const int limitChunkRows = 20000;

struct Options
{
    int hosts = 1000000;
    int paths = 112;
    int rounds = 3;
    QString address = QStringLiteral("127.0.0.250");
    QString keepDir;
    bool writeAheadLog = false;
    bool list = true;
    bool graph = true;
    bool listDays = true;
};

struct Case
{
    QString name;
    QString table;
    QString what;
    QString sourceXml;
    // The ratio fetcher / limit to reach: the commit of each reply, which writes every page it
    // changed to the journal and the file, keeps it from 1. None (0) where the fetcher writes
    // rows more than once.
    double goal;
};

struct FetchRun
{
    bool ok = false;
    QString error;
    double seconds = 0;
    double cpuSeconds = 0;
    double serverCpuSeconds = 0;
    long peakRssKiB = 0;
    qint64 rows = 0;
};

struct LimitRun
{
    bool ok = false;
    QString error;
    double seconds = 0;
    qint64 rows = 0;
    qint64 sqlitePeakBytes = 0;
};

bool parseOptions(const QStringList &arguments, Options *options)
{
    for (const QString &argument : arguments.mid(1)) {
        const QString value = argument.section(QLatin1Char('='), 1);
        bool ok = true;
        if (argument.startsWith(QLatin1String("--hosts=")))
            options->hosts = value.toInt(&ok);
        else if (argument.startsWith(QLatin1String("--paths=")))
            options->paths = value.toInt(&ok);
        else if (argument.startsWith(QLatin1String("--rounds=")))
            options->rounds = value.toInt(&ok);
        else if (argument.startsWith(QLatin1String("--address=")))
            options->address = value;
        else if (argument.startsWith(QLatin1String("--keep=")))
            options->keepDir = value;
        else if (argument == QLatin1String("--writeaheadlog"))
            options->writeAheadLog = true;
        else if (argument == QLatin1String("--case=list"))
            options->graph = options->listDays = false;
        else if (argument == QLatin1String("--case=graph"))
            options->list = options->listDays = false;
        else if (argument == QLatin1String("--case=listdays"))
            options->list = options->graph = false;
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "bench_fetch: unknown or bad option %s\n", qPrintable(argument));
            return false;
        }
    }
    if (options->hosts < 1 || options->paths < 1 || options->paths > options->hosts
        || options->rounds < 1) {
        std::fprintf(stderr, "bench_fetch: need 1 <= paths <= hosts and 1 <= rounds\n");
        return false;
    }
    return true;
}

QString hostPath(int host)
{
    return QStringLiteral("/Bulk?Group/h%1?Host/").arg(host, 7, 10, QLatin1Char('0'));
}

QString sourceFile(const QString &source)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Sources>\n  %1\n"
                          "</Sources>\n")
        .arg(source);
}

std::vector<Case> benchCases(const Options &options)
{
    std::vector<Case> cases;
    if (options.list) {
        cases.push_back({ QStringLiteral("list"), QStringLiteral("bulk_hosts"),
                          QStringLiteral("list of /Bulk?Group/ (%1 hosts, one request)")
                              .arg(options.hosts),
                          sourceFile(QStringLiteral("<source id=\"bulk_hosts\" task=\"1\" "
                                                    "type=\"list\" interval=\"day,2024-01-01\" "
                                                    "path=\"/Bulk?Group/\"/>")),
                          0.65 });
    }
    if (options.graph) {
        QStringList paths;
        for (int host = 1; host <= options.paths; ++host)
            paths << hostPath(host);
        cases.push_back(
            { QStringLiteral("graph"), QStringLiteral("bulk_graphs"),
              QStringLiteral("graphs of %1 values over month,2024-01-01, %2 paths")
                  .arg(graphValues)
                  .arg(options.paths),
              sourceFile(QStringLiteral("<source id=\"bulk_graphs\" task=\"1\" type=\"graph\" "
                                        "interval=\"month,2024-01-01\" numvalues=\"%1\" "
                                        "path=\"%2\"/>")
                             .arg(graphValues)
                             .arg(paths.join(QLatin1Char(';')))),
              0.60 });
    }
    if (options.listDays) {
        // Each host's row is written by the first day's request and added to by the second's.
        cases.push_back({ QStringLiteral("listdays"), QStringLiteral("bulk_host_days"),
                          QStringLiteral("list of /Bulk?Group/ over two days (%1 hosts, two "
                                         "requests merged)")
                              .arg(options.hosts),
                          sourceFile(QStringLiteral("<source id=\"bulk_host_days\" task=\"1\" "
                                                    "type=\"list\" interval=\"custom,"
                                                    "2024-01-01 00:00,2024-01-03 00:00,"
                                                    "00:00-23:59\" path=\"/Bulk?Group/\"/>")),
                          0 });
    }
    return cases;
}

bool writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(text.toUtf8()) == text.toUtf8().size();
}

void removeDatabase(const QString &path)
{
    for (const char *suffix : { "", "-journal", "-wal", "-shm" })
        QFile::remove(path + QLatin1String(suffix));
}

// User plus system time of a running process, from /proc.
double processCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which may hold blanks, start with the state.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) / ticks;
}

class TestServer
{
public:
    bool start(const QString &program, const Options &options)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, { QStringLiteral("--listen=") + options.address,
                                 QStringLiteral("--seed=1"),
                                 QStringLiteral("--model-scale=%1").arg(options.hosts) });
        if (!process.waitForStarted())
            return false;
        while (process.waitForReadyRead(30000)) {
            while (process.canReadLine()) {
                if (process.readLine().startsWith("listening on"))
                    return true;
            }
        }
        return false;
    }

    void stop()
    {
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished();
    }

    qint64 pid() const { return process.processId(); }

private:
    QProcess process;
};

// Runs the fetcher with the password on standard input and the stream into a file, and takes
// its wall time and resource usage from wait4.
FetchRun runFetcher(const QString &program, const QStringList &arguments,
                    const QString &streamPath, qint64 serverPid)
{
    FetchRun run;
    bench::ArgumentVector argv(program, arguments);
    const QByteArray streamName = QFile::encodeName(streamPath);

    int input[2];
    if (pipe(input) != 0) {
        run.error = QStringLiteral("pipe failed");
        return run;
    }
    const double serverBefore = processCpuSeconds(serverPid);
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(streamName.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || dup2(input[0], STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0)
            _exit(127);
        close(input[0]);
        close(input[1]);
        close(out);
        execv(argv.argv()[0], argv.argv());
        _exit(127);
    }
    close(input[0]);
    if (pid < 0) {
        close(input[1]);
        run.error = QStringLiteral("fork failed");
        return run;
    }
    const ssize_t written = write(input[1], password, sizeof(password) - 1);
    close(input[1]);
    const bench::ProcessEnd end = bench::waitForProcess(pid, timer);
    run.seconds = end.seconds;
    run.serverCpuSeconds = processCpuSeconds(serverPid) - serverBefore;
    run.peakRssKiB = end.peakRssKiB;
    run.cpuSeconds = end.cpuSeconds;
    if (written != ssize_t(sizeof(password) - 1)) {
        run.error = QStringLiteral("the password could not be written");
    } else if (!end.succeeded()) {
        run.error = QStringLiteral("fetcher151 ended with status %1 (stream in %2)")
                        .arg(end.status)
                        .arg(streamPath);
    } else {
        QFile stream(streamPath);
        stream.open(QIODevice::ReadOnly);
        const QByteArray text = stream.readAll();
        if (text.contains("<error ") || text.contains("<cvdberror "))
            run.error = QStringLiteral("the stream reports errors (%1)").arg(streamPath);
        else
            run.ok = true;
    }
    return run;
}

class Database
{
public:
    ~Database() { sqlite3_close(db); }

    bool open(const QString &path, int flags)
    {
        return sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr)
               == SQLITE_OK;
    }
    bool exec(const char *sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == 0; }
    QString error() const { return QString::fromUtf8(sqlite3_errmsg(db)); }
    sqlite3 *handle() const { return db; }

private:
    sqlite3 *db = nullptr;
};

class Statement
{
public:
    ~Statement() { sqlite3_finalize(statement); }

    bool prepare(sqlite3 *db, const QString &sql)
    {
        return sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr)
               == SQLITE_OK;
    }
    sqlite3_stmt *handle() const { return statement; }

private:
    sqlite3_stmt *statement = nullptr;
};

qint64 countRows(const QString &path, const QString &table)
{
    Database db;
    Statement count;
    if (!db.open(path, SQLITE_OPEN_READONLY)
        || !count.prepare(db.handle(), QStringLiteral("SELECT COUNT(*) FROM ") + table)
        || sqlite3_step(count.handle()) != SQLITE_ROW)
        return -1;
    return sqlite3_column_int64(count.handle(), 0);
}

// One value read back from the fetcher's file; texts live in the chunk's pool.
struct Cell
{
    int type = SQLITE_NULL;
    sqlite3_int64 integer = 0;
    double real = 0;
    size_t offset = 0;
    int length = 0;
};

struct Chunk
{
    std::vector<Cell> cells;
    std::string pool;
    int rows = 0;
};

// Up to limitChunkRows rows of the select, copied out of SQLite.
bool readChunk(sqlite3_stmt *select, int columns, Chunk *chunk, int *step)
{
    chunk->cells.clear();
    chunk->pool.clear();
    chunk->rows = 0;
    while (chunk->rows < limitChunkRows && (*step = sqlite3_step(select)) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i) {
            Cell cell;
            cell.type = sqlite3_column_type(select, i);
            if (cell.type == SQLITE_INTEGER) {
                cell.integer = sqlite3_column_int64(select, i);
            } else if (cell.type == SQLITE_FLOAT) {
                cell.real = sqlite3_column_double(select, i);
            } else if (cell.type == SQLITE_TEXT || cell.type == SQLITE_BLOB) {
                const auto *bytes = static_cast<const char *>(cell.type == SQLITE_TEXT
                    ? static_cast<const void *>(sqlite3_column_text(select, i))
                    : sqlite3_column_blob(select, i));
                cell.length = sqlite3_column_bytes(select, i);
                cell.offset = chunk->pool.size();
                chunk->pool.append(bytes ? bytes : "", size_t(cell.length));
            }
            chunk->cells.push_back(cell);
        }
        ++chunk->rows;
    }
    return *step == SQLITE_ROW || *step == SQLITE_DONE;
}

bool insertChunk(sqlite3_stmt *insert, int columns, const Chunk &chunk)
{
    const Cell *cell = chunk.cells.data();
    for (int row = 0; row < chunk.rows; ++row) {
        for (int i = 1; i <= columns; ++i, ++cell) {
            const char *text = chunk.pool.data() + cell->offset;
            switch (cell->type) {
            case SQLITE_INTEGER:
                sqlite3_bind_int64(insert, i, cell->integer);
                break;
            case SQLITE_FLOAT:
                sqlite3_bind_double(insert, i, cell->real);
                break;
            case SQLITE_TEXT:
                sqlite3_bind_text(insert, i, text, cell->length, SQLITE_STATIC);
                break;
            case SQLITE_BLOB:
                sqlite3_bind_blob(insert, i, text, cell->length, SQLITE_STATIC);
                break;
            default:
                sqlite3_bind_null(insert, i);
                break;
            }
        }
        if (sqlite3_step(insert) != SQLITE_DONE)
            return false;
        sqlite3_reset(insert);
    }
    return true;
}

// The fetcher's rows, in the order it wrote them, into a fresh file with the same table: one
// prepared statement, one transaction, WAL, synchronous off. Only the inserts are timed, not
// the reading back.
LimitRun runLimit(const QString &fetched, const QString &table, const QString &limitPath)
{
    LimitRun run;
    Database source;
    Database target;
    Statement schema;
    removeDatabase(limitPath);
    if (!source.open(fetched, SQLITE_OPEN_READONLY)
        || !schema.prepare(source.handle(),
                           QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' "
                                          "AND name = '%1'")
                               .arg(table))
        || sqlite3_step(schema.handle()) != SQLITE_ROW) {
        run.error = QStringLiteral("no table %1 in %2").arg(table, fetched);
        return run;
    }
    const auto *create = reinterpret_cast<const char *>(sqlite3_column_text(schema.handle(), 0));
    if (!target.open(limitPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
        || !target.exec("PRAGMA journal_mode = WAL") || !target.exec("PRAGMA synchronous = OFF")
        || !target.exec(create)) {
        run.error = target.error();
        return run;
    }
    Statement select;
    if (!select.prepare(source.handle(),
                        QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table))) {
        run.error = source.error();
        return run;
    }
    const int columns = sqlite3_column_count(select.handle());
    QString marks = QStringLiteral("?");
    for (int i = 1; i < columns; ++i)
        marks += QStringLiteral(", ?");

    sqlite3_memory_highwater(1);
    qint64 nanoseconds = 0;
    QElapsedTimer timer;
    timer.start();
    Statement insert;
    bool ok = insert.prepare(target.handle(),
                             QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, marks))
              && target.exec("BEGIN");
    nanoseconds += timer.nsecsElapsed();
    Chunk chunk;
    int step = SQLITE_ROW;
    while (ok && step == SQLITE_ROW) {
        ok = readChunk(select.handle(), columns, &chunk, &step);
        timer.restart();
        ok = ok && insertChunk(insert.handle(), columns, chunk);
        nanoseconds += timer.nsecsElapsed();
        run.rows += chunk.rows;
    }
    timer.restart();
    ok = ok && target.exec("COMMIT");
    nanoseconds += timer.nsecsElapsed();
    run.sqlitePeakBytes = sqlite3_memory_highwater(0);
    run.seconds = nanoseconds / 1e9;
    run.ok = ok;
    if (!ok)
        run.error = target.error();
    return run;
}

double mebibytes(double bytes)
{
    return bytes / (1024.0 * 1024.0);
}

bool runCase(const Case &benchCase, const Options &options, const QString &dir,
             const QString &binDir, qint64 serverPid)
{
    const QString input = dir + QStringLiteral("/%1.xml").arg(benchCase.name);
    const QString output = dir + QStringLiteral("/%1.db").arg(benchCase.name);
    const QString stream = dir + QStringLiteral("/%1-stream.xml").arg(benchCase.name);
    const QString limitPath = dir + QStringLiteral("/%1-limit.db").arg(benchCase.name);
    std::printf("\n%s: %s\n", qPrintable(benchCase.name), qPrintable(benchCase.what));
    std::fflush(stdout);
    if (!writeFile(input, benchCase.sourceXml)) {
        std::printf("  cannot write %s\n", qPrintable(input));
        return false;
    }
    QStringList arguments = { QStringLiteral("--server=") + options.address,
                              QStringLiteral("--user=tester"), QStringLiteral("--password=-"),
                              QStringLiteral("--input=") + input,
                              QStringLiteral("--output-type=sqlite"),
                              QStringLiteral("--output=") + output, QStringLiteral("--async"),
                              QStringLiteral("--batch") };
    if (options.writeAheadLog)
        arguments << QStringLiteral("--writeaheadlog");
    FetchRun fetch;
    LimitRun limit;
    for (int round = 0; round < options.rounds; ++round) {
        removeDatabase(output);
        FetchRun fetchRound = runFetcher(binDir + QStringLiteral("/fetcher151"), arguments,
                                         stream, serverPid);
        if (!fetchRound.ok) {
            std::printf("  %s\n", qPrintable(fetchRound.error));
            return false;
        }
        fetchRound.rows = countRows(output, benchCase.table);
        const LimitRun limitRound = runLimit(output, benchCase.table, limitPath);
        if (!limitRound.ok || limitRound.rows != fetchRound.rows) {
            std::printf("  limit failed: %s (%lld of %lld rows)\n", qPrintable(limitRound.error),
                        limitRound.rows, fetchRound.rows);
            return false;
        }
        const long peak = qMax(fetch.peakRssKiB, fetchRound.peakRssKiB);
        if (round == 0 || fetchRound.seconds < fetch.seconds)
            fetch = fetchRound;
        fetch.peakRssKiB = peak;
        const qint64 sqlitePeak = qMax(limit.sqlitePeakBytes, limitRound.sqlitePeakBytes);
        if (round == 0 || limitRound.seconds < limit.seconds)
            limit = limitRound;
        limit.sqlitePeakBytes = sqlitePeak;
    }
    const double fetchRate = fetch.rows / fetch.seconds;
    const double limitRate = limit.rows / limit.seconds;
    const QString mode = options.writeAheadLog ? QStringLiteral("--async --writeaheadlog")
                                               : QStringLiteral("--async");
    std::printf("  rows: %s; best of %d rounds\n", qPrintable(bench::grouped(fetch.rows)),
                options.rounds);
    std::printf("  fetcher151 %-22s %8.2f s %12s rows/s   peak RSS %7.1f MiB\n",
                qPrintable(mode), fetch.seconds, qPrintable(bench::grouped(fetchRate)),
                fetch.peakRssKiB / 1024.0);
    std::printf("  SQLite C API limit %-14s %8.2f s %12s rows/s   SQLite heap peak %5.1f MiB\n",
                "", limit.seconds, qPrintable(bench::grouped(limitRate)),
                mebibytes(limit.sqlitePeakBytes));
    if (benchCase.goal > 0) {
        std::printf("  ratio fetcher / limit: %.2f (goal: at least %.2f)\n",
                    fetchRate / limitRate, benchCase.goal);
    } else {
        std::printf("  ratio fetcher / limit: %.2f (no goal: the limit writes each row once)\n",
                    fetchRate / limitRate);
    }
    std::printf("  CPU during the best fetch: fetcher %.2f s, cvdb-testserver %.2f s\n",
                fetch.cpuSeconds, fetch.serverCpuSeconds);
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Options options;
    if (!parseOptions(app.arguments(), &options))
        return 2;
    const QString binDir = QCoreApplication::applicationDirPath();

    QTemporaryDir temporary;
    const QString dir = bench::workFolder(options.keepDir, temporary, "bench_fetch");
    if (dir.isEmpty())
        return 1;

    TestServer server;
    if (!server.start(binDir + QStringLiteral("/cvdb-testserver"), options)) {
        std::fprintf(stderr, "bench_fetch: cvdb-testserver did not start on %s\n",
                     qPrintable(options.address));
        server.stop();
        return 1;
    }
    std::printf("fetch benchmark: fetcher151 against cvdb-testserver --model-scale=%d on %s\n",
                options.hosts, qPrintable(options.address));
    bool ok = true;
    for (const Case &benchCase : benchCases(options))
        ok = runCase(benchCase, options, dir, binDir, server.pid()) && ok;
    server.stop();
    return ok ? 0 : 1;
}
