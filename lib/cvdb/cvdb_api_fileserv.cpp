#include "cvdb_api_fileserv.h"

#include "cvdb_api_reader_p.h"

#include "cv_malloc.h"

#include <string.h>

namespace {

const char source[] = "fileserv.c";

cvdb_api_msg_cid_t named_command(cvdb_api_handle_t *handle, u32 type, cvdb_api_session_t session,
                                 u32 store_kind, const char *name)
{
    cvdb_api_msg_cid_t cid = 0;
    cv_msg_t *msg = cvdb_api_cmd_new(handle, type, session, &cid);
    cv_msg_put_u32(msg, store_kind);
    cv_msg_put_str(msg, name);
    return cvdb_api_cmd_send(handle, msg, cid);
}

// Prepends data, or frees it when no list node can be had.
bool keep(cv_list_t **list, void *data)
{
    cv_list_t *longer = cv_list_prepend(cvdb_api_fileserv_list_id, *list, data);
    if (!longer) {
        cv_free(data);
        return false;
    }
    *list = longer;
    return true;
}

cvdb_api_msg_cid_t upload_failed(cvdb_api_fileserv_upload_t *upload)
{
    upload->failed = 1;
    return 0;
}

cvdb_api_msg_cid_t upload_end(cvdb_api_handle_t *handle, cvdb_api_session_t session,
                              cvdb_api_fileserv_upload_t *upload)
{
    upload->state = CVDB_API_UPLOAD_END_SENT;
    cvdb_api_msg_cid_t cid = 0;
    cv_msg_t *msg = cvdb_api_cmd_new(handle, CVDB_MSG_FILESERV_UPLOAD_END, session, &cid);
    cv_msg_put_u32(msg, upload->store_kind);
    cv_msg_put_u32(msg, upload->file_id);
    cv_msg_put_str(msg, upload->remote_name);
    cid = cvdb_api_cmd_send(handle, msg, cid);
    return cid ? cid : upload_failed(upload);
}

// One data message of up to 31,768 bytes of the file; the end message in its place when the
// file has no more data.
cvdb_api_msg_cid_t upload_data(cvdb_api_handle_t *handle, cvdb_api_session_t session,
                               cvdb_api_fileserv_upload_t *upload)
{
    if (!upload->file)
        return upload_failed(upload);
    cvdb_api_msg_cid_t cid = 0;
    cv_msg_t *msg = cvdb_api_cmd_new(handle, CVDB_MSG_FILESERV_UPLOAD_DATA, session, &cid);
    if (!msg)
        return upload_failed(upload);
    cv_msg_put_u32(msg, upload->file_id);
    unsigned taken = 0;
    while (taken < CVDB_API_FILESERV_DATA_PER_MSG) {
        unsigned want = CVDB_API_FILESERV_DATA_PER_MSG - taken;
        if (want > CVDB_API_FILESERV_CHUNK)
            want = CVDB_API_FILESERV_CHUNK;
        u8 chunk[CVDB_API_FILESERV_CHUNK];
        const size_t got = fread(chunk, 1, want, upload->file);
        if (got > 0) {
            cv_msg_put_u16(msg, (u16)got);
            cv_msg_put_bytes(msg, chunk, (unsigned)got);
            taken += (unsigned)got;
        }
        if (got < want) {
            // A read error must not pass for the end of the file.
            if (ferror(upload->file)) {
                cv_msg_destroy(msg);
                return upload_failed(upload);
            }
            upload->state = CVDB_API_UPLOAD_END_DUE;
            break;
        }
    }
    if (taken == 0) {
        cv_msg_destroy(msg);
        return upload_end(handle, session, upload);
    }
    cid = cvdb_api_cmd_send(handle, msg, cid);
    return cid ? cid : upload_failed(upload);
}

// Writes the chunks of a data reply; counts what was written.
bool write_chunks(cvdb_api_msg_t *reply, FILE *out, u32 *written)
{
    cv_msg_t *msg = reply->msg;
    while (cv_msg_unread_bytes(msg) >= 2) {
        u16 len;
        cv_msg_get_u16(msg, &len);
        if (cv_msg_unread_bytes(msg) < len)
            return false;
        if (len && fwrite(msg->data + msg->read_pos, 1, len, out) != len)
            return false;
        msg->read_pos = (u16)(msg->read_pos + len);
        *written += len;
    }
    return cv_msg_unread_bytes(msg) == 0;
}

} // namespace

cvdb_api_msg_cid_t cvdb_api_fileserv_types(cvdb_api_handle_t *handle, cvdb_api_session_t session)
{
    return cvdb_api_cmd_header_only(handle, CVDB_MSG_FILESERV_TYPES, session);
}

cvdb_api_msg_cid_t cvdb_api_fileserv_list(cvdb_api_handle_t *handle, cvdb_api_session_t session,
                                          u32 store_kind)
{
    cvdb_api_msg_cid_t cid = 0;
    cv_msg_t *msg = cvdb_api_cmd_new(handle, CVDB_MSG_FILESERV_LIST, session, &cid);
    cv_msg_put_u32(msg, store_kind);
    return cvdb_api_cmd_send(handle, msg, cid);
}

cvdb_api_msg_cid_t cvdb_api_fileserv_download(cvdb_api_handle_t *handle,
                                              cvdb_api_session_t session, u32 store_kind,
                                              const char *name)
{
    return named_command(handle, CVDB_MSG_FILESERV_DOWNLOAD, session, store_kind, name);
}

cvdb_api_msg_cid_t cvdb_api_fileserv_remove(cvdb_api_handle_t *handle,
                                            cvdb_api_session_t session, u32 store_kind,
                                            const char *name)
{
    return named_command(handle, CVDB_MSG_FILESERV_REMOVE, session, store_kind, name);
}

cvdb_api_msg_cid_t cvdb_api_fileserv_upload(cvdb_api_handle_t *handle, cvdb_api_session_t session,
                                            cvdb_api_fileserv_upload_t *upload)
{
    const cvdb_api_msg_cid_t cid = named_command(handle, CVDB_MSG_FILESERV_UPLOAD, session,
                                                 upload->store_kind, upload->remote_name);
    if (cid)
        upload->state = CVDB_API_UPLOAD_STARTED;
    return cid;
}

cv_list_t *cvdb_api_fileserv_types_handle(cvdb_api_msg_t *reply)
{
    if (cvdb_api_msg_type(reply) != CVDB_API_MSG_TYPE_DATA)
        return nullptr;
    cvdb_api_reader r = CVDB_API_READER(reply, source);
    cv_list_t *list = nullptr;
    while (cvdb_api_reader_left(&r) >= 4) {
        cvdb_api_fileserv_type_t *kind = static_cast<cvdb_api_fileserv_type_t *>(
                cv_malloc0("cvdb_api_fileserv_type_t", sizeof(cvdb_api_fileserv_type_t)));
        if (!kind)
            break;
        cv_msg_get_u32(r.msg, &kind->id);
        CVDB_READ_STR(&r, kind->name, sizeof kind->name);
        CVDB_READ_U32(&r, &kind->info);
        if (!keep(&list, kind))
            break;
    }
    return cv_list_reverse(list);
}

cv_list_t *cvdb_api_fileserv_list_handle(cvdb_api_msg_t *reply)
{
    if (cvdb_api_msg_type(reply) != CVDB_API_MSG_TYPE_DATA)
        return nullptr;
    cvdb_api_reader r = CVDB_API_READER(reply, source);
    cv_list_t *list = nullptr;
    while (cvdb_api_reader_left(&r) >= 4) {
        cvdb_api_fileserv_file_t *file = static_cast<cvdb_api_fileserv_file_t *>(
                cv_malloc0("cvdb_api_fileserv_file_t", sizeof(cvdb_api_fileserv_file_t)));
        if (!file)
            break;
        const char *name;
        u32 len;
        // The name is not reported: a listing may end anywhere between records.
        cvdb_api_reader quiet = cvdb_api_reader_start(nullptr, r.function, source);
        quiet.msg = r.msg;
        if (!cvdb_api_reader_str_ref(&quiet, &name, &len, __LINE__)) {
            cv_free(file);
            break;
        }
        const u32 kept = len < (u32)CVDB_API_FILESERV_NAME_MAX ? len : (u32)CVDB_API_FILESERV_NAME_MAX;
        if (kept)
            memcpy(file->name, name, kept);
        CVDB_READ_STR(&r, nullptr, 0);
        CVDB_READ_U32(&r, &file->size);
        CVDB_READ_U32(&r, &file->mtime);
        if (!keep(&list, file))
            break;
    }
    return cv_list_reverse(list);
}

bool cvdb_api_fileserv_download_data(cvdb_api_msg_t *reply, cvdb_api_fileserv_download_t *dl)
{
    if (cvdb_api_msg_type(reply) != CVDB_API_MSG_TYPE_DATA || dl->failed)
        return false;
    if (!dl->size_known) {
        cvdb_api_reader r = CVDB_API_READER(reply, source);
        CVDB_READ_U32(&r, &dl->total);
        dl->size_known = 1;
    }
    if (!dl->file || !write_chunks(reply, dl->file, &dl->received) || dl->received > dl->total) {
        dl->failed = 1;
        return false;
    }
    return true;
}

bool cvdb_api_fileserv_download_end(cvdb_api_msg_t *reply, cvdb_api_fileserv_download_t *dl)
{
    if (cvdb_api_msg_type(reply) != CVDB_API_MSG_TYPE_OK || dl->failed
        || dl->received != dl->total || !dl->file || fflush(dl->file) != 0 || ferror(dl->file)) {
        dl->failed = 1;
        return false;
    }
    return true;
}

bool cvdb_api_fileserv_download_handle(cvdb_api_msg_t *reply, FILE *out, u32 *total)
{
    if (cvdb_api_msg_type(reply) != CVDB_API_MSG_TYPE_DATA)
        return false;
    if (*total == 0)
        cv_msg_get_u32(reply->msg, total);
    u32 written = 0;
    return write_chunks(reply, out, &written);
}

cvdb_api_msg_cid_t cvdb_api_fileserv_upload_handle(cvdb_api_handle_t *handle,
                                                   cvdb_api_session_t session,
                                                   cvdb_api_msg_t *reply,
                                                   cvdb_api_fileserv_upload_t *upload)
{
    switch (upload->state) {
    case CVDB_API_UPLOAD_STARTED:
        upload->state = CVDB_API_UPLOAD_SENDING;
        // Without the server's file id nothing can be sent, and the upload has not happened.
        if (cvdb_api_msg_type(reply) != CVDB_API_MSG_TYPE_DATA
            || !cv_msg_get_u32(reply->msg, &upload->file_id))
            return upload_failed(upload);
        return upload_data(handle, session, upload);
    case CVDB_API_UPLOAD_SENDING:
        return upload_data(handle, session, upload);
    case CVDB_API_UPLOAD_END_DUE:
        return upload_end(handle, session, upload);
    case CVDB_API_UPLOAD_END_SENT:
        return 0;
    default:
        // Idle, or a state no step produces: nothing was sent that a reply could answer.
        return upload_failed(upload);
    }
}
