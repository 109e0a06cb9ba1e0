// How protocol 13.0 lays out the statistics requests and replies: the 13.1 layout with names
// and texts cut at 63 characters (an item's name at 62), and the values of list, item,
// recursive-list, list-graph and graph records, the extra values of graph records and the pairs
// of list and duration headers sent as 32-bit floats; a list-graph node comes whole in one reply.
// It has no sub-item counts; the profile names them among the missing source types.
#include "cvdb_api_statreader131_p.h"

namespace {

constexpr cvdb_api_statreader_form_t form_13_0()
{
    cvdb_api_statreader_form_t form = cvdb_api_statreader_form_13_1();
    form.name_max = 63;
    form.item_name_max = 62;
    form.float_values = true;
    form.list_graph_whole_nodes = true;
    return form;
}

} // namespace

const cvdb_api_statreader_form_t cvdb_api_statreader_form = form_13_0();
