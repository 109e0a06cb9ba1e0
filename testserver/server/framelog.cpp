#include "server/framelog.h"

#include "wire/frame.h"
#include "wire/messagecodes.h"
#include "wire/wirereader.h"

namespace CVTestServer {

namespace {

QString hexDump(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

} // namespace

bool FrameLog::open(const QString &path, QString *error)
{
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        *error = QStringLiteral("cannot write the frame log %1: %2")
                .arg(path, m_file.errorString());
        return false;
    }
    return true;
}

QString FrameLog::describe(const Frame &frame)
{
    const char *name = messageName(frame.type);
    QString text = QStringLiteral("frame 0x%1 %2 length %3:")
            .arg(frame.type, 0, 16)
            .arg(QLatin1String(name ? name : "UNKNOWN"))
            .arg(frame.payload.size());
    QByteArray shown = frame.payload;
    QString withheld;
    if (frame.type == Code::Auth) {
        // [string user][string password]: the dump stops behind the user name.
        WireReader reader(frame.payload);
        reader.string();
        const int userEnd = reader.ok() ? reader.position() : 0;
        shown = frame.payload.left(userEnd);
        withheld = QStringLiteral(" [%1 bytes withheld]").arg(frame.payload.size() - userEnd);
    }
    if (!shown.isEmpty())
        text += QLatin1Char(' ') + hexDump(shown);
    return text + withheld;
}

void FrameLog::frame(int connection, const Frame &frame)
{
    if (m_file.isOpen())
        write(QStringLiteral("#%1 %2").arg(connection).arg(describe(frame)));
}

void FrameLog::note(int connection, const QString &text)
{
    if (m_file.isOpen())
        write(QStringLiteral("#%1 %2").arg(connection).arg(text));
}

void FrameLog::write(const QString &line)
{
    m_file.write(line.toUtf8() + '\n');
    m_file.flush();
}

} // namespace CVTestServer
