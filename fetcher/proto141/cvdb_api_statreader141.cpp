// How protocol 14.1 lays out the statistics replies: shorter list, duration and count records
// than 15.x, one group of integer values per graph record, its own list ids, and short reads
// that read as 0 without a report.
#include "cvdb_api_statreader14.h"

#include "cvdb_api_statreader_p.h"

namespace {

// The 14.x list-id enumeration has three rows fewer before these entries than the 15.x one.
const u32 statreader_list_id_14 = 47;
const u32 statistics_list_id_14 = 51;

} // namespace

const cvdb_api_statreader_form_t cvdb_api_statreader_form = {
    false,                               // report_short_reads
    statreader_list_id_14,               // node_list_id
    statistics_list_id_14,               // field_list_id
    CVDB_API_STATREADER_NAME_MAX,        // name_max
    false,                               // list_word_b
    false,                               // duration_word_c
    false,                               // count_word_b
    true,                                // graph_integers_only
    CVDB_MSG_STATREADER_MERGED_LIST_14,  // merged_list_code
};
