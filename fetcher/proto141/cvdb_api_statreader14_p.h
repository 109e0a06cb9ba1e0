// How the 14.x revisions lay out their statistics replies, as 14.1 does; each revision's
// library defines cvdb_api_statreader_form from it, 14.0 with its few changes.
#ifndef CVDB_API_STATREADER14_P_H
#define CVDB_API_STATREADER14_P_H

#include "cvdb_api_statreader14.h"
#include "cvdb_api_statreader_p.h"

// Shorter list, duration and count records than 15.x, one group of integer values per graph
// record, the 14.x list ids (three rows fewer before these entries than the 15.x numbering),
// and short reads that read as 0 without a report.
constexpr cvdb_api_statreader_form_t cvdb_api_statreader_form_14 = {
    false,                               // report_short_reads
    47,                                  // node_list_id
    51,                                  // field_list_id
    CVDB_API_STATREADER_NAME_MAX,        // name_max
    false,                               // list_word_b
    false,                               // duration_word_c
    false,                               // count_word_b
    true,                                // graph_integers_only
    CVDB_MSG_STATREADER_MERGED_LIST_14,  // merged_list_code
    true,                                // graph_header
    true,                                // graph_request_usage
    CVDB_API_STATREADER_SUBITEM_BITS,    // subitem_bits
    true,                                // request_words
    false,                               // graph_fields_by_position
    false,                               // float_values
    0,                                   // item_name_max
    CVDB_MSG_STATREADER_CMD1E_14,        // cmd_19a1e_code
    false,                               // list_graph_whole_nodes
};

#endif
