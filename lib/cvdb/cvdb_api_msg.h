// A decoded CVDB reply: its kind, session, command id, reason text and the frame, whose read
// position stands behind those fields for the command-specific readers.
#ifndef CVDB_API_MSG_H
#define CVDB_API_MSG_H

#include "cv_msg.h"
#include "cv_types.h"

typedef u32 cvdb_api_session_t;
typedef u32 cvdb_api_msg_cid_t;

typedef enum cvdb_api_msg_type {
    CVDB_API_MSG_TYPE_AUTH = 0,
    CVDB_API_MSG_TYPE_BCAST_COMMIT = 1,
    CVDB_API_MSG_TYPE_OK = 2,
    CVDB_API_MSG_TYPE_ERROR = 3,
    CVDB_API_MSG_TYPE_CRITICAL = 4,
    CVDB_API_MSG_TYPE_ERROR2 = 5,
    CVDB_API_MSG_TYPE_DATA = 6,
    CVDB_API_MSG_TYPE_SYSINFO = 7,
    CVDB_API_MSG_TYPE_SESSION_DESTROYED = 8,
    CVDB_API_MSG_TYPE_RESTARTING = 9,
    CVDB_API_MSG_TYPE_RELOADING = 10,
    CVDB_API_MSG_TYPE_SESSION_DETACHED = 11
} cvdb_api_msg_type_t;

// Wire types of the server's replies and notices.
enum {
    CVDB_MSG_REPLY_AUTH = 0x20001,
    CVDB_MSG_REPLY_BCAST_COMMIT = 0x20002,
    CVDB_MSG_REPLY_OK = 0x20003,
    CVDB_MSG_REPLY_ERROR = 0x20004,
    CVDB_MSG_REPLY_CRITICAL = 0x20005,
    CVDB_MSG_REPLY_ERROR2 = 0x20006,
    CVDB_MSG_REPLY_SYSINFO = 0x20007,
    CVDB_MSG_REPLY_SESSION_DESTROYED = 0x20008,
    CVDB_MSG_REPLY_RESTARTING = 0x20009,
    CVDB_MSG_REPLY_RELOADING = 0x20010,
    CVDB_MSG_REPLY_SESSION_DETACHED = 0x20012,
    CVDB_MSG_REPLY_DATA = 0x21000
};

enum { CVDB_API_REASON_SIZE = 512 };

// Called by a reader for the first field of a reply that the payload does not hold (or whose
// count runs past it): the frame, the reader's name, its source name, the report site.
typedef void (*cvdb_api_error_callback_t)(cv_msg_t *frame, const char *function,
                                          const char *source, int line, void *user_data);

typedef struct cvdb_api_msg {
    u32 type; // cvdb_api_msg_type_t
    cvdb_api_session_t session;
    cvdb_api_msg_cid_t cid;
    char reason[CVDB_API_REASON_SIZE];
    cv_msg_t *msg;
    cvdb_api_error_callback_t error_callback;
    void *error_user_data;
    // The first field a reader could not read (null: none), kept whether or not it was
    // reported, so that the reply's receiver can refuse what was read from it.
    const char *fault_function;
    const char *fault_source;
    int fault_line;
} cvdb_api_msg_t;

// Decodes a frame (taking it over): null for a null frame, a type that is no reply, a frame
// too short for its header, or no memory. The reply carries the callback and its user data.
cvdb_api_msg_t *cvdb_api_msg_new(cv_msg_t *frame, cvdb_api_error_callback_t callback,
                                 void *user_data);
void cvdb_api_msg_destroy(cvdb_api_msg_t *reply);

// The reply kind of a wire type, or -1.
int cvdb_api_msg_kind_of(u32 wire_type);

// Each accessor takes a null reply: kind 4 (critical), session 0, cid 0, payload null.
u32 cvdb_api_msg_type(const cvdb_api_msg_t *reply);
cvdb_api_session_t cvdb_api_msg_session(const cvdb_api_msg_t *reply);
cvdb_api_msg_cid_t cvdb_api_msg_cid(const cvdb_api_msg_t *reply);
cv_msg_t *cvdb_api_msg_payload(const cvdb_api_msg_t *reply);
const char *cvdb_api_msg_reason(const cvdb_api_msg_t *reply);

// Reports a parse error once per reply: notes the first fault, calls the reply's callback
// (when set) and clears it.
void cvdb_api_msg_report(cvdb_api_msg_t *reply, const char *function, const char *source,
                         int line);
// Notes the first fault only, for the readers that report nothing.
void cvdb_api_msg_note_fault(cvdb_api_msg_t *reply, const char *function, const char *source,
                             int line);
// True when a reader met a field the reply does not hold.
bool cvdb_api_msg_has_fault(const cvdb_api_msg_t *reply);

#endif
