#ifndef CVTESTSERVER_FRAMELOG_H
#define CVTESTSERVER_FRAMELOG_H

#include <QFile>
#include <QString>

namespace CVTestServer {

struct Frame;

// One line per event of a connection, flushed at once so a test can read it while the server
// runs. Passwords never reach the file.
//   #3 connect 127.0.0.1
//   #3 frame 0x10101 SESSION_NEW length 8: 00 00 00 00 00 00 00 01
//   #3 closed
class FrameLog
{
public:
    // Without open() the log writes nothing.
    bool open(const QString &path, QString *error);

    void frame(int connection, const Frame &frame);
    void note(int connection, const QString &text);

    // The logged form of a frame, without the connection number.
    static QString describe(const Frame &frame);

private:
    void write(const QString &line);

    QFile m_file;
};

} // namespace CVTestServer

#endif
