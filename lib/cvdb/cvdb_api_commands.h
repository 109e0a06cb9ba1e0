// The CVDB commands every connection uses (log-in, sessions, transactions) and the readers of
// their replies and of the server's own notices.
#ifndef CVDB_API_COMMANDS_H
#define CVDB_API_COMMANDS_H

#include "cvdb_api_handle.h"

#include "cv_commitid.h"
#include "cv_list.h"

enum {
    CVDB_MSG_AUTH = 0x10001,
    CVDB_MSG_SESSION_NEW = 0x10101,
    CVDB_MSG_SESSION_DESTROY = 0x10102,
    CVDB_MSG_SESSION_VERSION = 0x10104,
    CVDB_MSG_SESSION_DIAG = 0x10105,
    CVDB_MSG_TRANSACTION_BEGIN = 0x10201,
    CVDB_MSG_TRANSACTION_COMMIT = 0x10202,
    CVDB_MSG_TRANSACTION_ROLLBACK = 0x10203
};

enum {
    CVDB_API_DIAG_TEXT_MAX = 254,
    CVDB_API_NOTICE_TEXT_SIZE = 512
};

typedef struct cvdb_api_auth_info {
    u64 permissions1;
    u64 permissions2;
    u64 permissions3;
    u32 extra;
} cvdb_api_auth_info_t;

// Queues the log-in (no session header, no command id): 1 when queued. The user name is kept
// in the handle either way. The password does not outlive the call in the library's buffers
// other than the queued frame.
bool cvdb_api_auth(cvdb_api_handle_t *handle, const char *user, const char *password);
// 1 for an authentication reply whose ok byte is set; info is then filled (missing words 0).
// The ok byte and the first two words are reported when missing.
bool cvdb_api_auth_handle(cvdb_api_msg_t *reply, cvdb_api_auth_info_t *info);

// Each builder returns the command id, or 0 when nothing was queued.
cvdb_api_msg_cid_t cvdb_api_session_new(cvdb_api_handle_t *handle);
cvdb_api_msg_cid_t cvdb_api_session_destroy(cvdb_api_handle_t *handle, cvdb_api_session_t session);
cvdb_api_msg_cid_t cvdb_api_session_version(cvdb_api_handle_t *handle, cvdb_api_session_t session);
cvdb_api_msg_cid_t cvdb_api_session_diag(cvdb_api_handle_t *handle, cvdb_api_session_t session);
// The next u32 of a data reply (the new session id); 0 for another kind or a short reply.
u32 cvdb_api_msg_data_u32(cvdb_api_msg_t *reply);
// Appends a list (id 59) of the diagnostic texts of a data reply, each cut to 254 characters,
// to list; another reply kind leaves list as it is.
cv_list_t *cvdb_api_session_diag_handle(cvdb_api_msg_t *reply, cv_list_t *list);

cvdb_api_msg_cid_t cvdb_api_transaction_begin_ex(cvdb_api_handle_t *handle,
                                                 cvdb_api_session_t session, u32 kind, u8 flag);
cvdb_api_msg_cid_t cvdb_api_transaction_begin(cvdb_api_handle_t *handle,
                                              cvdb_api_session_t session, u32 kind);
cvdb_api_msg_cid_t cvdb_api_transaction_commit(cvdb_api_handle_t *handle,
                                               cvdb_api_session_t session, const char *message);
cvdb_api_msg_cid_t cvdb_api_transaction_rollback(cvdb_api_handle_t *handle,
                                                 cvdb_api_session_t session);
// Whether the revision's authentication reply holds the two permission words alone (14.0 and
// 13.x), each of which may be missing; where it has four, the first two are required.
extern const bool cvdb_api_auth_two_words;
// Whether the revision's protocol has commit ids. 13.x has none: begin and commit replies
// carry none, and a broadcast-commit notice carries a reason text after its session id.
extern const bool cvdb_api_commit_ids;

// The commit id of a data reply or broadcast-commit notice; any other reply is fatal, so
// callers check the kind first. False, and commitid cleared, where the revision has no commit
// ids.
bool _cvdb_api_resource_commitid_handle(cvdb_api_msg_t *amsg, cv_commitid_t *commitid);
bool cvdb_api_transaction_begin_handle(cvdb_api_msg_t *reply, cv_commitid_t *commitid);
bool cvdb_api_transaction_commit_handle(cvdb_api_msg_t *reply, cv_commitid_t *commitid);
bool cvdb_api_bcast_commit_handle(cvdb_api_msg_t *reply, cv_commitid_t *commitid);

enum {
    CVDB_MSG_RESOURCE_CMD2 = 0x19302
};

// 13.x only: the second resource command, a header without payload; 0 for a null handle or
// session 0.
cvdb_api_msg_cid_t cvdb_api_resource_cmd2(cvdb_api_handle_t *handle, cvdb_api_session_t session);

// The protocol version word of a system-information notice (0 for another reply or none),
// with its two texts read into first and second (size bytes each; a null first skips it).
u32 cvdb_api_sysinfo_handle(cvdb_api_msg_t *reply, char *first, char *second, unsigned size);
// The reason of a restarting (reloading) notice as a new 512-byte text the caller frees with
// cv_free; null for another reply or a reason that is not all there.
char *cvdb_api_restarting_handle(cvdb_api_msg_t *reply);
char *cvdb_api_reloading_handle(cvdb_api_msg_t *reply);

#endif
