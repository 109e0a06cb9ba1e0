#ifndef CV_DATABASEACCESS_H
#define CV_DATABASEACCESS_H

#include <QObject>
#include <QSourceLocation>
#include <QSql>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>

class QSqlDatabase;
class QSqlQuery;
typedef struct sqlite3_stmt sqlite3_stmt;

namespace CV {

// A value of a row that is bound without a QVariant of its own: an integer, a double, UTF-8 text
// that outlives the statement's run (bound as it is), NULL, or else the QVariant at index
// `size` of the caller's list, bound as addBindValue binds it.
struct SqlValue
{
    enum Kind : quint8 { Null, Integer, Real, Text, Variant };

    Kind kind = Null;
    // Null: the type a QVariant of it has (QMetaType), for drivers that care; Text: bytes;
    // Variant: the index.
    int size = QMetaType::QString;
    union {
        qint64 integer;
        double real;
        const char *text;
    };

    SqlValue() : integer(0) {}
    static SqlValue null(int type)
    {
        SqlValue value;
        value.size = type;
        return value;
    }
    static SqlValue fromInteger(qint64 number)
    {
        SqlValue value;
        value.kind = Integer;
        value.integer = number;
        return value;
    }
    static SqlValue fromReal(double number)
    {
        SqlValue value;
        value.kind = Real;
        value.real = number;
        return value;
    }
    static SqlValue fromText(const char *utf8, int bytes)
    {
        SqlValue value;
        value.kind = Text;
        value.text = utf8;
        value.size = bytes;
        return value;
    }
    static SqlValue fromVariant(int index)
    {
        SqlValue value;
        value.kind = Variant;
        value.size = index;
        return value;
    }
    // The QVariant addBindValue would get for it.
    QVariant toVariant(const QVector<QVariant> &variants) const;
};

// One named connection of the Qt SQL module (SQLite or ODBC) and at most one current query.
// Failures set a sticky error flag, which the caller tests after each call, and are reported
// through queryError with the source location of the statement.
class DatabaseAccess : public QObject
{
    Q_OBJECT

public:
    enum Driver { SQLite = 0, ODBC = 1 };
    // How long an SQLite statement waits for the lock another connection holds.
    static const int sqliteBusyTimeoutMs = 60000;
    // How a query's rows are read. A forward-only query keeps none of the rows it has
    // passed: for a result read once from the first row to the last, whatever its size.
    // first() fails on it once a row has been read.
    enum RowAccess { Scrollable, ForwardOnly };

    explicit DatabaseAccess(QObject *parent = nullptr);
    ~DatabaseAccess() override;

    // 1 selects ODBC, any other value SQLite.
    void setDriver(int driver);
    void open(const QString &databaseName, const QString &user, const QString &password);
    void close();

    // Preparing the statement that is prepared already keeps it, bound values included.
    bool prepareQuery(const QString &sql, const QSourceLocation &location = QSourceLocation());
    void addBindValue(const QVariant &value);
    bool executeBatch();
    // Runs the prepared statement once per row; values holds the rows one after the other,
    // columns values each, bound as addBindValue binds them. SQLite gets them without Qt's
    // per-value bookkeeping, other drivers as one batch. Stops at the first row that fails,
    // whose values the reported query then carries.
    bool executeRows(const QVector<QVariant> &values, int columns);
    // The same for rows of typed values (count of them) and the QVariants they refer to.
    bool executeRows(const SqlValue *values, int count, int columns,
                     const QVector<QVariant> &variants);

    void executeQuery(const QString &sql, const QSourceLocation &location, RowAccess access);

    bool next();
    // Reads the next row, like next(), and gives its fields as UTF-8 one after the other in
    // texts, ends[i] the end of field i: each the text QVariant::toString() makes of its
    // value, empty for NULL. SQLite's texts and numbers come from the library without a
    // QVariant. False after the last row, and on a failure, which sets the error flag and is
    // reported. A query is read either this way or by next(), not both.
    bool nextAsText(QByteArray *texts, QVector<int> *ends);
    bool first();
    QSqlRecord record() const;
    void finish();

    // A transaction that cannot begin and a commit that fails are reported through queryError
    // (the prefix and the database's text, no query) and set the error flag. On SQLite a
    // transaction takes the write lock when it begins.
    bool transaction();
    bool commit();
    bool rollback();
    // The tables (by default; also views or system tables, as type says) by their names as
    // the database lists them; none while the database is closed.
    QStringList tables(QSql::TableType type = QSql::Tables) const;

    bool hasError() const { return error; }
    QString errorPrefix() const { return prefix; }
    void setErrorPrefix(const QString &text) { prefix = text; }

    static bool isValidIdentifier(const QString &name);
    // An ODBC connection string may carry the password (PWD= or PASSWORD=, in braces or up to
    // the next semicolon). The text with every such value shown as "****", for logs and
    // messages.
    static QString maskSecrets(QString text);
    // The connection string without its password entry; the password, as written, goes to
    // *password (empty when there is none).
    static QString takePassword(const QString &connection, QString *password);

public slots:
    void executeQuery(const QString &sql, const QSourceLocation &location);
    void executeQuery(const QString &sql);

signals:
    // query belongs to this object and is valid until the next statement or close.
    void queryError(const QString &text, const QSqlQuery *query,
                    const QSourceLocation &location);

private:
    QSqlDatabase connection() const;
    bool isOpen() const;
    void dropQuery();
    void reportError(const QString &databaseText);
    void reportTransactionError(const QString &databaseText);
    bool isSqlite() const;
    bool executeRowsOnSqlite(sqlite3_stmt *statement, const QVector<QVariant> &values,
                             int columns);
    bool executeRowsOnSqlite(sqlite3_stmt *statement, const SqlValue *values, int count,
                             int columns, const QVector<QVariant> &variants);
    bool executeRow(const QVariant *row, int columns);
    bool executeColumnBatch(const QVector<QVariantList> &columnValues);
    bool nextSqliteRowAsText(sqlite3_stmt *statement, QByteArray *texts, QVector<int> *ends);

    std::unique_ptr<QSqlQuery> query;
    // The query holds a statement that prepared.
    bool prepared = false;
    // How far nextAsText has read the query; the SQLite statement it reads itself (a
    // statement of executeQuery), with its columns.
    enum TextReading { TextNotStarted, TextFirstRow, TextLaterRows, TextEnded };
    TextReading textReading = TextNotStarted;
    sqlite3_stmt *textStatement = nullptr;
    int textColumns = 0;
    QString prefix;
    bool error = false;
    const QString connectionName;
    QSourceLocation location;
};

} // namespace CV

#endif
