// Test helpers for the CVDB client library: an encoder of payloads written apart from the
// library's own writers, frames, decoded replies, and a collector of parse-error reports.
#ifndef CVDBTEST_WIRE_H
#define CVDBTEST_WIRE_H

#include "cvdb_api_handle.h"
#include "cvdb_api_msg.h"

#include "cv_msg.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <stdio.h>
#include <string.h>

// Big-endian payload builder.
class Wire
{
public:
    Wire &u8(quint8 v) { m_bytes.append(char(v)); return *this; }
    Wire &u16(quint16 v) { return u8(quint8(v >> 8)).u8(quint8(v)); }
    Wire &u32(quint32 v) { return u16(quint16(v >> 16)).u16(quint16(v)); }
    Wire &u64(quint64 v) { return u32(quint32(v >> 32)).u32(quint32(v)); }
    Wire &f64(double v) { quint64 b; memcpy(&b, &v, 8); return u64(b); }
    Wire &bytes(const QByteArray &b) { m_bytes.append(b); return *this; }
    // u32 count (characters + 1), the text, a NUL.
    Wire &str(const QByteArray &text) { return u32(quint32(text.size() + 1)).bytes(text).u8(0); }
    Wire &nullStr() { return u32(0); }
    QByteArray data() const { return m_bytes; }
    int size() const { return m_bytes.size(); }
    operator QByteArray() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

inline QByteArray frameBytes(quint32 type, const QByteArray &payload)
{
    return Wire().u32(type).u16(quint16(payload.size())).bytes(payload);
}

inline cv_msg_t *msgWith(quint32 type, const QByteArray &payload)
{
    cv_msg_t *msg = cv_msg_new(type);
    cv_msg_put_bytes(msg, payload.constData(), (unsigned)payload.size());
    return msg;
}

inline QByteArray payloadOf(const cv_msg_t *msg)
{
    return QByteArray(reinterpret_cast<const char *>(msg->data), msg->len);
}

// Collects parse-error reports: "function source".
struct ReportLog
{
    QList<QByteArray> reports;

    static void callback(cv_msg_t *, const char *function, const char *source, int, void *user)
    {
        static_cast<ReportLog *>(user)->reports
                << QByteArray(function) + ' ' + QByteArray(source);
    }
};

// A reply of the wire type decoded from the payload, with the log's callback when given.
inline cvdb_api_msg_t *replyWith(quint32 type, const QByteArray &payload, ReportLog *log = nullptr)
{
    return cvdb_api_msg_new(msgWith(type, payload), log ? &ReportLog::callback : nullptr, log);
}

// A data reply [u32 session 7][u32 cid 9] followed by body.
inline cvdb_api_msg_t *dataReply(const QByteArray &body, ReportLog *log = nullptr)
{
    return replyWith(CVDB_MSG_REPLY_DATA, Wire().u32(7).u32(9).bytes(body), log);
}

// The frames a handle has queued, cut apart and taken out of its output buffer.
inline QList<QByteArray> queuedFrames(cvdb_api_handle_t *handle)
{
    QList<QByteArray> frames;
    while (cv_msg_t *msg = cv_msg_read_msg(handle->output)) {
        frames << frameBytes(msg->type, payloadOf(msg));
        cv_msg_destroy(msg);
    }
    return frames;
}

// The wire type in a frame's first four bytes.
inline quint32 frameType(const QByteArray &frame)
{
    return (quint32(quint8(frame[0])) << 24) | (quint8(frame[1]) << 16) | (quint8(frame[2]) << 8)
        | quint8(frame[3]);
}

// A log sink for child processes: what the library logs goes to standard error.
inline void logToStderr(int, const char *line, void *)
{
    fprintf(stderr, "%s\n", line);
}

#endif
