#ifndef CVTESTSERVER_COMMANDTABLE_H
#define CVTESTSERVER_COMMANDTABLE_H

#include <QHash>

namespace CVTestServer {

class Request;

using CommandHandler = void (*)(Request &request);

// What the dispatcher checks before it calls a handler; a failed check is answered with an
// error reply and the handler is not called. Every command needs a logged-in connection and
// opens with [u32 session][u32 command id], except the log-in itself (LogIn).
enum CommandNeed {
    NeedsHeader = 0x0,
    LogIn = 0x1,                 // no header, allowed before the log-in
    NeedsSession = 0x2,          // the header names a session of this connection
    NeedsTransaction = 0x4,      // ... with an open transaction (implies NeedsSession)
    NeedsFileTransaction = 0x8,  // ... of the file-server kind (implies NeedsTransaction)
    NeedsStatisticsTransaction = 0x10,  // ... of the statistics kind (implies NeedsTransaction)
};

struct Command
{
    CommandHandler handler = nullptr;
    int needs = 0;
};

// The handlers of one protocol version, by message type.
class CommandTable
{
public:
    void add(quint32 code, CommandHandler handler, int needs);
    const Command *find(quint32 code) const;

private:
    QHash<quint32, Command> m_commands;
};

} // namespace CVTestServer

#endif
