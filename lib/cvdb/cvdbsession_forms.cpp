// How a session reports a broadcast commit and questions about commands it does not know, in
// every build but the 13.0 fetcher's: a fixed text, and a warning.
#include "cvdbsession.h"

QString CVDB::Session::commitNoticeText(cvdb_api_msg_t *) const
{
    return tr("New data commited");
}

bool CVDB::Session::warnsOfUnknownCommands()
{
    return true;
}
