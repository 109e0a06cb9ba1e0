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

    explicit DataReplyWriter(Request &request);

    // Opens the first data reply (a total size, a list header); call before add().
    void lead(const QByteArray &bytes);
    void add(const QByteArray &record);
    // Sends what is pending; at least one data reply goes out, even with no records.
    void finish();

private:
    Request &m_request;
    QByteArray m_body;
    bool m_sentAny = false;
};

} // namespace CVTestServer

#endif
