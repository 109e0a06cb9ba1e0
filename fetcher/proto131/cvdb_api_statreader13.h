// The list entry points of the 13.x statistics protocol: the caller says whether the records
// carry the two extra words (the reply of a limited list), as in 14.x, through one entry point
// each.
#ifndef CVDB_API_STATREADER13_H
#define CVDB_API_STATREADER13_H

#include "cvdb_api_statreader14.h"

// Records with the two extra words.
cvdb_api_statreader_list_t *cvdb_api_statreader_list_handle_1(cvdb_api_msg_t *reply,
        cvdb_api_statreader_list_t *list);
// Records without them.
cvdb_api_statreader_list_t *cvdb_api_statreader_list_handle_0(cvdb_api_msg_t *reply,
        cvdb_api_statreader_list_t *list);

#endif
