#include "cvmessage.h"

#include "cv_msg.h"

#include <QByteArray>

#include <string.h>

namespace {

cv_msg_t *copyOf(const cv_msg_t *source)
{
    if (!source)
        return nullptr;
    cv_msg_t *copy = cv_msg_new(source->type);
    if (copy)
        cv_msg_put_bytes(copy, source->data, source->len);
    return copy;
}

} // namespace

CVMessage::CVMessage(int type)
    : m_msg(cv_msg_new((u32)type))
{
}

CVMessage::CVMessage(const CVMessage &other)
    : m_msg(copyOf(other.m_msg))
{
}

CVMessage &CVMessage::operator=(const CVMessage &other)
{
    if (this != &other) {
        cv_msg_destroy(m_msg);
        m_msg = copyOf(other.m_msg);
    }
    return *this;
}

CVMessage::~CVMessage()
{
    cv_msg_destroy(m_msg);
}

void CVMessage::reset()
{
    const u32 type = m_msg ? m_msg->type : 0;
    cv_msg_destroy(m_msg);
    m_msg = cv_msg_new(type);
}

bool CVMessage::appendString(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const unsigned count = (unsigned)bytes.size() + 1;
    if (!m_msg || 4 + count > cv_msg_free_bytes(m_msg))
        return false;
    cv_msg_put_u32(m_msg, count);
    cv_msg_put_bytes(m_msg, bytes.constData(), count);
    return true;
}

bool CVMessage::appendUInt32(quint32 value)
{
    return cv_msg_put_u32(m_msg, value);
}

bool CVMessage::appendWord(quintptr value)
{
    return cv_msg_put_bytes(m_msg, &value, sizeof value) != nullptr;
}

QString CVMessage::getString()
{
    u32 count;
    if (!m_msg || !cv_msg_get_u32(m_msg, &count) || count == 0
        || count > cv_msg_unread_bytes(m_msg))
        return QString();
    const char *text = reinterpret_cast<const char *>(m_msg->data + m_msg->read_pos);
    m_msg->read_pos = (u16)(m_msg->read_pos + count);
    return QString::fromUtf8(text, (int)strnlen(text, count));
}

bool CVMessage::readUInt32(quint32 *out)
{
    return cv_msg_get_u32(m_msg, out);
}

quintptr CVMessage::readWord()
{
    quintptr value = 0;
    if (m_msg && cv_msg_unread_bytes(m_msg) >= sizeof value)
        cv_msg_get_bytes(m_msg, &value, sizeof value);
    return value;
}
