// File-store commands: store kinds, listings, download, removal and the upload state machine.
#ifndef CVDB_API_FILESERV_H
#define CVDB_API_FILESERV_H

#include "cvdb_api_handle.h"

#include "cv_list.h"

#include <stdio.h>

enum {
    CVDB_MSG_FILESERV_LIST = 0x1A201,
    CVDB_MSG_FILESERV_REMOVE = 0x1A202,
    CVDB_MSG_FILESERV_DOWNLOAD = 0x1A203,
    CVDB_MSG_FILESERV_UPLOAD = 0x1A204,
    CVDB_MSG_FILESERV_UPLOAD_END = 0x1A205,
    CVDB_MSG_FILESERV_UPLOAD_DATA = 0x1A206,
    CVDB_MSG_FILESERV_TYPES = 0x1A207
};

enum {
    CVDB_API_FILESERV_NAME_MAX = 254,
    CVDB_API_FILESERV_CHUNK = 4096,
    CVDB_API_FILESERV_DATA_PER_MSG = 31768 // 7 x 4096 + 3096
};

// Upload states.
enum {
    CVDB_API_UPLOAD_IDLE = 0,
    CVDB_API_UPLOAD_STARTED = 1,
    CVDB_API_UPLOAD_SENDING = 2,
    CVDB_API_UPLOAD_END_DUE = 3,
    CVDB_API_UPLOAD_END_SENT = 4
};

// The list id of store-kind and file lists in this revision of the library.
extern const u32 cvdb_api_fileserv_list_id;

typedef struct cvdb_api_fileserv_type {
    u32 id;
    u32 info;
    char name[255];
} cvdb_api_fileserv_type_t;

typedef struct cvdb_api_fileserv_file {
    char name[256];
    u32 size;
    u32 mtime;
} cvdb_api_fileserv_file_t;

typedef struct cvdb_api_fileserv_upload {
    char remote_name[264];
    u32 store_kind;
    u32 state;
    u32 failed;
    FILE *file;
    u32 file_id;
} cvdb_api_fileserv_upload_t;

// The running state of one download: the announced size, what has been written, and whether
// anything went wrong (a chunk cut short, a failed write, more bytes than announced).
typedef struct cvdb_api_fileserv_download {
    FILE *file;
    u32 total;
    u32 received;
    u32 size_known;
    u32 failed;
} cvdb_api_fileserv_download_t;

// Builders: the command id, or 0 when nothing was queued.
cvdb_api_msg_cid_t cvdb_api_fileserv_types(cvdb_api_handle_t *handle, cvdb_api_session_t session);
cvdb_api_msg_cid_t cvdb_api_fileserv_list(cvdb_api_handle_t *handle, cvdb_api_session_t session,
                                          u32 store_kind);
cvdb_api_msg_cid_t cvdb_api_fileserv_download(cvdb_api_handle_t *handle,
                                              cvdb_api_session_t session, u32 store_kind,
                                              const char *name);
cvdb_api_msg_cid_t cvdb_api_fileserv_remove(cvdb_api_handle_t *handle,
                                            cvdb_api_session_t session, u32 store_kind,
                                            const char *name);
// Sends the start of the upload; state 1 when queued.
cvdb_api_msg_cid_t cvdb_api_fileserv_upload(cvdb_api_handle_t *handle, cvdb_api_session_t session,
                                            cvdb_api_fileserv_upload_t *upload);

// Lists (of cv_malloc'd records, free with cv_list_free_full) in wire order; null for another
// reply kind.
cv_list_t *cvdb_api_fileserv_types_handle(cvdb_api_msg_t *reply);
cv_list_t *cvdb_api_fileserv_list_handle(cvdb_api_msg_t *reply);

// Writes the chunks of one data reply to the download's file, reading the announced size from
// the first one. 0 when a chunk was cut short or a write failed (the download has failed).
bool cvdb_api_fileserv_download_data(cvdb_api_msg_t *reply, cvdb_api_fileserv_download_t *dl);
// For the final ok reply: 1 only when every announced byte arrived and was written out.
bool cvdb_api_fileserv_download_end(cvdb_api_msg_t *reply, cvdb_api_fileserv_download_t *dl);
// The same chunk writer with the size kept by the caller (0 until it is known).
bool cvdb_api_fileserv_download_handle(cvdb_api_msg_t *reply, FILE *out, u32 *total);

// Advances the upload on an ok or data reply: the id of the command it sent, or 0 when the
// upload is complete or has failed (then failed is set).
cvdb_api_msg_cid_t cvdb_api_fileserv_upload_handle(cvdb_api_handle_t *handle,
                                                   cvdb_api_session_t session,
                                                   cvdb_api_msg_t *reply,
                                                   cvdb_api_fileserv_upload_t *upload);

#endif
