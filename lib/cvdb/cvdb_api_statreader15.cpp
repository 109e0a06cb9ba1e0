// The 15.x statistics protocol: how its replies are laid out, the list header that says itself
// whether its records carry the sort masks, and the NAT field list.
#include "cvdb_api_statistics.h"
#include "cvdb_api_statreader_p.h"

#include "cv_list.h"

const cvdb_api_statreader_form_t cvdb_api_statreader_form = {
    true,                              // report_short_reads
    CV_LIST_ID_STATS_NODE,             // node_list_id
    CV_LIST_ID_STATS_VALUE,            // field_list_id
    CVDB_API_STATREADER_NAME_MAX,      // name_max
    true,                              // list_word_b
    true,                              // duration_word_c
    true,                              // count_word_b
    false,                             // graph_integers_only
    CVDB_MSG_STATREADER_MERGED_LIST,   // merged_list_code
    true,                              // graph_header
    true,                              // graph_request_usage
    CVDB_API_STATREADER_SUBITEM_BITS,  // subitem_bits
    true,                              // request_words
    false,                             // graph_fields_by_position
    false,                             // float_values
    0,                                 // item_name_max
    CVDB_MSG_STATREADER_CMD1E,         // cmd_19a1e_code
    false,                             // list_graph_whole_nodes
};

cvdb_api_statreader_list_t *cvdb_api_statreader_list_handle_2(cvdb_api_msg_t *reply,
        cvdb_api_statreader_list_t *list)
{
    if (cvdb_api_msg_type(reply) != CVDB_API_MSG_TYPE_DATA)
        return nullptr;
    cvdb_api_reader r = CVDB_STATREADER(reply, cvdb_api_statreader_source);
    return cvdb_api_statreader_read_list(&r, list, -1);
}

cvdb_api_statreader_list_t *cvdb_api_statreader_list_handle(cvdb_api_msg_t *reply,
        cvdb_api_statreader_list_t *list)
{
    return cvdb_api_statreader_list_handle_2(reply, list);
}

cvdb_api_statreader_list_t *cvdb_api_statreader_list_max_handle(cvdb_api_msg_t *reply,
        cvdb_api_statreader_list_t *list)
{
    return cvdb_api_statreader_list_handle_2(reply, list);
}

cvdb_api_msg_cid_t cvdb_api_statreader_list_nat_fields(cvdb_api_handle_t *handle,
        cvdb_api_session_t session)
{
    return cvdb_api_statistics_list_fields(handle, session, CVDB_MSG_STATREADER_LIST_NAT_FIELDS);
}

cvdb_api_statistics_fields_t *cvdb_api_statreader_list_nat_fields_handle(cvdb_api_msg_t *reply)
{
    return cvdb_api_statistics_list_fields_handle(reply);
}
