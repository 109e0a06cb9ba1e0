// What the 14.x statistics protocol has beyond the requests and readers that every revision
// shares (cvdb_api_statreader.h): its list header does not say whether the records carry the
// sort masks, so the caller does, and its merged list has a command id of its own.
#ifndef CVDB_API_STATREADER14_H
#define CVDB_API_STATREADER14_H

#include "cvdb_api_statreader.h"

enum {
    CVDB_MSG_STATREADER_MERGED_LIST_14 = 0x19a1c,
    // cvdb_api_statreader_cmd_19a1e's request, which 15.x sends as 0x19a1e.
    CVDB_MSG_STATREADER_CMD1E_14 = 0x19a1b
};

// extended: 1 when every record carries the two sort masks (the reply of a limited list).
cvdb_api_statreader_list_t *cvdb_api_statreader_list_handle_2(cvdb_api_msg_t *reply,
        cvdb_api_statreader_list_t *list, u8 extended);

#endif
