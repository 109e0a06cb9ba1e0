// The 15.x forms of the client library: a session is asked for without a payload, and the
// file-store lists count under their own list id.
#include "cvdb_api_commands.h"
#include "cvdb_api_fileserv.h"

namespace {

const u32 fileserv_list_id_15 = 63;

} // namespace

const u32 cvdb_api_fileserv_list_id = fileserv_list_id_15;
const bool cvdb_api_commit_ids = true;
const bool cvdb_api_auth_two_words = false;

cvdb_api_msg_cid_t cvdb_api_session_new(cvdb_api_handle_t *handle)
{
    return cvdb_api_cmd_header_only(handle, CVDB_MSG_SESSION_NEW, 0);
}
