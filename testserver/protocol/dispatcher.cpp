#include "protocol/dispatcher.h"

#include "model/serverstate.h"
#include "protocol/commandtable.h"
#include "protocol/request.h"
#include "server/connection.h"
#include "server/testserver.h"
#include "wire/frame.h"
#include "wire/messagecodes.h"

namespace CVTestServer {

namespace {

bool checkSession(Request &request, int needs)
{
    Session *session = request.state().session(request.sessionId(),
                                                request.connection().number());
    if (!session) {
        request.error("No such session " + QByteArray::number(request.sessionId()));
        return false;
    }
    const int transactionNeeds = NeedsTransaction | NeedsFileTransaction
            | NeedsStatisticsTransaction;
    if ((needs & transactionNeeds) && !session->inTransaction) {
        request.error("No transaction is open");
        return false;
    }
    if ((needs & NeedsFileTransaction) && session->transactionKind != FileServerKind) {
        request.error("Not a file-server transaction");
        return false;
    }
    if ((needs & NeedsStatisticsTransaction) && session->transactionKind != StatisticsKind) {
        request.error("Not a statistics transaction");
        return false;
    }
    request.setSession(session);
    return true;
}

} // namespace

void dispatchFrame(TestServer &server, Connection &connection, const Frame &frame)
{
    const Command *command = server.commands().find(frame.type);
    if (command && (command->needs & LogIn)) {
        Request request(server, connection, frame.type, frame.payload, 0, 0, 0);
        command->handler(request);
        return;
    }

    WireReader header(frame.payload);
    const quint32 sessionId = header.u32();
    const quint32 cid = header.u32();
    if (!header.ok()) {
        Request(server, connection, frame.type, frame.payload, 0, 0, 0).malformed();
        return;
    }
    Request request(server, connection, frame.type, frame.payload, sessionId, cid,
                    CommandHeaderSize);
    if (!connection.isLoggedIn()) {
        request.error("Not logged in");
        return;
    }
    if (!command) {
        request.error("Unknown command 0x" + QByteArray::number(frame.type, 16));
        return;
    }
    if ((command->needs & ~LogIn) && !checkSession(request, command->needs))
        return;
    command->handler(request);
}

} // namespace CVTestServer
