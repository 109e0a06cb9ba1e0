// What the base revision of the client library (Tallyscope, the 14.x and 13.x fetchers) does in
// its own way; fetcher/proto15 has the 15.x forms.
#include "cvdb_api_commands.h"
#include "cvdb_api_fileserv.h"

// The 13.x client library is this revision built with CVDB_API_COMMIT_IDS=0, the 14.0 and
// 13.x ones with CVDB_API_AUTH_TWO_WORDS=1.
#ifndef CVDB_API_COMMIT_IDS
#define CVDB_API_COMMIT_IDS 1
#endif
#ifndef CVDB_API_AUTH_TWO_WORDS
#define CVDB_API_AUTH_TWO_WORDS 0
#endif

const u32 cvdb_api_fileserv_list_id = CV_LIST_ID_CVDB_API_FILESERV;
const bool cvdb_api_commit_ids = CVDB_API_COMMIT_IDS;
const bool cvdb_api_auth_two_words = CVDB_API_AUTH_TWO_WORDS;

cvdb_api_msg_cid_t cvdb_api_session_new(cvdb_api_handle_t *handle)
{
    cvdb_api_msg_cid_t cid = 0;
    cv_msg_t *msg = cvdb_api_cmd_new(handle, CVDB_MSG_SESSION_NEW, 0, &cid);
    cv_msg_put_u8(msg, 0);
    return cvdb_api_cmd_send(handle, msg, cid);
}

#if !CVDB_API_COMMIT_IDS
cvdb_api_msg_cid_t cvdb_api_resource_cmd2(cvdb_api_handle_t *handle, cvdb_api_session_t session)
{
    if (!session)
        return 0;
    return cvdb_api_cmd_header_only(handle, CVDB_MSG_RESOURCE_CMD2, session);
}
#endif
