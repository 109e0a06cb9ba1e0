#ifndef TST_RAWCLIENT_H
#define TST_RAWCLIENT_H

// The client side of the CVDB handshake and framing, done by hand over a blocking socket, so the
// server's own tests need neither the client library nor the server's codec.

#include <QByteArray>
#include <QString>
#include <QTcpSocket>

namespace Raw {

// Message types, written out here rather than taken from the server, so that a wrong number
// there shows.
enum : quint32 {
    Auth = 0x10001,
    SessionNew = 0x10101,
    SessionDestroy = 0x10102,
    SessionVersion = 0x10104,
    SessionDiag = 0x10105,
    Begin = 0x10201,
    Commit = 0x10202,
    Rollback = 0x10203,
    StatList = 0x19a02,
    StatGraph = 0x19a03,
    StatItem = 0x19a05,
    StatListMax = 0x19a06,
    StatFields = 0x19a07,
    StatValueTypes = 0x19a08,
    StatSubItemCount = 0x19a09,
    StatDurationList = 0x19a0c,
    StatChannelFields = 0x19a0d,
    StatSubscriberCount = 0x19a0e,
    StatSubscriberCountList = 0x19a0f,
    StatSubscriberCountGraph = 0x19a10,
    StatRecursiveList = 0x19a13,
    StatSubItemCountList = 0x19a16,
    StatNatFields = 0x19a1d,
    StatMergedList = 0x19a1f,
    FileList = 0x1A201,
    FileRemove = 0x1A202,
    FileDownload = 0x1A203,
    FileUpload = 0x1A204,
    FileUploadEnd = 0x1A205,
    FileUploadData = 0x1A206,
    FileTypes = 0x1A207,
    AuthReply = 0x20001,
    BroadcastCommit = 0x20002,
    Ok = 0x20003,
    Error = 0x20004,
    CriticalError = 0x20005,
    SystemInformation = 0x20007,
    SessionDestroyed = 0x20008,
    SystemRestarting = 0x20009,
    ConfigurationReloading = 0x20010,
    SessionDetached = 0x20012,
    Data = 0x21000,
};

QByteArray u8(quint8 value);
QByteArray u16(quint16 value);
QByteArray u32(quint32 value);
QByteArray u64(quint64 value);
// A 32-bit IEEE float, big-endian.
QByteArray f32(float value);
// [u32 count = characters + 1][characters][NUL]
QByteArray str(const QByteArray &text);

// Reads big-endian fields off the front of a byte array; a short read sets failed.
struct Cursor
{
    QByteArray bytes;
    int pos = 0;
    bool failed = false;

    quint8 u8();
    quint16 u16();
    quint32 u32();
    quint64 u64();
    double f64();
    QByteArray str();
    QByteArray take(int n);
    bool atEnd() const { return pos >= bytes.size(); }
};

struct Rc4Stream
{
    unsigned char s[256];
    unsigned char i = 0, j = 0;

    void key(const QByteArray &k);
    void crypt(QByteArray *data);
};

// The client's 64-byte key as a number, raised to e modulo N, in 128 big-endian bytes.
QByteArray rsaEncrypt(const QByteArray &publicKey, const QByteArray &plain);

struct Reply
{
    quint32 type = 0;
    quint32 session = 0;
    quint32 cid = 0;
    QByteArray reason;      // error replies
    Cursor body;            // after session and command id
};

class Client
{
public:
    static constexpr int limitMs = 30000;

    explicit Client(const QString &address);

    bool connectToServer();
    QByteArray readRaw(int n);
    bool writeRaw(const QByteArray &bytes);
    // Runs the whole handshake; false with error() on any deviation.
    bool handshake();
    // handshake, then [AUTH user password]; reads the system information and the auth reply.
    bool logIn(const QByteArray &user = "tester", const QByteArray &password = "tallyscope");

    void sendFrame(quint32 type, const QByteArray &payload);
    // Any bytes through the client's cipher, frame or not.
    void sendEncrypted(QByteArray bytes);
    // [session][cid] + fields; returns the cid used.
    quint32 command(quint32 code, quint32 session, const QByteArray &fields = QByteArray());
    bool readFrame(quint32 *type, QByteArray *payload);
    Reply readReply();
    // True when the server has closed the connection, after reading what was still sent.
    bool waitForClosed();

    // Reads the replies of one command up to its ok or error: the bodies of its data replies.
    QList<QByteArray> collect(quint32 cid, Reply *last);
    // Opens a session and a transaction of the kind; 0 on failure.
    quint32 openSession(quint32 kind);

    QByteArray publicKey() const { return m_publicKey; }
    QByteArray systemInformation() const { return m_systemInformation; }
    QByteArray authReply() const { return m_authReply; }
    QString error() const { return m_error; }
    QTcpSocket &socket() { return m_socket; }

private:
    QString m_address;
    QTcpSocket m_socket;
    Rc4Stream m_send;
    Rc4Stream m_receive;
    quint32 m_nextCid = 1;
    QByteArray m_publicKey;
    QByteArray m_systemInformation;
    QByteArray m_authReply;
    QString m_error;
};

} // namespace Raw

#endif
