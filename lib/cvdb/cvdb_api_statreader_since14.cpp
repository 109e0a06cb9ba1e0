// The statistics requests and readers that the 14.x and 15.x revisions have and 13.x has not;
// no part of the fetcher sends or asks for them.
#include "cvdb_api_statreader_p.h"

#include "cv_malloc.h"

namespace {

const char *const source = cvdb_api_statreader_source;

} // namespace

cvdb_api_msg_cid_t cvdb_api_statreader_cmd_19a1e(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 word, const char *text)
{
    cvdb_api_msg_cid_t cid = 0;
    cv_msg_t *msg = cvdb_api_statreader_period_request(handle,
            cvdb_api_statreader_form.cmd_19a1e_code, session, &cid, start, end, path, word);
    cvdb_api_statreader_put_str(&msg, text);
    return cvdb_api_cmd_send(handle, msg, cid);
}

cvdb_api_statreader_list_t *cvdb_api_statreader_list_handle_alt1(cvdb_api_msg_t *reply,
        cvdb_api_statreader_list_t *list)
{
    return cvdb_api_statreader_list_handle(reply, list);
}

cv_list_t *cvdb_api_statreader_names_list_handle(cvdb_api_msg_t *reply, cv_list_t *list)
{
    if (!cvdb_api_statreader_is_data(reply))
        return nullptr;
    cvdb_api_reader r = CVDB_STATREADER(reply, source);
    cvdb_api_statreader_batch batch;
    cvdb_api_statreader_name name;
    while (cvdb_api_reader_left(&r) >= 4 && cvdb_api_statreader_read_name(&r, &name)) {
        auto *node = cvdb_api_statreader_named_node<cvdb_api_statreader_name_node_t>(
                "cvdb_api_statreader_name_node_t", name);
        if (!node)
            break;
        CVDB_READ_U16(&r, &node->aux16b);
        CVDB_READ_U16(&r, &node->aux16);
        if (!batch.add(node))
            break;
    }
    return batch.append_to(list);
}
