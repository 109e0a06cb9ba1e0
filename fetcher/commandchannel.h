#ifndef CVDATAFETCHER_COMMANDCHANNEL_H
#define CVDATAFETCHER_COMMANDCHANNEL_H

#include "cvdb_api_msg.h"

#include <QString>

#include <memory>

class CVMessage;
class QObject;

typedef struct cvdb_api_handle cvdb_api_handle_t;

namespace CVDB {
class Session;
}

namespace CVDataFetcher {

// Where a data source sends its statistics commands: a command is built on handle() for
// sessionId(), then registered with the object and slot that handle its replies. In the
// fetcher this is the run's CVDB::Session; tests put a stand-in in its place.
class CommandChannel
{
public:
    virtual ~CommandChannel();

    virtual cvdb_api_handle_t *handle() const = 0;
    virtual cvdb_api_session_t sessionId() const = 0;
    virtual void registerCommand(cvdb_api_msg_cid_t cid, QObject *receiver,
                                 const char *handlerSlot, const CVMessage &context,
                                 const QString &statusText) = 0;
    // Payload bytes received so far for a pending command.
    virtual int commandByteCount(cvdb_api_msg_cid_t cid) const = 0;

    // The channel of a session; it does not own the session.
    static std::unique_ptr<CommandChannel> forSession(CVDB::Session *session);
};

} // namespace CVDataFetcher

#endif
