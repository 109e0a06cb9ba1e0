// Statistics requests and the readers of their data replies, with the records they fill. Every
// protocol revision's statistics library (cvdb_stats for 15.x, cvdb_stats14, cvdb_stats140 and
// cvdb_stats131 in fetcher/proto141, proto140 and proto131) has these with the same records and
// signatures; a revision lays the requests and records out on the wire in its own way and adds
// functions of its own (the 15.x ones are marked below).
#ifndef CVDB_API_STATREADER_H
#define CVDB_API_STATREADER_H

#include "cvdb_api_handle.h"

#include "cv_list.h"

enum {
    CVDB_MSG_STATREADER_CMD01 = 0x19a01,
    CVDB_MSG_STATREADER_LIST = 0x19a02,
    CVDB_MSG_STATREADER_GRAPH = 0x19a03,
    CVDB_MSG_STATREADER_CMD04 = 0x19a04,
    CVDB_MSG_STATREADER_TRANSFER_GET = 0x19a05,
    CVDB_MSG_STATREADER_LIST_MAX = 0x19a06,
    CVDB_MSG_STATREADER_LIST_FIELDS = 0x19a07,
    CVDB_MSG_STATREADER_LIST_VALUETYPES = 0x19a08,
    CVDB_MSG_STATREADER_SUBITEM_COUNT = 0x19a09,
    CVDB_MSG_STATREADER_CMD0A = 0x19a0a,
    CVDB_MSG_STATREADER_CMD0B = 0x19a0b,
    CVDB_MSG_STATREADER_LIST_DURATION = 0x19a0c,
    CVDB_MSG_STATREADER_LIST_CHANNEL_FIELDS = 0x19a0d,
    CVDB_MSG_STATREADER_SUBSCRIBER_COUNT = 0x19a0e,
    CVDB_MSG_STATREADER_SUBSCRIBER_COUNT_LIST = 0x19a0f,
    CVDB_MSG_STATREADER_SUBSCRIBER_COUNT_GRAPH = 0x19a10,
    CVDB_MSG_STATREADER_CMD11 = 0x19a11,
    CVDB_MSG_STATREADER_RECURSIVE_LIST = 0x19a12,
    CVDB_MSG_STATREADER_RECURSIVE_LIST_2 = 0x19a13,
    CVDB_MSG_STATREADER_CMD14 = 0x19a14,
    CVDB_MSG_STATREADER_CMD15 = 0x19a15,
    CVDB_MSG_STATREADER_SUBITEM_COUNT_LIST = 0x19a16,
    CVDB_MSG_STATREADER_CMD17 = 0x19a17,
    CVDB_MSG_STATREADER_CMD18 = 0x19a18,
    CVDB_MSG_STATREADER_CMD19 = 0x19a19,
    CVDB_MSG_STATREADER_CMD1A = 0x19a1a,
    // 15.x: the 14.x merged list is 0x19a1c, and 14.x has no NAT statistics.
    CVDB_MSG_STATREADER_LIST_NAT_FIELDS = 0x19a1d,
    CVDB_MSG_STATREADER_CMD1E = 0x19a1e,
    CVDB_MSG_STATREADER_MERGED_LIST = 0x19a1f
};

enum {
    CVDB_API_STATREADER_NAME_MAX = 2047,
    // Dates are cut at 11 characters in every revision.
    CVDB_API_STATREADER_DATE_MAX = 11,
    // Sub-item counts are sent for bits 0 to 28 (14.0: to 27).
    CVDB_API_STATREADER_SUBITEM_BITS = 29,
    CVDB_API_GRAPH_X1 = 1u << 24,
    CVDB_API_GRAPH_X2 = 1u << 25,
    CVDB_API_LIST_NODE_HAS_CHILDREN = 2
};

typedef struct cvdb_api_statreader_threshold {
    u32 count;
    u32 field_mask;
    float *minimums;
    float *maximums;
} cvdb_api_statreader_threshold_t;

typedef struct cvdb_api_statreader_list_node {
    char *name;
    char *parent;
    u8 depth;
    u8 num_values;
    u8 num_extra_values;
    u16 flags;
    u16 split_type;
    u16 word_b;
    u32 value_mask;
    u32 filter_mask;
    u32 extra_value_mask;
    u32 filter_mask_alt;
    u64 *values; // num_values field values, then num_extra_values value-type values
    // 13.0: the same values as the 32-bit floats they were sent as; values is null then.
    float *float_values;
} cvdb_api_statreader_list_node_t;

typedef struct cvdb_api_statreader_list {
    u8 kind;
    u32 pair_mask;
    u8 pair_count;
    u32 *pair_values;
    cv_list_t *nodes;
} cvdb_api_statreader_list_t;

typedef struct cvdb_api_statreader_list_duration_node {
    char *name;
    u16 word_b;
    u16 split_type;
    u16 word_c;
    u64 duration;
} cvdb_api_statreader_list_duration_node_t;

typedef struct cvdb_api_statreader_graph_node {
    u32 timestamp;
    u64 x1;
    u64 x2;
    // The values of the fields of int_fields, then of the other fields, each in bit order.
    s64 *ints;
    double *reals;
    // Entry b for value-type bit b: doubles (15.x), or integers (14.x); the other is null.
    double *vtype_values;
    s64 *vtype_ints;
    // The record's own layout: the header's fields describe only the last record read.
    u32 field_mask;
    u32 vtype_mask;
    // The fields whose values are integers: 15.x 0, 1 and 13; 14.x and 13.x all.
    u32 int_fields;
    // 13.x: ints holds all num_ints + num_vtype_values values by position: one for every graph
    // field of the record's family in the family's order, whether the record carries the field
    // or not, then the value types by bit (vtype_ints points into it). Elsewhere the field
    // values are packed in bit order of the fields the record carries.
    u8 by_position;
    // 13.0: the values by position as the 32-bit floats they were sent as; ints is null then.
    float *floats;
    u8 num_ints;
    u8 num_reals;
    u8 num_vtype_values;
} cvdb_api_statreader_graph_node_t;

typedef struct cvdb_api_statreader_graph {
    u8 num_reals;
    u8 num_vtype_values;
    u8 num_ints;
    u16 header_a;
    u16 header_b;
    u32 field_mask;
    u32 vtype_mask;
    u32 node_total;
    u32 nodes_received; // records read so far (a subscriber count graph's too)
    u32 usage_count;
    u32 usage_received;
    // A reply without the header (14.0) opens with this word instead; nothing reads it.
    u32 lead_word;
    cv_list_t *nodes;
    u8 *usage_bm; // the usage_received bytes of the bitmap that have arrived
} cvdb_api_statreader_graph_t;

typedef struct cvdb_api_statreader_subscriber_count_graphnode {
    u32 timestamp;
    u32 subscriber_count;
} cvdb_api_statreader_subscriber_count_graphnode_t;

typedef struct cvdb_api_statreader_subitem {
    u32 value_mask;
    // The bits of value_mask that have a count: those the revision sends counts for.
    u32 counted_mask;
    u32 *counts; // one per bit of counted_mask, in bit order
} cvdb_api_statreader_subitem_t;

typedef struct cvdb_api_statreader_subitem_node {
    char *name;
    u16 split_type;
    u16 word_b;
    u32 value_mask;
    u32 counted_mask; // as in cvdb_api_statreader_subitem_t
    u32 *counts;
} cvdb_api_statreader_subitem_node_t;

typedef struct cvdb_api_statreader_subscriber_count_listnode {
    char *name;
    u16 split_type;
    u16 word_b;
    u32 subscriber_count;
} cvdb_api_statreader_subscriber_count_listnode_t;

// Records of the replies that no part of the fetcher asks for.
typedef struct cvdb_api_statreader_peak_node {
    char *name;
    u16 aux16;
    u32 value;
} cvdb_api_statreader_peak_node_t;

// Not in 13.x. Wire: name, u16 (into aux16b), u16 (into aux16).
typedef struct cvdb_api_statreader_name_node {
    char *name;
    u16 aux16;
    u16 aux16b;
} cvdb_api_statreader_name_node_t;

// Not in 13.0. Free a list of them with cvdb_api_statreader_activity_list_free.
typedef struct cvdb_api_statreader_activity_node {
    char *name;
    char *text; // a separate copy
    u8 aux8;
    u16 aux16;
    u32 num_bytes;
    u8 *bytes;
} cvdb_api_statreader_activity_node_t;

// Not in 13.0. Free with cvdb_api_statreader_subscribers_activity_free.
typedef struct cvdb_api_statreader_subscribers_activity {
    u16 aux16;
    u32 bit_count;
    // Of cvdb_api_statreader_subscribers_activity_entry_t, newest first. Each bitmap has
    // bit_count / 8 + bit_count % 8 bytes, as the server sends them.
    cv_list_t *entries;
} cvdb_api_statreader_subscribers_activity_t;

typedef struct cvdb_api_statreader_subscribers_activity_entry {
    char *name;
    u8 *bitmap;
} cvdb_api_statreader_subscribers_activity_entry_t;

// Not in 13.0. Wire: name, u16 (into aux16), name2, u16 (into aux16b).
typedef struct cvdb_api_statreader_subitems_entry {
    u16 aux16b;
    u16 aux16;
    char *name2;
    char *name;
} cvdb_api_statreader_subitems_entry_t;

// A node of a list graph, chained by next. Free a chain with cvdb_api_statreader_list_graph_free.
typedef struct cvdb_api_statreader_listgraph_node {
    char *name;
    char *name2;
    u8 num_fields;
    u8 num_valuetypes;
    u8 aux8;
    u16 aux16;
    u16 aux16b;
    u32 aux32;
    u32 aux32b;
    u32 sample_count;
    // The samples that have arrived; their storage grows with them, so that a large announced
    // count allocates nothing by itself.
    u32 samples_read;
    // Per sample read, num_fields + num_valuetypes values (zero where the sample was absent):
    // u64 (14.x, 13.1), or the 32-bit floats of 13.0 (values is null then).
    u64 *values;
    float *float_values;
    u8 *present; // per sample read: 1 when it carried values (13.0: always)
    struct cvdb_api_statreader_listgraph_node *next;
} cvdb_api_statreader_listgraph_node_t;

// Requests: the command id, or 0 when nothing was queued. Texts may be null (the null string).
cvdb_api_msg_cid_t cvdb_api_statreader_list(cvdb_api_handle_t *handle, cvdb_api_session_t session,
        const char *start, const char *end, const char *path, u32 split_type, u32 value,
        const cvdb_api_statreader_threshold_t *threshold);
// value is sent where the revision's request has the reserved word (not in 13.x); usage and last
// where it has the usage flag (not in 14.0 and 13.x). The value of the list, item,
// limited list and recursive list requests likewise.
cvdb_api_msg_cid_t cvdb_api_statreader_graph(cvdb_api_handle_t *handle, cvdb_api_session_t session,
        const char *start, const char *end, const char *path, u32 split_type, u32 num_values,
        u8 graph_mode, u32 value, u8 usage, u8 last);
cvdb_api_msg_cid_t cvdb_api_statreader_transfer_get(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 split_type, u32 value);
cvdb_api_msg_cid_t cvdb_api_statreader_list_max(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 split_type, u32 max_results, u32 sort_order, u32 value,
        const cvdb_api_statreader_threshold_t *threshold);
cvdb_api_msg_cid_t cvdb_api_statreader_subitem_count(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 split_type);
cvdb_api_msg_cid_t cvdb_api_statreader_list_duration(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 split_type, const cvdb_api_statreader_threshold_t *threshold);
cvdb_api_msg_cid_t cvdb_api_statreader_subscriber_count(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 split_type);
cvdb_api_msg_cid_t cvdb_api_statreader_subscriber_count_list(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 split_type);
cvdb_api_msg_cid_t cvdb_api_statreader_subscriber_count_graph(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 split_type, u32 num_values);
cvdb_api_msg_cid_t cvdb_api_statreader_recursive_list_2(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 split_type, u8 depth, u32 value);
cvdb_api_msg_cid_t cvdb_api_statreader_subitem_count_list(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 split_type);
// operand: 1 for "and", else 0 (only its low 8 bits are sent); paths: a list of texts. Sent as
// the revision's merged-list command; 0 and nothing sent in a revision without one (13.x).
cvdb_api_msg_cid_t cvdb_api_statreader_merged_list(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, u32 operand,
        u8 data_flag, const cv_list_t *paths);
// The field-definition requests (no payload beyond the header).
cvdb_api_msg_cid_t cvdb_api_statistics_list_fields(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, u32 code);
cvdb_api_msg_cid_t cvdb_api_statistics_list_valuetypes(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, u32 code);
cvdb_api_msg_cid_t cvdb_api_statreader_list_fields(cvdb_api_handle_t *handle,
        cvdb_api_session_t session);
cvdb_api_msg_cid_t cvdb_api_statreader_list_valuetypes(cvdb_api_handle_t *handle,
        cvdb_api_session_t session);
cvdb_api_msg_cid_t cvdb_api_statreader_list_channel_fields(cvdb_api_handle_t *handle,
        cvdb_api_session_t session);
// Requests that no part of the fetcher sends. word is sent as u16, byte as u8. The recursive
// list is laid out as cvdb_api_statreader_recursive_list_2.
cvdb_api_msg_cid_t cvdb_api_statreader_cmd_19a01(cvdb_api_handle_t *handle,
        cvdb_api_session_t session);
cvdb_api_msg_cid_t cvdb_api_statreader_cmd_19a0b(cvdb_api_handle_t *handle,
        cvdb_api_session_t session);
cvdb_api_msg_cid_t cvdb_api_statreader_cmd_19a04(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 word);
cvdb_api_msg_cid_t cvdb_api_statreader_cmd_19a0a(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 word);
cvdb_api_msg_cid_t cvdb_api_statreader_cmd_19a11(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 word);
cvdb_api_msg_cid_t cvdb_api_statreader_recursive_list(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 split_type, u8 depth, u32 value);
// Not in 13.0.
cvdb_api_msg_cid_t cvdb_api_statreader_cmd_19a17(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 word);
cvdb_api_msg_cid_t cvdb_api_statreader_cmd_19a14(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 word, u8 byte);
cvdb_api_msg_cid_t cvdb_api_statreader_cmd_19a15(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 word, u8 byte);
cvdb_api_msg_cid_t cvdb_api_statreader_cmd_19a18(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 word, u8 byte);
cvdb_api_msg_cid_t cvdb_api_statreader_cmd_19a1a(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 word, u8 byte);
cvdb_api_msg_cid_t cvdb_api_statreader_cmd_19a19(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 word, u32 value);
// Not in 13.x; 14.x sends it as 0x19a1b.
cvdb_api_msg_cid_t cvdb_api_statreader_cmd_19a1e(cvdb_api_handle_t *handle,
        cvdb_api_session_t session, const char *start, const char *end, const char *path,
        u32 word, const char *text);
// 15.x only.
cvdb_api_msg_cid_t cvdb_api_statreader_list_nat_fields(cvdb_api_handle_t *handle,
        cvdb_api_session_t session);

// Readers. Each takes one data reply (anything else gives null or 0 and reads nothing); a
// header passed in collects further replies of the same command. Fields missing at the end
// read 0 (reported once per reply where the revision reports); a record whose values or name
// the payload cannot hold ends the reply's records and is not kept.
// 15.x only: the header's first byte says whether the records carry the sort masks. The 14.x
// library takes that from its caller (cvdb_api_statreader14.h).
cvdb_api_statreader_list_t *cvdb_api_statreader_list_handle_2(cvdb_api_msg_t *reply,
        cvdb_api_statreader_list_t *list);
// Records without the sort masks (15.x: as the header says).
cvdb_api_statreader_list_t *cvdb_api_statreader_list_handle(cvdb_api_msg_t *reply,
        cvdb_api_statreader_list_t *list);
// The reply of a limited list: records with the sort masks (15.x: as the header says).
cvdb_api_statreader_list_t *cvdb_api_statreader_list_max_handle(cvdb_api_msg_t *reply,
        cvdb_api_statreader_list_t *list);
cvdb_api_statreader_list_t *cvdb_api_statreader_list_duration_handle(cvdb_api_msg_t *reply,
        cvdb_api_statreader_list_t *list);
cv_list_t *cvdb_api_statreader_recursive_list_handle(cvdb_api_msg_t *reply, cv_list_t *list);
// One node (free with cv_free), or null.
cvdb_api_statreader_list_node_t *cvdb_api_statreader_transfer_get_handle(cvdb_api_msg_t *reply);
cvdb_api_statreader_graph_t *cvdb_api_statreader_graph_handle(cvdb_api_msg_t *reply,
        cvdb_api_statreader_graph_t *graph);
cvdb_api_statreader_graph_t *cvdb_api_statreader_subscriber_count_graph_handle(
        cvdb_api_msg_t *reply, cvdb_api_statreader_graph_t *graph);
// At the end of a graph or subscriber count graph command (end: its ok reply): false, with
// end noted as a reply that cannot be read, when fewer records arrived than the first data
// reply announced (a subscriber count graph: another number). A graph reply without header
// (14.0, 13.x) announces nothing and is always complete.
bool cvdb_api_statreader_graph_complete(cvdb_api_msg_t *end,
        const cvdb_api_statreader_graph_t *graph);
bool cvdb_api_statreader_subscriber_count_graph_complete(cvdb_api_msg_t *end,
        const cvdb_api_statreader_graph_t *graph);
cvdb_api_statreader_subitem_t *cvdb_api_statreader_subitem_count_handle(cvdb_api_msg_t *reply);
cv_list_t *cvdb_api_statreader_subitem_count_list_handle(cvdb_api_msg_t *reply, cv_list_t *list);
u32 cvdb_api_statreader_subscriber_count_handle(cvdb_api_msg_t *reply);
cv_list_t *cvdb_api_statreader_subscriber_count_list_handle(cvdb_api_msg_t *reply,
        cv_list_t *list);

// Readers of the replies that no part of the fetcher asks for. Names and texts are cut at the
// revision's length, dates at 11 characters; a record whose name, text or bytes run past the
// payload ends the reply's records and is not kept.
// A list as the plain list entry point reads it (not in 13.x).
cvdb_api_statreader_list_t *cvdb_api_statreader_list_handle_alt1(cvdb_api_msg_t *reply,
        cvdb_api_statreader_list_t *list);
u8 cvdb_api_statreader_is_expandable_handle(cvdb_api_msg_t *reply);
u16 cvdb_api_statreader_get_flags_handle(cvdb_api_msg_t *reply);
// Copied texts (free with cvdb_api_statreader_result_free), in wire order.
cv_list_t *cvdb_api_statreader_date_list_handle(cvdb_api_msg_t *reply);
// Peak nodes in wire order.
cv_list_t *cvdb_api_statreader_peak_list_handle(cvdb_api_msg_t *reply);
// Not in 13.x: name nodes behind list, in wire order.
cv_list_t *cvdb_api_statreader_names_list_handle(cvdb_api_msg_t *reply, cv_list_t *list);
// Not in 13.0: copied texts in front of list, newest first.
cv_list_t *cvdb_api_statreader_subscribers_handle(cvdb_api_msg_t *reply, cv_list_t *list);
// Not in 13.0: activity nodes behind list, in wire order.
cv_list_t *cvdb_api_statreader_list_activity_handle(cvdb_api_msg_t *reply, cv_list_t *list);
// Not in 13.0: the structure (new on the first reply) with this reply's entries in front.
cvdb_api_statreader_subscribers_activity_t *cvdb_api_statreader_subscribers_activity_handle(
        cvdb_api_msg_t *reply, cvdb_api_statreader_subscribers_activity_t *activity);
// Not in 13.0: entries in front of list, newest first.
cv_list_t *cvdb_api_statreader_subitems_list_handle(cvdb_api_msg_t *reply, cv_list_t *list);
// The nodes of this reply linked behind the chain; a node whose samples run on continues in
// the next reply (13.0: every node comes whole). The chain's first node, or the first new one.
cvdb_api_statreader_listgraph_node_t *cvdb_api_statreader_list_graph_handle(
        cvdb_api_msg_t *reply, cvdb_api_statreader_listgraph_node_t *chain);
// One node header of a list graph from the message (null when no name can be read).
cvdb_api_statreader_listgraph_node_t *__cvdb_api_statreader_list_graph_handle_init(
        cv_msg_t *msg);

void cvdb_api_statreader_result_free(cv_list_t *list);
void cvdb_api_statreader_activity_list_free(cv_list_t *list);
void cvdb_api_statreader_subscribers_activity_free(
        cvdb_api_statreader_subscribers_activity_t *activity);
void cvdb_api_statreader_list_graph_free(cvdb_api_statreader_listgraph_node_t *chain);
void cvdb_api_statreader_list_nodes_free(cv_list_t *list);
void cvdb_api_statreader_list_free(cvdb_api_statreader_list_t *list);
void cvdb_api_statreader_graph_free(cvdb_api_statreader_graph_t *graph);
void cvdb_api_statreader_subitem_count_free(cvdb_api_statreader_subitem_t *record);

#endif
