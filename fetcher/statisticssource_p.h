#ifndef CVDATAFETCHER_STATISTICSSOURCE_P_H
#define CVDATAFETCHER_STATISTICSSOURCE_P_H

// What the parts of StatisticsSource share.

#include "progressstatus.h"

#include "cvdb_api_msg.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace CVDataFetcher {

// A graph field that is never stored.
const uint reservedGraphField = 0x1000;

inline bool isDataReply(const cvdb_api_msg_t *reply)
{
    return cvdb_api_msg_type(reply) == CVDB_API_MSG_TYPE_DATA;
}

inline bool isOkReply(const cvdb_api_msg_t *reply)
{
    return cvdb_api_msg_type(reply) == CVDB_API_MSG_TYPE_OK;
}

inline CV::ProgressStatus fullProgress()
{
    CV::ProgressStatus status;
    status.minimum = 0;
    status.value = 100;
    status.maximum = 100;
    return status;
}

// A name of a reply, null when it is empty.
inline QString replyText(const char *text)
{
    return text && *text ? QString::fromUtf8(text) : QString();
}

// "= ?" never matches a NULL, so rows are matched by their key in groups of one pattern of
// null key values: the bit i of the pattern is set when key value i is null. Appends the key's
// other values to bound and returns the pattern.
inline int nullKeyPattern(const QVector<QVariant> &row, int keyColumns, QVector<QVariant> *bound)
{
    int nulls = 0;
    for (int i = 0; i < keyColumns; ++i) {
        if (row.at(i).isNull())
            nulls |= 1 << i;
        else
            bound->append(row.at(i));
    }
    return nulls;
}

// The WHERE conditions that match a key of that pattern, its values bound in order.
inline QString keyConditions(const QStringList &keyColumns, int nulls)
{
    QStringList conditions;
    for (int i = 0; i < keyColumns.size(); ++i) {
        conditions << keyColumns.at(i)
                          + ((nulls & (1 << i)) ? QStringLiteral(" IS NULL")
                                                : QStringLiteral(" = ?"));
    }
    return conditions.join(QStringLiteral(" AND "));
}

// Marks the statements of a source while it runs them, so that a failure is reported by the
// source whose statement it was: every source of a run listens to the one database access.
class WriteScope
{
public:
    explicit WriteScope(bool &flag) : flag(flag), previous(flag) { flag = true; }
    ~WriteScope() { flag = previous; }
    WriteScope(const WriteScope &) = delete;
    WriteScope &operator=(const WriteScope &) = delete;

private:
    bool &flag;
    bool previous;
};

} // namespace CVDataFetcher

#endif
