// Builds an SQLite table of N rows and five columns, exports it with
// `tallyscope --create-csv` (a template that names the file as its run database and has no
// sources), and in the same run has `sqlite3 -csv` write the same SELECT. Prints both wall
// times, their ratio and both peak resident sizes (from wait4), and checks that the two files
// hold the same rows. Run on demand:
//   bench_csv [--rows=N[,N...]] [--rounds=N] [--keep=DIR]
// Each program runs several times (--rounds, default 3) and the best time of each counts,
// since other work on the machine slows single runs down; the memory shown is the highest.

#include "benchprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

const char tableName[] = "big";
const char selectStatement[] = "SELECT * FROM \"big\";";

struct Options
{
    QList<qint64> rows = { 1000000, 5000000 };
    int rounds = 3;
    QString keepDir;
};

struct ProgramRun
{
    bool ok = false;
    QString error;
    double seconds = 0;
    double cpuSeconds = 0;
    long peakRssKiB = 0;
};

struct SizeResult
{
    qint64 rows = 0;
    ProgramRun export_;
    ProgramRun sqlite;
};

bool parseOptions(const QStringList &arguments, Options *options)
{
    for (const QString &argument : arguments.mid(1)) {
        const QString value = argument.section(QLatin1Char('='), 1);
        bool ok = true;
        if (argument.startsWith(QLatin1String("--rows="))) {
            options->rows.clear();
            for (const QString &size : value.split(QLatin1Char(','))) {
                options->rows << size.toLongLong(&ok);
                if (!ok || options->rows.last() < 1)
                    break;
            }
        } else if (argument.startsWith(QLatin1String("--rounds="))) {
            options->rounds = value.toInt(&ok);
            ok = ok && options->rounds >= 1;
        } else if (argument.startsWith(QLatin1String("--keep="))) {
            options->keepDir = value;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "bench_csv: unknown or bad option %s\n", qPrintable(argument));
            return false;
        }
    }
    return true;
}

// The rows: an id, a host name, a note that now and then holds a comma, quotes, a line break,
// non-ASCII letters or is NULL, a byte count and a rate with a fraction.
bool buildTable(const QString &path, qint64 rows, QString *error)
{
    QFile::remove(path);
    sqlite3 *db = nullptr;
    sqlite3_stmt *insert = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK
              && sqlite3_exec(db,
                              "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;"
                              "CREATE TABLE big (id INTEGER, host TEXT, note TEXT,"
                              " bytes INTEGER, rate REAL); BEGIN;",
                              nullptr, nullptr, nullptr)
                     == SQLITE_OK
              && sqlite3_prepare_v2(db, "INSERT INTO big VALUES (?, ?, ?, ?, ?)", -1, &insert,
                                    nullptr)
                     == SQLITE_OK;
    static const char *const notes[] = { "plain note", "with, a comma", "say \"hi\"",
                                         "two\nlines", "Zürich, Genève", "東京" };
    char host[32];
    for (qint64 id = 1; ok && id <= rows; ++id) {
        const int hostLength = std::snprintf(host, sizeof host, "host-%07lld.example",
                                             static_cast<long long>(id % 250000));
        sqlite3_bind_int64(insert, 1, id);
        sqlite3_bind_text(insert, 2, host, hostLength, SQLITE_STATIC);
        if (id % 11 == 0)
            sqlite3_bind_null(insert, 3);
        else
            sqlite3_bind_text(insert, 3, notes[id % 6], -1, SQLITE_STATIC);
        sqlite3_bind_int64(insert, 4, (id * 7919) % 1000003 * 1024);
        sqlite3_bind_double(insert, 5, double(id % 100000) / 8.0);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok)
        *error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return ok;
}

// Runs the program in dir with standard output into outPath (or to /dev/null) and standard
// error into errPath, and takes its wall time, CPU time and peak resident size from wait4.
ProgramRun runProgram(const QString &program, const QStringList &arguments, const QString &dir,
                      const QString &outPath, const QString &errPath)
{
    ProgramRun run;
    bench::ArgumentVector argv(program, arguments);
    const QByteArray dirName = QFile::encodeName(dir);
    const QByteArray outName =
        outPath.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(outPath);
    const QByteArray errName = QFile::encodeName(errPath);

    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outName.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errName.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0 || chdir(dirName.constData()) != 0
            || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0
            || dup2(in, STDIN_FILENO) < 0)
            _exit(127);
        close(out);
        close(err);
        close(in);
        execv(argv.argv()[0], argv.argv());
        _exit(127);
    }
    if (pid < 0) {
        run.error = QStringLiteral("fork failed");
        return run;
    }
    const bench::ProcessEnd end = bench::waitForProcess(pid, timer);
    run.seconds = end.seconds;
    run.peakRssKiB = end.peakRssKiB;
    run.cpuSeconds = end.cpuSeconds;
    if (!end.succeeded())
        run.error = QStringLiteral("%1 ended with status %2 (standard error in %3)")
                        .arg(program)
                        .arg(end.status)
                        .arg(errPath);
    else
        run.ok = true;
    return run;
}

// Reads the records of a CSV file (RFC 4180: quoted fields, doubled quotes, any line end).
class CsvReader
{
public:
    bool open(const QString &path)
    {
        file.setFileName(path);
        return file.open(QIODevice::ReadOnly);
    }

    // The next record's fields; false at the end of the file.
    bool next(QList<QByteArray> *fields)
    {
        fields->clear();
        QByteArray field;
        bool quoted = false;
        bool any = false;
        for (;;) {
            int c = get();
            if (c < 0) {
                if (any)
                    fields->append(field);
                return any;
            }
            any = true;
            if (quoted) {
                if (c == '"') {
                    if (peek() == '"') {
                        get();
                        field += '"';
                    } else {
                        quoted = false;
                    }
                } else {
                    field += char(c);
                }
            } else if (c == '"') {
                quoted = true;
            } else if (c == ',') {
                fields->append(field);
                field.clear();
            } else if (c == '\r' || c == '\n') {
                if (c == '\r' && peek() == '\n')
                    get();
                fields->append(field);
                return true;
            } else {
                field += char(c);
            }
        }
    }

private:
    int get()
    {
        if (at == buffer.size() && !fill())
            return -1;
        return uchar(buffer.at(at++));
    }
    int peek()
    {
        if (at == buffer.size() && !fill())
            return -1;
        return uchar(buffer.at(at));
    }
    bool fill()
    {
        buffer = file.read(1 << 20);
        at = 0;
        return !buffer.isEmpty();
    }

    QFile file;
    QByteArray buffer;
    int at = 0;
};

// The same text, or the same number where the two programs write numbers their own way
// (sqlite3 writes 3.0 for what Qt writes 3).
bool sameField(const QByteArray &left, const QByteArray &right)
{
    if (left == right)
        return true;
    bool leftNumber = false;
    bool rightNumber = false;
    const double l = left.toDouble(&leftNumber);
    const double r = right.toDouble(&rightNumber);
    return leftNumber && rightNumber && l == r;
}

// Both files hold the same records in the same order, rows of them; the export's closing
// empty line is not a record.
bool sameRows(const QString &exported, const QString &reference, qint64 rows, QString *error)
{
    CsvReader left;
    CsvReader right;
    if (!left.open(exported) || !right.open(reference)) {
        *error = QStringLiteral("cannot read the CSV files");
        return false;
    }
    QList<QByteArray> a;
    QList<QByteArray> b;
    qint64 count = 0;
    for (;;) {
        bool more = left.next(&a);
        if (more && a == QList<QByteArray>{ QByteArray() } && !left.next(&a))
            more = false;
        const bool moreRight = right.next(&b);
        if (!more || !moreRight) {
            if (more != moreRight) {
                *error = QStringLiteral("one file ends after %1 rows").arg(count);
                return false;
            }
            break;
        }
        ++count;
        bool same = a.size() == b.size();
        for (int i = 0; same && i < a.size(); ++i)
            same = sameField(a.at(i), b.at(i));
        if (!same) {
            *error = QStringLiteral("row %1 differs: %2 | %3")
                         .arg(count)
                         .arg(QString::fromUtf8(a.join(',')), QString::fromUtf8(b.join(',')));
            return false;
        }
    }
    if (count != rows) {
        *error = QStringLiteral("%1 rows instead of %2").arg(count).arg(rows);
        return false;
    }
    return true;
}

bool writeTemplate(const QString &path)
{
    QFile file(path);
    const QByteArray text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<corvanetemplate minclientversion=\"1.2\" database=\"big.sqlite\">\n"
        "  <book/>\n"
        "</corvanetemplate>\n";
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(text) == text.size();
}

const QStringList &exportArguments()
{
    static const QStringList arguments = { QStringLiteral("--create-csv"),
                                           QStringLiteral("--table=%1").arg(tableName),
                                           QStringLiteral("--template=big.rdx") };
    return arguments;
}

// The export of the table without rows: what the program takes to start, run the template
// and end, whatever the table holds.
bool runEmpty(const Options &options, const QString &dir, const QString &binDir)
{
    QString error;
    if (!buildTable(dir + QStringLiteral("/big.sqlite"), 0, &error)) {
        std::printf("  cannot build the table: %s\n", qPrintable(error));
        return false;
    }
    ProgramRun best;
    for (int round = 0; round < options.rounds; ++round) {
        const ProgramRun run =
            runProgram(binDir + QStringLiteral("/tallyscope"), exportArguments(), dir,
                       QString(), dir + QStringLiteral("/tallyscope.err"));
        if (!run.ok) {
            std::printf("  %s\n", qPrintable(run.error));
            return false;
        }
        if (round == 0 || run.seconds < best.seconds)
            best = run;
    }
    std::printf("\nempty table (start, template run and end of the program)\n");
    std::printf("  tallyscope --create-csv %8.2f s (CPU %5.2f s)   peak RSS %7.1f MiB\n",
                best.seconds, best.cpuSeconds, best.peakRssKiB / 1024.0);
    std::fflush(stdout);
    return true;
}

bool runSize(qint64 rows, const Options &options, const QString &dir, const QString &binDir,
             SizeResult *result)
{
    std::printf("\n%s rows\n", qPrintable(bench::grouped(rows)));
    std::fflush(stdout);
    QString error;
    const QString database = dir + QStringLiteral("/big.sqlite");
    if (!buildTable(database, rows, &error)) {
        std::printf("  cannot build the table: %s\n", qPrintable(error));
        return false;
    }
    const QString exported = dir + QStringLiteral("/big.csv");
    const QString reference = dir + QStringLiteral("/sqlite3.csv");
    const QStringList sqliteArguments = { QStringLiteral("-csv"), database,
                                          QLatin1String(selectStatement) };
    result->rows = rows;
    for (int round = 0; round < options.rounds; ++round) {
        QFile::remove(exported);
        const ProgramRun exportRound =
            runProgram(binDir + QStringLiteral("/tallyscope"), exportArguments(), dir, QString(),
                       dir + QStringLiteral("/tallyscope.err"));
        const ProgramRun sqliteRound =
            runProgram(QStringLiteral("/usr/bin/sqlite3"), sqliteArguments, dir, reference,
                       dir + QStringLiteral("/sqlite3.err"));
        for (const ProgramRun *run : { &exportRound, &sqliteRound }) {
            if (!run->ok) {
                std::printf("  %s\n", qPrintable(run->error));
                return false;
            }
        }
        const long exportPeak = qMax(result->export_.peakRssKiB, exportRound.peakRssKiB);
        if (round == 0 || exportRound.seconds < result->export_.seconds)
            result->export_ = exportRound;
        result->export_.peakRssKiB = exportPeak;
        const long sqlitePeak = qMax(result->sqlite.peakRssKiB, sqliteRound.peakRssKiB);
        if (round == 0 || sqliteRound.seconds < result->sqlite.seconds)
            result->sqlite = sqliteRound;
        result->sqlite.peakRssKiB = sqlitePeak;
    }
    const bool same = sameRows(exported, reference, rows, &error);
    std::printf("  best of %d rounds; %.1f MiB of CSV\n", options.rounds,
                QFileInfo(exported).size() / (1024.0 * 1024.0));
    std::printf("  tallyscope --create-csv %8.2f s (CPU %5.2f s)   peak RSS %7.1f MiB\n",
                result->export_.seconds, result->export_.cpuSeconds,
                result->export_.peakRssKiB / 1024.0);
    std::printf("  sqlite3 -csv            %8.2f s (CPU %5.2f s)   peak RSS %7.1f MiB\n",
                result->sqlite.seconds, result->sqlite.cpuSeconds,
                result->sqlite.peakRssKiB / 1024.0);
    std::printf("  ratio tallyscope / sqlite3: %.2f (goal: at most 1.50)\n",
                result->export_.seconds / result->sqlite.seconds);
    std::printf("  same rows in both files: %s\n",
                same ? "yes" : qPrintable(QStringLiteral("NO, ") + error));
    std::fflush(stdout);
    return same;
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
    const QString dir = bench::workFolder(options.keepDir, temporary, "bench_csv");
    if (dir.isEmpty())
        return 1;
    // The program runs without a window and with settings of its own.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("HOME", QFile::encodeName(dir));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir + QStringLiteral("/config")));
    if (!writeTemplate(dir + QStringLiteral("/big.rdx"))) {
        std::fprintf(stderr, "bench_csv: cannot write the template\n");
        return 1;
    }
    std::printf("CSV benchmark: tallyscope --create-csv against sqlite3 -csv of %s\n",
                selectStatement);
    bool ok = runEmpty(options, dir, binDir);
    std::vector<SizeResult> results;
    for (qint64 rows : options.rows) {
        SizeResult result;
        ok = runSize(rows, options, dir, binDir, &result) && ok;
        results.push_back(result);
    }
    if (results.size() > 1 && ok) {
        const SizeResult &first = results.front();
        const SizeResult &last = results.back();
        std::printf("\npeak RSS of the export from %s to %s rows: %+.1f MiB "
                    "(goal: under 120 MiB, growing less than 10 MiB)\n",
                    qPrintable(bench::grouped(first.rows)), qPrintable(bench::grouped(last.rows)),
                    (last.export_.peakRssKiB - first.export_.peakRssKiB) / 1024.0);
    }
    return ok ? 0 : 1;
}
