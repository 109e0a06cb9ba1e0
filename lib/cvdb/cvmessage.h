#ifndef CVMESSAGE_H
#define CVMESSAGE_H

#include <QString>
#include <QtGlobal>

typedef struct cv_msg cv_msg_t;

// Owns one cv_msg buffer: the context that travels with a command of CVDB::Session and comes
// back with each of its replies. Copies are deep and read from the start. Integers are
// big-endian, strings are a u32 length (counting the NUL), the UTF-8 bytes and a NUL.
class CVMessage
{
public:
    explicit CVMessage(int type = 0);
    CVMessage(const CVMessage &other);
    CVMessage &operator=(const CVMessage &other);
    ~CVMessage();

    // An empty buffer of the same type.
    void reset();

    // Each append writes nothing and returns false when the value does not fit in the
    // 32,768-byte payload.
    bool appendString(const QString &text);
    bool appendUInt32(quint32 value);
    // A pointer-sized value in the machine's byte order, for carrying a pointer in a context.
    bool appendWord(quintptr value);

    // The next string, whole; an empty string when none is there (a length whose bytes are
    // missing is consumed, the bytes are not).
    QString getString();
    // False, and *out 0, when fewer than 4 bytes remain; a null out only advances.
    bool readUInt32(quint32 *out);
    // 0, without moving, when fewer bytes remain than a word has.
    quintptr readWord();

private:
    cv_msg_t *m_msg;
};

#endif
