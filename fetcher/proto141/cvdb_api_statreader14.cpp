// The list entry points of the 14.x statistics protocol, shared by its revisions: the header
// of a 14.x list reply has no byte that says whether its records carry the sort masks, so each
// entry point says it.
#include "cvdb_api_statreader14.h"

#include "cvdb_api_statreader_p.h"

cvdb_api_statreader_list_t *cvdb_api_statreader_list_handle_2(cvdb_api_msg_t *reply,
        cvdb_api_statreader_list_t *list, u8 extended)
{
    if (cvdb_api_msg_type(reply) != CVDB_API_MSG_TYPE_DATA)
        return nullptr;
    cvdb_api_reader r = CVDB_STATREADER(reply, cvdb_api_statreader_source);
    return cvdb_api_statreader_read_list(&r, list, extended ? 1 : 0);
}

cvdb_api_statreader_list_t *cvdb_api_statreader_list_handle(cvdb_api_msg_t *reply,
        cvdb_api_statreader_list_t *list)
{
    return cvdb_api_statreader_list_handle_2(reply, list, 0);
}

cvdb_api_statreader_list_t *cvdb_api_statreader_list_max_handle(cvdb_api_msg_t *reply,
        cvdb_api_statreader_list_t *list)
{
    return cvdb_api_statreader_list_handle_2(reply, list, 1);
}
