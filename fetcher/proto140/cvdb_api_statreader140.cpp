// How protocol 14.0 lays out the statistics replies: as 14.1, but names and texts are cut at
// 383 characters, a graph reply opens with one word in place of the header and has no usage
// bitmap, the graph request ends before the usage flag, and sub-item counts stop at bit 27.
#include "cvdb_api_statreader14_p.h"

namespace {

constexpr cvdb_api_statreader_form_t form_14_0()
{
    cvdb_api_statreader_form_t form = cvdb_api_statreader_form_14;
    form.name_max = 383;
    form.graph_header = false;
    form.graph_request_usage = false;
    form.subitem_bits = 28;
    return form;
}

} // namespace

const cvdb_api_statreader_form_t cvdb_api_statreader_form = form_14_0();
