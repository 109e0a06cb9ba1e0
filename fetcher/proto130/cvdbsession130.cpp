// How the 13.0 fetcher's session reports a broadcast commit (with the notice's own reason text)
// and questions about commands it does not know (silently).
#include "cvdbsession.h"

#include "cvdb_api_msg.h"

QString CVDB::Session::commitNoticeText(cvdb_api_msg_t *reply) const
{
    return QString::fromUtf8(cvdb_api_msg_reason(reply));
}

bool CVDB::Session::warnsOfUnknownCommands()
{
    return false;
}
