#include "cvdb_api_statreader_p.h"

#include <string.h>

namespace {

const cvdb_api_statreader_form_t &form = cvdb_api_statreader_form;

// A field that does not fit drops the whole request (the builder then returns 0): a request
// without it would shift every field after it and ask for something else.
void drop(cv_msg_t **msg)
{
    cv_msg_destroy(*msg);
    *msg = nullptr;
}

void put_u8(cv_msg_t **msg, u8 value)
{
    if (*msg && !cv_msg_put_u8(*msg, value))
        drop(msg);
}

void put_u16(cv_msg_t **msg, u16 value)
{
    if (*msg && !cv_msg_put_u16(*msg, value))
        drop(msg);
}

void put_u32(cv_msg_t **msg, u32 value)
{
    if (*msg && !cv_msg_put_u32(*msg, value))
        drop(msg);
}

void put_str(cv_msg_t **msg, const char *text)
{
    if (!*msg)
        return;
    const unsigned before = (*msg)->len;
    cv_msg_put_str(*msg, text);
    if ((*msg)->len == before) // nothing written: not even the count of a null text fit
        drop(msg);
}

// The reserved word that ends a request where the revision's layout has it.
void put_request_word(cv_msg_t **msg, u32 value)
{
    if (form.request_words)
        put_u32(msg, value);
}

cv_msg_t *period_request(cvdb_api_handle_t *handle, u32 code, cvdb_api_session_t session,
                         cvdb_api_msg_cid_t *cid, const char *start, const char *end,
                         const char *path, u32 split_type)
{
    return cvdb_api_statreader_period_request(handle, code, session, cid, start, end, path,
                                              split_type);
}

void put_threshold(cv_msg_t **msg, const cvdb_api_statreader_threshold_t *threshold)
{
    if (!threshold || threshold->field_mask == 0) {
        put_u32(msg, 0);
        return;
    }
    put_u32(msg, threshold->field_mask);
    for (u32 i = 0; i < threshold->count; ++i) {
        u32 bits;
        memcpy(&bits, &threshold->minimums[i], sizeof bits);
        put_u32(msg, bits);
        memcpy(&bits, &threshold->maximums[i], sizeof bits);
        put_u32(msg, bits);
    }
}

cvdb_api_msg_cid_t plain_period_request(cvdb_api_handle_t *handle, u32 code,
                                        cvdb_api_session_t session, const char *start,
                                        const char *end, const char *path, u32 split_type)
{
    cvdb_api_msg_cid_t cid = 0;
    cv_msg_t *msg = period_request(handle, code, session, &cid, start, end, path, split_type);
    return cvdb_api_cmd_send(handle, msg, cid);
}

// The recursive lists: 13.x sends a byte 1 before the depth, the later revisions a word after it.
cvdb_api_msg_cid_t recursive_list(cvdb_api_handle_t *handle, u32 code,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 split_type, u8 depth, u32 value)
{
    cvdb_api_msg_cid_t cid = 0;
    cv_msg_t *msg = period_request(handle, code, session, &cid, start, end, path, split_type);
    if (!form.request_words)
        put_u8(&msg, 1);
    put_u8(&msg, depth);
    put_request_word(&msg, value);
    return cvdb_api_cmd_send(handle, msg, cid);
}

} // namespace

cv_msg_t *cvdb_api_statreader_period_request(cvdb_api_handle_t *handle, u32 code,
        cvdb_api_session_t session, cvdb_api_msg_cid_t *cid, const char *start, const char *end,
        const char *path, u32 word)
{
    cv_msg_t *msg = cvdb_api_cmd_new(handle, code, session, cid);
    put_str(&msg, start);
    put_str(&msg, end);
    put_str(&msg, path);
    put_u16(&msg, (u16)word);
    return msg;
}

void cvdb_api_statreader_put_u8(cv_msg_t **msg, u8 value)
{
    put_u8(msg, value);
}

void cvdb_api_statreader_put_u32(cv_msg_t **msg, u32 value)
{
    put_u32(msg, value);
}

void cvdb_api_statreader_put_str(cv_msg_t **msg, const char *text)
{
    put_str(msg, text);
}

cvdb_api_msg_cid_t cvdb_api_statreader_list(cvdb_api_handle_t *handle, cvdb_api_session_t session,
        const char *start, const char *end, const char *path, u32 split_type, u32 value,
        const cvdb_api_statreader_threshold_t *threshold)
{
    cvdb_api_msg_cid_t cid = 0;
    cv_msg_t *msg = period_request(handle, CVDB_MSG_STATREADER_LIST, session, &cid, start, end,
                                   path, split_type);
    put_request_word(&msg, value);
    put_threshold(&msg, threshold);
    return cvdb_api_cmd_send(handle, msg, cid);
}

cvdb_api_msg_cid_t cvdb_api_statreader_graph(cvdb_api_handle_t *handle, cvdb_api_session_t session,
        const char *start, const char *end, const char *path, u32 split_type, u32 num_values,
        u8 graph_mode, u32 value, u8 usage, u8 last)
{
    cvdb_api_msg_cid_t cid = 0;
    cv_msg_t *msg = period_request(handle, CVDB_MSG_STATREADER_GRAPH, session, &cid, start, end,
                                   path, split_type);
    put_u32(&msg, num_values);
    put_u8(&msg, graph_mode);
    put_request_word(&msg, value);
    if (form.graph_request_usage) {
        put_u8(&msg, usage);
        put_u8(&msg, last);
    }
    return cvdb_api_cmd_send(handle, msg, cid);
}

cvdb_api_msg_cid_t cvdb_api_statreader_transfer_get(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 split_type, u32 value)
{
    cvdb_api_msg_cid_t cid = 0;
    cv_msg_t *msg = period_request(handle, CVDB_MSG_STATREADER_TRANSFER_GET, session, &cid,
                                   start, end, path, split_type);
    put_request_word(&msg, value);
    return cvdb_api_cmd_send(handle, msg, cid);
}

cvdb_api_msg_cid_t cvdb_api_statreader_list_max(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 split_type, u32 max_results, u32 sort_order, u32 value,
        const cvdb_api_statreader_threshold_t *threshold)
{
    cvdb_api_msg_cid_t cid = 0;
    cv_msg_t *msg = period_request(handle, CVDB_MSG_STATREADER_LIST_MAX, session, &cid, start,
                                   end, path, split_type);
    put_u32(&msg, max_results);
    put_u32(&msg, sort_order);
    put_request_word(&msg, value);
    put_threshold(&msg, threshold);
    return cvdb_api_cmd_send(handle, msg, cid);
}

cvdb_api_msg_cid_t cvdb_api_statreader_subitem_count(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 split_type)
{
    return plain_period_request(handle, CVDB_MSG_STATREADER_SUBITEM_COUNT, session, start, end,
                                path, split_type);
}

cvdb_api_msg_cid_t cvdb_api_statreader_list_duration(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 split_type, const cvdb_api_statreader_threshold_t *threshold)
{
    cvdb_api_msg_cid_t cid = 0;
    cv_msg_t *msg = period_request(handle, CVDB_MSG_STATREADER_LIST_DURATION, session, &cid,
                                   start, end, path, split_type);
    put_threshold(&msg, threshold);
    return cvdb_api_cmd_send(handle, msg, cid);
}

cvdb_api_msg_cid_t cvdb_api_statreader_subscriber_count(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 split_type)
{
    return plain_period_request(handle, CVDB_MSG_STATREADER_SUBSCRIBER_COUNT, session, start,
                                end, path, split_type);
}

cvdb_api_msg_cid_t cvdb_api_statreader_subscriber_count_list(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 split_type)
{
    return plain_period_request(handle, CVDB_MSG_STATREADER_SUBSCRIBER_COUNT_LIST, session,
                                start, end, path, split_type);
}

cvdb_api_msg_cid_t cvdb_api_statreader_subscriber_count_graph(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 split_type, u32 num_values)
{
    cvdb_api_msg_cid_t cid = 0;
    cv_msg_t *msg = period_request(handle, CVDB_MSG_STATREADER_SUBSCRIBER_COUNT_GRAPH, session,
                                   &cid, start, end, path, split_type);
    put_u32(&msg, num_values);
    return cvdb_api_cmd_send(handle, msg, cid);
}

cvdb_api_msg_cid_t cvdb_api_statreader_recursive_list_2(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 split_type, u8 depth, u32 value)
{
    return recursive_list(handle, CVDB_MSG_STATREADER_RECURSIVE_LIST_2, session, start, end, path,
                          split_type, depth, value);
}

cvdb_api_msg_cid_t cvdb_api_statreader_subitem_count_list(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 split_type)
{
    return plain_period_request(handle, CVDB_MSG_STATREADER_SUBITEM_COUNT_LIST, session, start,
                                end, path, split_type);
}

cvdb_api_msg_cid_t cvdb_api_statreader_merged_list(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, u32 operand,
        u8 data_flag, const cv_list_t *paths)
{
    // 13.x has no merged list.
    if (!form.merged_list_code)
        return 0;
    cvdb_api_msg_cid_t cid = 0;
    cv_msg_t *msg = cvdb_api_cmd_new(handle, form.merged_list_code, session, &cid);
    put_str(&msg, start);
    put_str(&msg, end);
    put_u8(&msg, (u8)operand);
    put_u8(&msg, data_flag);
    put_u32(&msg, cv_list_length(paths));
    for (const cv_list_t *node = paths; node; node = node->next)
        put_str(&msg, static_cast<const char *>(node->data));
    return cvdb_api_cmd_send(handle, msg, cid);
}

cvdb_api_msg_cid_t cvdb_api_statistics_list_fields(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, u32 code)
{
    return cvdb_api_cmd_header_only(handle, code, session);
}

cvdb_api_msg_cid_t cvdb_api_statistics_list_valuetypes(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, u32 code)
{
    return cvdb_api_cmd_header_only(handle, code, session);
}

cvdb_api_msg_cid_t cvdb_api_statreader_list_fields(cvdb_api_handle_t *handle,
        cvdb_api_session_t session)
{
    return cvdb_api_statistics_list_fields(handle, session, CVDB_MSG_STATREADER_LIST_FIELDS);
}

cvdb_api_msg_cid_t cvdb_api_statreader_list_valuetypes(cvdb_api_handle_t *handle,
        cvdb_api_session_t session)
{
    return cvdb_api_statistics_list_valuetypes(handle, session,
                                               CVDB_MSG_STATREADER_LIST_VALUETYPES);
}

cvdb_api_msg_cid_t cvdb_api_statreader_list_channel_fields(cvdb_api_handle_t *handle,
        cvdb_api_session_t session)
{
    return cvdb_api_statistics_list_fields(handle, session,
                                           CVDB_MSG_STATREADER_LIST_CHANNEL_FIELDS);
}

cvdb_api_msg_cid_t cvdb_api_statreader_cmd_19a01(cvdb_api_handle_t *handle,
        cvdb_api_session_t session)
{
    return cvdb_api_cmd_header_only(handle, CVDB_MSG_STATREADER_CMD01, session);
}

cvdb_api_msg_cid_t cvdb_api_statreader_cmd_19a0b(cvdb_api_handle_t *handle,
        cvdb_api_session_t session)
{
    return cvdb_api_cmd_header_only(handle, CVDB_MSG_STATREADER_CMD0B, session);
}

cvdb_api_msg_cid_t cvdb_api_statreader_cmd_19a04(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 word)
{
    return plain_period_request(handle, CVDB_MSG_STATREADER_CMD04, session, start, end, path,
                                word);
}

cvdb_api_msg_cid_t cvdb_api_statreader_cmd_19a0a(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 word)
{
    return plain_period_request(handle, CVDB_MSG_STATREADER_CMD0A, session, start, end, path,
                                word);
}

cvdb_api_msg_cid_t cvdb_api_statreader_cmd_19a11(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 word)
{
    return plain_period_request(handle, CVDB_MSG_STATREADER_CMD11, session, start, end, path,
                                word);
}

cvdb_api_msg_cid_t cvdb_api_statreader_recursive_list(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 split_type, u8 depth, u32 value)
{
    return recursive_list(handle, CVDB_MSG_STATREADER_RECURSIVE_LIST, session, start, end, path,
                          split_type, depth, value);
}
