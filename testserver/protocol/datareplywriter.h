#ifndef CVTESTSERVER_DATAREPLYWRITER_H
#define CVTESTSERVER_DATAREPLYWRITER_H

#include <QByteArray>

namespace CVTestServer {

class Request;

// Spreads the records of one answer over as many data replies as they need, never cutting a
// record in two.
class DataReplyWriter
{
public:
    static constexpr int MaxBody = 32768 - 8;

    // A body holds at most `limit` bytes (at most MaxBody), unless one record alone is larger.
    explicit DataReplyWriter(Request &request, int limit = MaxBody);

    // Opens the first data reply (a total size, a list header); call before add().
    void lead(const QByteArray &bytes);
    void add(const QByteArray &record);
    // Bytes that may be cut anywhere (a bitmap): they fill the body and go on in the next ones.
    void addSplittable(const QByteArray &bytes);
    // Sends what is pending; at least one data reply goes out, even with no records.
    void finish();

    int repliesSent() const { return m_repliesSent; }

private:
    void send();

    Request &m_request;
    int m_limit;
    QByteArray m_body;
    int m_repliesSent = 0;
};

} // namespace CVTestServer

#endif
