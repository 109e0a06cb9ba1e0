// How protocol 13.1 lays out the statistics requests and replies: the 14.x layout with names and
// texts cut at 383 characters, graph replies that open with one word of their own and have no
// usage bitmap, graph records that hold every graph field of their family by position, sub-item
// counts for the mask bits 0 to 26, requests without the reserved words of later revisions and
// without a usage flag, and no merged list.
#include "cvdb_api_statreader14_p.h"

namespace {

constexpr cvdb_api_statreader_form_t form_13_1()
{
    cvdb_api_statreader_form_t form = cvdb_api_statreader_form_14;
    form.name_max = 383;
    form.merged_list_code = 0;
    form.graph_header = false;
    form.graph_request_usage = false;
    form.subitem_bits = 27;
    form.request_words = false;
    form.graph_fields_by_position = true;
    return form;
}

} // namespace

const cvdb_api_statreader_form_t cvdb_api_statreader_form = form_13_1();
