#include "commandchannel.h"

#include "cvdbsession.h"

#include <QPointer>

namespace CVDataFetcher {

namespace {

class SessionChannel : public CommandChannel
{
public:
    explicit SessionChannel(CVDB::Session *session) : session(session) {}

    cvdb_api_handle_t *handle() const override { return session ? session->handle() : nullptr; }
    cvdb_api_session_t sessionId() const override { return session ? session->sessionId() : 0; }

    void registerCommand(cvdb_api_msg_cid_t cid, QObject *receiver, const char *handlerSlot,
                         const CVMessage &context, const QString &statusText) override
    {
        if (session) {
            session->registerCommand(cid, receiver, QString::fromLatin1(handlerSlot), context,
                                     statusText);
        }
    }

    int commandByteCount(cvdb_api_msg_cid_t cid) const override
    {
        return session ? session->commandByteCount(cid) : 0;
    }

private:
    // The data fetcher drops its session after a critical error, while sources still live.
    QPointer<CVDB::Session> session;
};

} // namespace

CommandChannel::~CommandChannel() = default;

std::unique_ptr<CommandChannel> CommandChannel::forSession(CVDB::Session *session)
{
    return std::make_unique<SessionChannel>(session);
}

} // namespace CVDataFetcher
