/*
 * Both entry points forward to cvdb_api_statreader_list_handle_2, passing 1 for records with the
 * extra words and 0 for records without.
 */
#include "cvdb_api_statreader13.h"

cvdb_api_statreader_list_t *cvdb_api_statreader_list_handle_1(cvdb_api_msg_t *reply,
        cvdb_api_statreader_list_t *list)
{
    return cvdb_api_statreader_list_handle_2(reply, list, 1);
}

cvdb_api_statreader_list_t *cvdb_api_statreader_list_handle_0(cvdb_api_msg_t *reply,
        cvdb_api_statreader_list_t *list)
{
    return cvdb_api_statreader_list_handle_2(reply, list, 0);
}
