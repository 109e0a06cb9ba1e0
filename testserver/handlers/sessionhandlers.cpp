#include "handlers/handlers.h"

#include "model/serverstate.h"
#include "protocol/commandtable.h"
#include "protocol/datareplywriter.h"
#include "protocol/dialect.h"
#include "protocol/request.h"
#include "server/connection.h"
#include "server/testserver.h"
#include "wire/messagecodes.h"
#include "wire/wirewriter.h"

namespace CVTestServer {

namespace {

// The permission words every accepted log-in gets; distinct values, so that a client that
// reads them in the wrong order shows it.
AuthInfo grantedPermissions()
{
    AuthInfo info;
    info.permissions1 = 0xFF;
    info.permissions2 = 0x0F;
    info.permissions3 = 0x01;
    info.extra = 0x02;
    return info;
}

// [string user][string password], without a command header.
void logIn(Request &request)
{
    WireReader &args = request.args();
    const QByteArray user = args.string();
    const QByteArray password = args.string();
    Connection &connection = request.connection();
    if (!args.ok() || !request.server().checkCredentials(user, password)) {
        connection.sendFrame(Code::AuthReply, request.dialect().authReply(false, AuthInfo()));
        connection.closeWhenSent();
        return;
    }
    // The version comes first, so a client of another version stops before it is logged in.
    // All of it leaves in one write.
    const Scenario &scenario = request.server().config().scenario;
    connection.sendFrame(Code::SystemInformation,
                         request.dialect().systemInformation(ServerState::systemId));
    if (scenario.loginNotice)
        connection.sendFrame(Code::SystemRestarting,
                             WireWriter().string("Scheduled restart").data());
    if (scenario.bareCommit)
        connection.sendFrame(Code::BroadcastCommit, WireWriter().u32(0).data());
    QByteArray reply = request.dialect().authReply(true, grantedPermissions());
    if (scenario.shortLogin)
        reply.truncate(1 + 8);
    connection.sendFrame(Code::AuthReply, reply);
    connection.logIn(user);
}

void sessionNew(Request &request)
{
    // 15.x clients send no payload, older ones (Tallyscope's among them) one flag byte.
    if (request.args().remaining() > 1) {
        request.malformed();
        return;
    }
    const Session *session = request.state().createSession(request.connection().number());
    request.data(WireWriter().u32(session->id).data());
    request.ok();
}

// [u32 session to destroy]; the header's session is 0.
void sessionDestroy(Request &request)
{
    const quint32 id = request.args().u32();
    if (!request.args().ok()) {
        request.malformed();
        return;
    }
    if (!request.state().destroySession(id, request.connection().number())) {
        request.error("No such session " + QByteArray::number(id));
        return;
    }
    request.ok();
}

void sessionVersion(Request &request)
{
    request.data(request.dialect().sessionVersion(ServerState::systemId));
    request.ok();
}

void sessionDiag(Request &request)
{
    const Session *session = request.session();
    const QByteArray lines[] = {
        "Session: " + QByteArray::number(session->id) + '\n',
        "User: " + request.connection().user() + '\n',
        "Protocol: " + request.dialect().name().toLatin1() + '\n',
        session->inTransaction
                ? "Transaction: kind " + QByteArray::number(session->transactionKind) + '\n'
                : QByteArray("Transaction: none\n"),
    };
    DataReplyWriter out(request);
    for (const QByteArray &line : lines)
        out.add(WireWriter().string(line).data());
    out.finish();
    request.endListing();
}

// [u32 kind][u8 flag]
void transactionBegin(Request &request)
{
    const quint32 kind = request.args().u32();
    request.args().u8();
    if (!request.args().ok()) {
        request.malformed();
        return;
    }
    Session *session = request.session();
    if (kind != StatisticsKind && kind != FileServerKind) {
        request.error("Unknown transaction kind " + QByteArray::number(kind));
        return;
    }
    if (session->inTransaction) {
        request.error("A transaction is already open");
        return;
    }
    session->inTransaction = true;
    session->transactionKind = kind;
    session->changedStore = false;
    const QByteArray commitId = request.dialect().commitId(request.state().lastCommit());
    if (!commitId.isEmpty())
        request.data(commitId);
    else if (request.server().config().scenario.beginData)
        request.data(QByteArray());
    request.ok();
    request.connection().transactionBegun(*session);
}

// [string message]
void transactionCommit(Request &request)
{
    const QByteArray message = request.args().string();
    if (!request.args().ok()) {
        request.malformed();
        return;
    }
    Session *session = request.session();
    session->inTransaction = false;
    const CommitId commit = request.state().commit(message);
    const QByteArray commitId = request.dialect().commitId(commit);
    if (!commitId.isEmpty())
        request.data(commitId);
    request.ok();
    // Only changes are news to the others: a broadcast empties their pending commands.
    if (session->changedStore) {
        request.server().broadcast(Code::BroadcastCommit, request.dialect().commitNotice(commit),
                                   &request.connection());
    }
}

void transactionRollback(Request &request)
{
    request.session()->inTransaction = false;
    request.ok();
}

} // namespace

void addSessionCommands(CommandTable &table)
{
    table.add(Code::Auth, logIn, LogIn);
    table.add(Code::SessionNew, sessionNew, NeedsHeader);
    table.add(Code::SessionDestroy, sessionDestroy, NeedsHeader);
    table.add(Code::SessionVersion, sessionVersion, NeedsSession);
    table.add(Code::SessionDiag, sessionDiag, NeedsSession);
    table.add(Code::TransactionBegin, transactionBegin, NeedsSession);
    table.add(Code::TransactionCommit, transactionCommit, NeedsTransaction);
    table.add(Code::TransactionRollback, transactionRollback, NeedsTransaction);
}

} // namespace CVTestServer
