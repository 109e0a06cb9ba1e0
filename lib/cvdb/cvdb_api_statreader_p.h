// What the statistics libraries of the protocol revisions share below their entry points. The
// requests and readers of cvdb_stats_common are compiled once; each revision's library (cvdb_stats
// for 15.x, cvdb_stats14, cvdb_stats140, cvdb_stats131 and cvdb_stats130 in fetcher/proto141,
// proto140, proto131 and proto130) adds one unit that defines cvdb_api_statreader_form, how its requests and replies
// are laid out, and the entry points of its own.
#ifndef CVDB_API_STATREADER_P_H
#define CVDB_API_STATREADER_P_H

#include "cvdb_api_reader_p.h"
#include "cvdb_api_statreader.h"

#include "cv_malloc.h"

typedef struct cvdb_api_statreader_form {
    // Short reads go to the reply's parse-error callback; the 14.x readers stay silent.
    bool report_short_reads;
    u32 node_list_id;    // the list id of reply nodes
    u32 field_list_id;   // of value-type and field-list nodes
    u32 name_max;        // characters kept of a name or text
    // List and item records carry a second u16 after their flags.
    bool list_word_b;
    // Duration records carry a third u16 before the duration.
    bool duration_word_c;
    // Sub-item and subscriber count list records carry a second u16 after the split type.
    bool count_word_b;
    // Graph records: true for one group of integer values (14.x); false for the 15.x record,
    // which counts its integer fields (0, 1 and 13) apart and sends the rest and the value
    // types as doubles.
    bool graph_integers_only;
    u32 merged_list_code;  // 0: the revision has no merged list
    // Graph replies open with the record total, two half-words and the usage count, and end
    // with the usage bitmap; without it (14.0) they open with one word of their own and end
    // with their last record.
    bool graph_header;
    // The graph request ends with the usage flag and a reserved byte (not in 14.0).
    bool graph_request_usage;
    // Sub-item counts come for the set value-type bits below this one.
    u32 subitem_bits;
    // The list, limited list, graph and item requests end with a reserved u32, and the
    // recursive list sends one after the depth. 13.x has none of them; its recursive list sends
    // a byte 1 in front of the depth instead.
    bool request_words;
    // Graph records hold a value for every graph field of their family, at the field's place
    // in the family's list (13.x), not only for the fields they carry, in bit order.
    bool graph_fields_by_position;
    // The values of list, item, recursive-list and graph records, the extra values of graph
    // records and the pairs of list and duration headers are 32-bit floats (13.0), not 64-bit
    // integers (a header pair's value is kept truncated toward zero).
    bool float_values;
    // Characters kept of an item's name; 0: name_max (13.0 keeps one fewer).
    u32 item_name_max;
    // The command id of cvdb_api_statreader_cmd_19a1e (14.x: 0x19a1b); 0 in 13.x, which has
    // no such request.
    u32 cmd_19a1e_code;
    // A list-graph node comes whole in one reply, its second name after its fixed fields and
    // its samples without time word and presence byte (13.0); else its samples may continue
    // in the next reply.
    bool list_graph_whole_nodes;
} cvdb_api_statreader_form_t;

extern const cvdb_api_statreader_form_t cvdb_api_statreader_form;

// A reply's reader, reporting short reads where the revision does.
cvdb_api_reader cvdb_api_statreader_start(cvdb_api_msg_t *reply, const char *function,
                                          const char *source);
#define CVDB_STATREADER(reply, source) cvdb_api_statreader_start((reply), __func__, (source))

// A list reply into list (null: the first reply, which opens with the header). extended: 1
// when every record carries the two sort masks, 0 when none does, -1 when the header's first
// byte says so.
cvdb_api_statreader_list_t *cvdb_api_statreader_read_list(cvdb_api_reader *r,
        cvdb_api_statreader_list_t *list, int extended);

extern const char cvdb_api_statreader_source[];

// A statistics request with the period and path that most of them begin with, and word as
// u16; the caller appends the rest and sends it with cvdb_api_cmd_send.
cv_msg_t *cvdb_api_statreader_period_request(cvdb_api_handle_t *handle, u32 code,
        cvdb_api_session_t session, cvdb_api_msg_cid_t *cid, const char *start, const char *end,
        const char *path, u32 word);
// Append to a request; a field that does not fit frees the whole request and leaves *msg null,
// which cvdb_api_cmd_send refuses, so no request goes out with a field missing.
void cvdb_api_statreader_put_u8(cv_msg_t **msg, u8 value);
void cvdb_api_statreader_put_u32(cv_msg_t **msg, u32 value);
void cvdb_api_statreader_put_str(cv_msg_t **msg, const char *text);

// A name or text in place in the payload, already cut to the length kept.
struct cvdb_api_statreader_name {
    const char *text;
    u32 len;
};

// The next name, cut to max characters; false when none can be read (its count or its bytes
// run past the payload, which then ends the reply's records).
bool cvdb_api_statreader_read_name(cvdb_api_reader *r, cvdb_api_statreader_name *name,
                                   u32 max = cvdb_api_statreader_form.name_max);
// The next 4 bytes as the float whose bit pattern they are (0 when they are not there).
float cvdb_api_statreader_read_float(cvdb_api_reader *r);
// Copies the name to at and terminates it; at.
char *cvdb_api_statreader_store_name(char *at, const cvdb_api_statreader_name &name);
bool cvdb_api_statreader_is_data(const cvdb_api_msg_t *reply);

// A record node of type Node (zeroed, usage naming it to the allocator) with the name stored
// right behind it and node->name pointing there; null when no memory can be had.
template <typename Node>
Node *cvdb_api_statreader_named_node(const char *usage, const cvdb_api_statreader_name &name)
{
    auto *node = static_cast<Node *>(cv_malloc0(usage, sizeof(Node) + name.len + 1));
    if (node)
        node->name = cvdb_api_statreader_store_name(reinterpret_cast<char *>(node + 1), name);
    return node;
}

// Nodes of one reply, gathered in wire order under the revision's list id.
struct cvdb_api_statreader_batch {
    cv_list_t *reversed = nullptr;

    // Takes the node; false (the node freed) when no list node can be had.
    bool add(void *node);
    unsigned count() const;
    // The nodes in wire order behind list.
    cv_list_t *append_to(cv_list_t *list);
    // The nodes in reverse wire order in front of list.
    cv_list_t *prepend_to(cv_list_t *list);
};

#endif
