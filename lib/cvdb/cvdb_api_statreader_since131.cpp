// The statistics requests and readers that every protocol revision from 13.1 on has and 13.0
// has not; no part of the fetcher sends or asks for them.
#include "cvdb_api_statreader_p.h"

#include "cv_malloc.h"

namespace {

const char *const source = cvdb_api_statreader_source;

using name_ref = cvdb_api_statreader_name;

// S3, u16 and u8.
cvdb_api_msg_cid_t period_byte_request(cvdb_api_handle_t *handle, u32 code,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 word, u8 byte)
{
    cvdb_api_msg_cid_t cid = 0;
    cv_msg_t *msg = cvdb_api_statreader_period_request(handle, code, session, &cid, start, end,
                                                       path, word);
    cvdb_api_statreader_put_u8(&msg, byte);
    return cvdb_api_cmd_send(handle, msg, cid);
}

// The bitmap bytes of one subscribers-activity entry as the server counts them.
u32 activity_bitmap_size(u32 bit_count)
{
    return bit_count / 8 + bit_count % 8;
}

} // namespace

cvdb_api_msg_cid_t cvdb_api_statreader_cmd_19a17(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 word)
{
    cvdb_api_msg_cid_t cid = 0;
    cv_msg_t *msg = cvdb_api_statreader_period_request(handle, CVDB_MSG_STATREADER_CMD17,
                                                       session, &cid, start, end, path, word);
    return cvdb_api_cmd_send(handle, msg, cid);
}

cvdb_api_msg_cid_t cvdb_api_statreader_cmd_19a14(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 word, u8 byte)
{
    return period_byte_request(handle, CVDB_MSG_STATREADER_CMD14, session, start, end, path,
                               word, byte);
}

cvdb_api_msg_cid_t cvdb_api_statreader_cmd_19a15(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 word, u8 byte)
{
    return period_byte_request(handle, CVDB_MSG_STATREADER_CMD15, session, start, end, path,
                               word, byte);
}

cvdb_api_msg_cid_t cvdb_api_statreader_cmd_19a18(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 word, u8 byte)
{
    return period_byte_request(handle, CVDB_MSG_STATREADER_CMD18, session, start, end, path,
                               word, byte);
}

cvdb_api_msg_cid_t cvdb_api_statreader_cmd_19a1a(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 word, u8 byte)
{
    return period_byte_request(handle, CVDB_MSG_STATREADER_CMD1A, session, start, end, path,
                               word, byte);
}

cvdb_api_msg_cid_t cvdb_api_statreader_cmd_19a19(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 word, u32 value)
{
    cvdb_api_msg_cid_t cid = 0;
    cv_msg_t *msg = cvdb_api_statreader_period_request(handle, CVDB_MSG_STATREADER_CMD19,
                                                       session, &cid, start, end, path, word);
    cvdb_api_statreader_put_u32(&msg, value);
    return cvdb_api_cmd_send(handle, msg, cid);
}

cv_list_t *cvdb_api_statreader_subscribers_handle(cvdb_api_msg_t *reply, cv_list_t *list)
{
    if (!cvdb_api_statreader_is_data(reply))
        return nullptr;
    cvdb_api_reader r = CVDB_STATREADER(reply, source);
    cvdb_api_statreader_batch batch;
    name_ref name;
    while (cvdb_api_reader_left(&r) >= 4 && cvdb_api_statreader_read_name(&r, &name)) {
        char *copy = static_cast<char *>(
                cv_malloc("cvdb_api_statreader_subscribers_handle", name.len + 1));
        if (!copy)
            break;
        cvdb_api_statreader_store_name(copy, name);
        if (!batch.add(copy))
            break;
    }
    return batch.prepend_to(list);
}

cv_list_t *cvdb_api_statreader_list_activity_handle(cvdb_api_msg_t *reply, cv_list_t *list)
{
    if (!cvdb_api_statreader_is_data(reply))
        return nullptr;
    cvdb_api_reader r = CVDB_STATREADER(reply, source);
    cvdb_api_statreader_batch batch;
    name_ref name, text;
    while (cvdb_api_reader_left(&r) >= 4 && cvdb_api_statreader_read_name(&r, &name)) {
        u32 num_bytes = 0;
        u16 aux16 = 0;
        u8 aux8 = 0;
        CVDB_READ_U32(&r, &num_bytes);
        CVDB_READ_U16(&r, &aux16);
        CVDB_READ_U8(&r, &aux8);
        if (!cvdb_api_statreader_read_name(&r, &text))
            text = name_ref {nullptr, 0};
        // Bytes that are not all there make no record.
        if (num_bytes > cvdb_api_reader_left(&r)) {
            cvdb_api_reader_fail(&r, __LINE__);
            break;
        }
        char *copy = static_cast<char *>(
                cv_malloc("cvdb_api_statreader_list_activity_handle", text.len + 1));
        if (!copy)
            break;
        cvdb_api_statreader_store_name(copy, text);
        auto *node = static_cast<cvdb_api_statreader_activity_node_t *>(
                cv_malloc0("cvdb_api_statreader_activity_node_t",
                           sizeof(cvdb_api_statreader_activity_node_t) + name.len + 1
                                   + num_bytes));
        if (!node) {
            cv_free(copy);
            break;
        }
        node->name = cvdb_api_statreader_store_name(reinterpret_cast<char *>(node + 1), name);
        node->text = copy;
        node->aux8 = aux8;
        node->aux16 = aux16;
        node->num_bytes = num_bytes;
        node->bytes = reinterpret_cast<u8 *>(node->name + name.len + 1);
        cv_msg_get_bytes(r.msg, node->bytes, num_bytes);
        if (!batch.add(node)) {
            cv_free(copy);
            break;
        }
    }
    return batch.append_to(list);
}

cvdb_api_statreader_subscribers_activity_t *cvdb_api_statreader_subscribers_activity_handle(
        cvdb_api_msg_t *reply, cvdb_api_statreader_subscribers_activity_t *activity)
{
    if (!cvdb_api_statreader_is_data(reply))
        return nullptr;
    cvdb_api_reader r = CVDB_STATREADER(reply, source);
    if (!activity) {
        activity = static_cast<cvdb_api_statreader_subscribers_activity_t *>(
                cv_malloc0("cvdb_api_statreader_subscribers_activity_t",
                           sizeof(cvdb_api_statreader_subscribers_activity_t)));
        if (!activity)
            return nullptr;
        CVDB_READ_U32(&r, &activity->bit_count);
        CVDB_READ_U16(&r, &activity->aux16);
    }
    const u32 bitmap_size = activity_bitmap_size(activity->bit_count);
    cvdb_api_statreader_batch batch;
    name_ref name;
    while (cvdb_api_reader_left(&r) >= 4 && cvdb_api_statreader_read_name(&r, &name)) {
        // A bitmap that is not all there makes no entry.
        if (bitmap_size > cvdb_api_reader_left(&r)) {
            cvdb_api_reader_fail(&r, __LINE__);
            break;
        }
        auto *entry = static_cast<cvdb_api_statreader_subscribers_activity_entry_t *>(
                cv_malloc0("cvdb_api_statreader_subscribers_activity_handle",
                           sizeof(cvdb_api_statreader_subscribers_activity_entry_t) + name.len
                                   + 1 + bitmap_size));
        if (!entry)
            break;
        entry->name = cvdb_api_statreader_store_name(reinterpret_cast<char *>(entry + 1), name);
        entry->bitmap = reinterpret_cast<u8 *>(entry->name + name.len + 1);
        cv_msg_get_bytes(r.msg, entry->bitmap, bitmap_size);
        if (!batch.add(entry))
            break;
    }
    activity->entries = batch.prepend_to(activity->entries);
    return activity;
}

cv_list_t *cvdb_api_statreader_subitems_list_handle(cvdb_api_msg_t *reply, cv_list_t *list)
{
    if (!cvdb_api_statreader_is_data(reply))
        return nullptr;
    cvdb_api_reader r = CVDB_STATREADER(reply, source);
    cvdb_api_statreader_batch batch;
    name_ref name, name2;
    while (cvdb_api_reader_left(&r) >= 4 && cvdb_api_statreader_read_name(&r, &name)) {
        u16 aux16 = 0, aux16b = 0;
        CVDB_READ_U16(&r, &aux16);
        if (!cvdb_api_statreader_read_name(&r, &name2))
            name2 = name_ref {nullptr, 0};
        CVDB_READ_U16(&r, &aux16b);
        auto *entry = static_cast<cvdb_api_statreader_subitems_entry_t *>(
                cv_malloc0("cvdb_api_statreader_subitems_list_handle",
                           sizeof(cvdb_api_statreader_subitems_entry_t) + name.len + 1
                                   + name2.len + 1));
        if (!entry)
            break;
        entry->name = cvdb_api_statreader_store_name(reinterpret_cast<char *>(entry + 1), name);
        entry->name2 = cvdb_api_statreader_store_name(entry->name + name.len + 1, name2);
        entry->aux16 = aux16;
        entry->aux16b = aux16b;
        if (!batch.add(entry))
            break;
    }
    return batch.prepend_to(list);
}

void cvdb_api_statreader_activity_list_free(cv_list_t *list)
{
    for (cv_list_t *n = list; n; n = n->next)
        cv_free(static_cast<cvdb_api_statreader_activity_node_t *>(n->data)->text);
    cv_list_free_full(list);
}

void cvdb_api_statreader_subscribers_activity_free(
        cvdb_api_statreader_subscribers_activity_t *activity)
{
    if (!activity)
        return;
    cv_list_free_full(activity->entries);
    cv_free(activity);
}
