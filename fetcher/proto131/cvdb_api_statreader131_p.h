// The 13.1 layout of the statistics requests and replies, from which the 13.0 one is made.
#ifndef CVDB_API_STATREADER131_P_H
#define CVDB_API_STATREADER131_P_H

#include "cvdb_api_statreader14_p.h"

// The 14.x layout with names and texts cut at 383 characters, graph replies that open with one
// word of their own and have no usage bitmap, graph records that hold every graph field of their
// family by position, sub-item counts for the mask bits 0 to 26, requests without the reserved
// words of later revisions and without a usage flag, no merged list and no 0x19a1b request.
constexpr cvdb_api_statreader_form_t cvdb_api_statreader_form_13_1()
{
    cvdb_api_statreader_form_t form = cvdb_api_statreader_form_14;
    form.name_max = 383;
    form.merged_list_code = 0;
    form.cmd_19a1e_code = 0;
    form.graph_header = false;
    form.graph_request_usage = false;
    form.subitem_bits = 27;
    form.request_words = false;
    form.graph_fields_by_position = true;
    return form;
}

#endif
