#include "rawclient.h"

#include "verndal_greeting.h"

#include <QRandomGenerator>
#include <QtEndian>

#include <gmp.h>

#include <cstring>

namespace Raw {

QByteArray u8(quint8 value)
{
    return QByteArray(1, char(value));
}

QByteArray u16(quint16 value)
{
    const char bytes[2] = { char(value >> 8), char(value) };
    return QByteArray(bytes, 2);
}

QByteArray u32(quint32 value)
{
    return u16(quint16(value >> 16)) + u16(quint16(value));
}

QByteArray u64(quint64 value)
{
    return u32(quint32(value >> 32)) + u32(quint32(value));
}

QByteArray f32(float value)
{
    quint32 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return u32(bits);
}

QByteArray str(const QByteArray &text)
{
    return u32(quint32(text.size() + 1)) + text + QByteArray(1, '\0');
}

QByteArray Cursor::take(int n)
{
    if (failed || n < 0 || n > bytes.size() - pos) {
        failed = true;
        return QByteArray();
    }
    pos += n;
    return bytes.mid(pos - n, n);
}

quint8 Cursor::u8()
{
    const QByteArray b = take(1);
    return b.isEmpty() ? 0 : quint8(b[0]);
}

quint16 Cursor::u16()
{
    const QByteArray b = take(2);
    return b.isEmpty() ? 0 : qFromBigEndian<quint16>(b.constData());
}

quint32 Cursor::u32()
{
    const QByteArray b = take(4);
    return b.isEmpty() ? 0 : qFromBigEndian<quint32>(b.constData());
}

quint64 Cursor::u64()
{
    const QByteArray b = take(8);
    return b.isEmpty() ? 0 : qFromBigEndian<quint64>(b.constData());
}

double Cursor::f64()
{
    const quint64 bits = u64();
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QByteArray Cursor::str()
{
    const quint32 count = u32();
    if (count == 0)
        return QByteArray();
    const QByteArray raw = take(int(qMin<quint32>(count, 0x7fffffff)));
    return raw.left(raw.size() - 1);
}

void Rc4Stream::key(const QByteArray &k)
{
    for (int n = 0; n < 256; ++n)
        s[n] = static_cast<unsigned char>(n);
    unsigned char x = 0;
    for (int n = 0; n < 256; ++n) {
        x = static_cast<unsigned char>(x + s[n] + static_cast<unsigned char>(k[n % k.size()]));
        qSwap(s[n], s[x]);
    }
    i = j = 0;
}

void Rc4Stream::crypt(QByteArray *data)
{
    for (char &c : *data) {
        i = static_cast<unsigned char>(i + 1);
        j = static_cast<unsigned char>(j + s[i]);
        qSwap(s[i], s[j]);
        c = char(static_cast<unsigned char>(c) ^ s[static_cast<unsigned char>(s[i] + s[j])]);
    }
}

QByteArray rsaEncrypt(const QByteArray &publicKey, const QByteArray &plain)
{
    mpz_t e, n, m, c;
    mpz_inits(e, n, m, c, nullptr);
    mpz_import(e, 128, 1, 1, 1, 0, publicKey.constData());
    mpz_import(n, 128, 1, 1, 1, 0, publicKey.constData() + 128);
    mpz_import(m, size_t(plain.size()), 1, 1, 1, 0, plain.constData());
    mpz_powm(c, m, e, n);
    QByteArray out(128, '\0');
    size_t count = 0;
    const size_t size = (mpz_sizeinbase(c, 2) + 7) / 8;
    mpz_export(out.data() + 128 - size, &count, 1, 1, 1, 0, c);
    mpz_clears(e, n, m, c, nullptr);
    return out;
}

Client::Client(const QString &address)
    : m_address(address)
{
}

bool Client::connectToServer()
{
    m_socket.connectToHost(m_address, 42000);
    if (!m_socket.waitForConnected(limitMs)) {
        m_error = m_socket.errorString();
        return false;
    }
    return true;
}

QByteArray Client::readRaw(int n)
{
    QByteArray data;
    while (data.size() < n) {
        if (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(limitMs))
            break;
        data += m_socket.read(n - data.size());
    }
    return data;
}

bool Client::writeRaw(const QByteArray &bytes)
{
    m_socket.write(bytes);
    while (m_socket.bytesToWrite() > 0) {
        if (!m_socket.waitForBytesWritten(limitMs))
            return false;
    }
    return true;
}

bool Client::handshake()
{
    if (!connectToServer())
        return false;
    const QByteArray greeting = readRaw(4);
    if (greeting != QByteArray(reinterpret_cast<const char *>(verndal_greeting), 4)) {
        m_error = QStringLiteral("greeting %1").arg(QString::fromLatin1(greeting.toHex()));
        return false;
    }
    writeRaw(QByteArray(reinterpret_cast<const char *>(verndal_greeting_answer), 4));
    m_publicKey = readRaw(256);
    if (m_publicKey.size() != 256) {
        m_error = QStringLiteral("public key of %1 bytes").arg(m_publicKey.size());
        return false;
    }
    QByteArray ownKey(64, '\0');
    for (char &c : ownKey)
        c = char(QRandomGenerator::global()->bounded(256));
    ownKey[0] = char(ownKey[0] | 0x80);    // a full 512-bit number
    writeRaw(rsaEncrypt(m_publicKey, ownKey));
    m_receive.key(ownKey);
    QByteArray serverKey = readRaw(64);
    if (serverKey.size() != 64) {
        m_error = QStringLiteral("server key of %1 bytes").arg(serverKey.size());
        return false;
    }
    m_receive.crypt(&serverKey);
    m_send.key(serverKey);
    return true;
}

bool Client::logIn(const QByteArray &user, const QByteArray &password)
{
    if (!handshake())
        return false;
    sendFrame(Auth, str(user) + str(password));
    quint32 type = 0;
    if (!readFrame(&type, &m_systemInformation) || type != SystemInformation) {
        m_error = QStringLiteral("no system information");
        return false;
    }
    if (!readFrame(&type, &m_authReply) || type != AuthReply || m_authReply.isEmpty()
        || m_authReply.at(0) == '\0') {
        m_error = QStringLiteral("log-in refused");
        return false;
    }
    return true;
}

void Client::sendFrame(quint32 type, const QByteArray &payload)
{
    sendEncrypted(u32(type) + u16(quint16(payload.size())) + payload);
}

void Client::sendEncrypted(QByteArray bytes)
{
    m_send.crypt(&bytes);
    writeRaw(bytes);
}

quint32 Client::command(quint32 code, quint32 session, const QByteArray &fields)
{
    const quint32 cid = m_nextCid++;
    sendFrame(code, u32(session) + u32(cid) + fields);
    return cid;
}

bool Client::readFrame(quint32 *type, QByteArray *payload)
{
    QByteArray header = readRaw(6);
    if (header.size() != 6)
        return false;
    m_receive.crypt(&header);
    Cursor cursor { header };
    *type = cursor.u32();
    const int length = cursor.u16();
    *payload = readRaw(length);
    if (payload->size() != length)
        return false;
    m_receive.crypt(payload);
    return true;
}

Reply Client::readReply()
{
    Reply reply;
    QByteArray payload;
    if (!readFrame(&reply.type, &payload))
        return reply;
    reply.body.bytes = payload;
    // Besides these, 0x20006 is an error; the server does not send it.
    const bool failed = reply.type == Error || reply.type == CriticalError;
    if (reply.type == Ok || reply.type == Data || failed) {
        reply.session = reply.body.u32();
        reply.cid = reply.body.u32();
    }
    if (failed)
        reply.reason = reply.body.str();
    return reply;
}

bool Client::waitForClosed()
{
    while (m_socket.state() == QAbstractSocket::ConnectedState) {
        m_socket.readAll();
        if (!m_socket.waitForReadyRead(limitMs))
            break;
    }
    return m_socket.state() != QAbstractSocket::ConnectedState;
}

QList<QByteArray> Client::collect(quint32 cid, Reply *last)
{
    QList<QByteArray> bodies;
    for (;;) {
        Reply reply = readReply();
        if (reply.type == Data && reply.cid == cid) {
            bodies.append(reply.body.bytes.mid(reply.body.pos));
            continue;
        }
        if (reply.cid == cid || reply.type == 0) {
            *last = reply;
            return bodies;
        }
    }
}

quint32 Client::openSession(quint32 kind)
{
    Reply last;
    const QList<QByteArray> created = collect(command(SessionNew, 0), &last);
    if (last.type != Ok || created.size() != 1)
        return 0;
    Cursor id { created.first() };
    const quint32 session = id.u32();
    collect(command(Begin, session, u32(kind) + u8(0)), &last);
    return last.type == Ok ? session : 0;
}

} // namespace Raw
