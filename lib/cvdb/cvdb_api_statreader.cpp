// The statistics readers of every protocol revision, each record read as the revision's form
// (cvdb_api_statreader_p.h) lays it out.
#include "cvdb_api_statreader_p.h"

#include "cv_malloc.h"

#include <string.h>

const char cvdb_api_statreader_source[] = "statreader.c";

namespace {

const char *const source = cvdb_api_statreader_source;
const cvdb_api_statreader_form_t &form = cvdb_api_statreader_form;

// The 15.x graph record sends these fields as integers, apart from the others.
const u32 graph_int_fields_15 = (1u << 0) | (1u << 1) | (1u << 13);

using node_batch = cvdb_api_statreader_batch;
using name_ref = cvdb_api_statreader_name;

bool read_name(cvdb_api_reader *r, name_ref *name, u32 max = form.name_max)
{
    return cvdb_api_statreader_read_name(r, name, max);
}

char *store_name(char *at, const name_ref &name)
{
    return cvdb_api_statreader_store_name(at, name);
}

// The bytes of one value of a list or graph record.
unsigned value_width()
{
    return form.float_values ? 4 : 8;
}

float read_float(cvdb_api_reader *r)
{
    return cvdb_api_statreader_read_float(r);
}

// A header value sent as a float, as the integer it counts: truncated toward zero; not a
// number, or beyond 32 bits, as the smallest 32-bit integer.
u32 header_value(float value)
{
    if (!(value > -2147483649.0f && value < 2147483648.0f))
        return 0x80000000u;
    return (u32)(s32)value;
}

// The values of a record: false (reported, the rest of the reply dropped) when the payload
// does not hold them all.
bool values_fit(cvdb_api_reader *r, unsigned count, int line)
{
    if (cvdb_api_reader_left(r) >= value_width() * count)
        return true;
    cvdb_api_reader_fail(r, line);
    return false;
}

struct list_record {
    name_ref name;
    u8 num_values = 0;
    u8 num_extra_values = 0;
    u16 split_type = 0;
    u32 value_mask = 0;
    u16 flags = 0;
    u16 word_b = 0;
    u32 extra_value_mask = 0;
    u32 filter_mask = 0;
    u32 filter_mask_alt = 0;
    name_ref parent {nullptr, 0};
    u8 depth = 0;
};

enum class record_form { list, list_with_filters, recursive, item };

// Reads one record of a list reply after its name, up to its values.
void read_list_fields(cvdb_api_reader *r, list_record *rec, record_form kind)
{
    CVDB_READ_U8(r, &rec->num_values);
    CVDB_READ_U8(r, &rec->num_extra_values);
    CVDB_READ_U16(r, &rec->split_type);
    CVDB_READ_U32(r, &rec->value_mask);
    CVDB_READ_U16(r, &rec->flags);
    if (kind != record_form::recursive && form.list_word_b)
        CVDB_READ_U16(r, &rec->word_b);
    CVDB_READ_U32(r, &rec->extra_value_mask);
    if (kind == record_form::list_with_filters) {
        CVDB_READ_U32(r, &rec->filter_mask);
        CVDB_READ_U32(r, &rec->filter_mask_alt);
    }
    if (kind == record_form::recursive) {
        if (!read_name(r, &rec->parent))
            rec->parent = name_ref {nullptr, 0};
        CVDB_READ_U8(r, &rec->depth);
    }
}

// One list node in one allocation: the node, its values, its name. Null when the values are
// not all there or no memory can be had.
cvdb_api_statreader_list_node_t *read_list_node(cvdb_api_reader *r, record_form kind)
{
    list_record rec;
    const u32 name_max = kind == record_form::item && form.item_name_max ? form.item_name_max
                                                                         : form.name_max;
    if (!read_name(r, &rec.name, name_max))
        return nullptr;
    read_list_fields(r, &rec, kind);
    const unsigned count = rec.num_values + rec.num_extra_values;
    if (!values_fit(r, count, __LINE__))
        return nullptr;
    char *parent = nullptr;
    if (kind == record_form::recursive) {
        parent = static_cast<char *>(
                cv_malloc("cvdb_api_statreader_recursive_list_handle", rec.parent.len + 1));
        if (!parent)
            return nullptr;
        store_name(parent, rec.parent);
    }
    const size_t size =
            sizeof(cvdb_api_statreader_list_node_t) + value_width() * count + rec.name.len + 1;
    auto *node = static_cast<cvdb_api_statreader_list_node_t *>(
            cv_malloc0("cvdb_api_statreader_list_node_t", size));
    if (!node) {
        cv_free(parent);
        return nullptr;
    }
    char *after_values = reinterpret_cast<char *>(node + 1) + value_width() * count;
    node->name = store_name(after_values, rec.name);
    node->parent = parent;
    node->depth = rec.depth;
    node->num_values = rec.num_values;
    node->num_extra_values = rec.num_extra_values;
    node->flags = rec.flags;
    node->split_type = rec.split_type;
    node->word_b = rec.word_b;
    node->value_mask = rec.value_mask;
    node->filter_mask = rec.filter_mask;
    node->extra_value_mask = rec.extra_value_mask;
    node->filter_mask_alt = rec.filter_mask_alt;
    if (form.float_values) {
        node->float_values = reinterpret_cast<float *>(node + 1);
        for (unsigned i = 0; i < count; ++i)
            node->float_values[i] = read_float(r);
    } else {
        node->values = reinterpret_cast<u64 *>(node + 1);
        CVDB_READ_U64S(r, node->values, count);
    }
    return node;
}

// Reads list nodes until the reply ends.
cv_list_t *read_list_nodes(cvdb_api_reader *r, cv_list_t *list, record_form kind)
{
    node_batch batch;
    while (cvdb_api_reader_left(r) > 0) {
        cvdb_api_statreader_list_node_t *node = read_list_node(r, kind);
        if (!node)
            break;
        char *parent = node->parent;
        if (!batch.add(node)) {
            cv_free(parent);
            break;
        }
    }
    return batch.append_to(list);
}

// The header of the first reply of a list: [u32 pair_mask][u8 pair_count][pairs], the
// second value of each pair kept.
cvdb_api_statreader_list_t *read_list_header(cvdb_api_reader *r, u8 kind)
{
    u32 pair_mask = 0;
    u8 pair_count = 0;
    CVDB_READ_U32(r, &pair_mask);
    CVDB_READ_U8(r, &pair_count);
    if (cvdb_api_reader_left(r) < 8u * pair_count) {
        cvdb_api_reader_fail(r, __LINE__);
        pair_count = 0;
    }
    auto *list = static_cast<cvdb_api_statreader_list_t *>(
            cv_malloc0("cvdb_api_statreader_list_t",
                       sizeof(cvdb_api_statreader_list_t) + 4u * pair_count));
    if (!list)
        return nullptr;
    list->kind = kind;
    list->pair_mask = pair_mask;
    list->pair_count = pair_count;
    list->pair_values = reinterpret_cast<u32 *>(list + 1);
    for (unsigned i = 0; i < pair_count; ++i) {
        cv_msg_get_u32(r->msg, nullptr);
        if (form.float_values)
            list->pair_values[i] = header_value(read_float(r));
        else
            cv_msg_get_u32(r->msg, &list->pair_values[i]);
    }
    return list;
}

bool is_data(const cvdb_api_msg_t *reply)
{
    return cvdb_api_statreader_is_data(reply);
}

// One graph record into the header's per-record fields and a new node; null when its values
// are not all there or no memory can be had.
cvdb_api_statreader_graph_node_t *read_graph_node(cvdb_api_reader *r,
                                                  cvdb_api_statreader_graph_t *graph)
{
    u32 timestamp = 0;
    CVDB_READ_U32(r, &graph->field_mask);
    CVDB_READ_U8(r, &graph->num_ints);
    if (!form.graph_integers_only)
        CVDB_READ_U8(r, &graph->num_reals);
    CVDB_READ_U32(r, &graph->vtype_mask);
    CVDB_READ_U8(r, &graph->num_vtype_values);
    CVDB_READ_U32(r, &timestamp);
    const bool has_x1 = graph->field_mask & CVDB_API_GRAPH_X1;
    const bool has_x2 = graph->field_mask & CVDB_API_GRAPH_X2;
    const unsigned count = graph->num_ints + graph->num_reals + graph->num_vtype_values;
    if (!values_fit(r, count + has_x1 + has_x2, __LINE__))
        return nullptr;
    auto *node = static_cast<cvdb_api_statreader_graph_node_t *>(
            cv_malloc0("cvdb_api_statreader_graph_node_t",
                       sizeof(cvdb_api_statreader_graph_node_t) + value_width() * count));
    if (!node)
        return nullptr;
    node->timestamp = timestamp;
    node->field_mask = graph->field_mask;
    node->vtype_mask = graph->vtype_mask;
    node->int_fields = form.graph_integers_only ? ~0u : graph_int_fields_15;
    node->by_position = form.graph_fields_by_position ? 1 : 0;
    node->num_ints = graph->num_ints;
    node->num_reals = graph->num_reals;
    node->num_vtype_values = graph->num_vtype_values;
    if (form.float_values) {
        // The extra values keep their bit patterns; all values stand by position.
        u32 extra = 0;
        if (has_x1 && cv_msg_get_u32(r->msg, &extra))
            node->x1 = extra;
        if (has_x2 && cv_msg_get_u32(r->msg, &extra))
            node->x2 = extra;
        node->floats = reinterpret_cast<float *>(node + 1);
        for (unsigned i = 0; i < count; ++i)
            node->floats[i] = read_float(r);
        return node;
    }
    if (has_x1)
        cv_msg_get_u64(r->msg, &node->x1);
    if (has_x2)
        cv_msg_get_u64(r->msg, &node->x2);
    u64 *values = reinterpret_cast<u64 *>(node + 1);
    for (unsigned i = 0; i < count; ++i)
        cv_msg_get_u64(r->msg, &values[i]);
    // The 8-byte values arrive as their bit patterns; integers and doubles are read in place.
    node->ints = reinterpret_cast<s64 *>(values);
    node->reals = reinterpret_cast<double *>(values + graph->num_ints);
    u64 *vtypes = values + graph->num_ints + graph->num_reals;
    if (form.graph_integers_only)
        node->vtype_ints = reinterpret_cast<s64 *>(vtypes);
    else
        node->vtype_values = reinterpret_cast<double *>(vtypes);
    return node;
}

// Takes what this reply holds of the usage bitmap. The bitmap grows with the bytes that really
// arrive, so that a large announced size allocates nothing by itself.
void read_usage_bitmap(cvdb_api_reader *r, cvdb_api_statreader_graph_t *graph)
{
    const u64 wanted = 2ull * graph->usage_count;
    const unsigned left = cvdb_api_reader_left(r);
    if (graph->nodes_received != graph->node_total || graph->usage_received >= wanted || !left)
        return;
    const u64 missing = wanted - graph->usage_received;
    const unsigned take = missing < left ? (unsigned)missing : left;
    u8 *grown = static_cast<u8 *>(
            cv_malloc("cvdb_api_statreader_graph_t::usage_bm", graph->usage_received + take));
    if (!grown)
        return;
    if (graph->usage_received)
        memcpy(grown, graph->usage_bm, graph->usage_received);
    cv_msg_get_bytes(r->msg, grown + graph->usage_received, take);
    cv_free(graph->usage_bm);
    graph->usage_bm = grown;
    graph->usage_received += take;
}

// Whether a further graph record is to be read: up to the header's record total, or, in a
// reply without header, while a whole record's fixed fields are left. Without a total to stop
// at, a cut record at the end would otherwise read as one at time 0.
bool more_graph_records(cvdb_api_reader *r, const cvdb_api_statreader_graph_t *graph,
                        unsigned read)
{
    if (form.graph_header)
        return graph->nodes_received + read < graph->node_total && cvdb_api_reader_left(r) >= 4;
    const unsigned fixed = form.graph_integers_only ? 14 : 15;
    return cvdb_api_reader_left(r) >= fixed;
}

cvdb_api_statreader_graph_t *new_graph(void)
{
    return static_cast<cvdb_api_statreader_graph_t *>(
            cv_malloc0("cvdb_api_statreader_graph_t", sizeof(cvdb_api_statreader_graph_t)));
}

} // namespace

bool cvdb_api_statreader_batch::add(void *node)
{
    cv_list_t *longer = cv_list_prepend(form.node_list_id, reversed, node);
    if (!longer) {
        cv_free(node);
        return false;
    }
    reversed = longer;
    return true;
}

unsigned cvdb_api_statreader_batch::count() const
{
    return cv_list_length(reversed);
}

cv_list_t *cvdb_api_statreader_batch::append_to(cv_list_t *list)
{
    return cv_list_concat(list, cv_list_reverse(reversed));
}

cv_list_t *cvdb_api_statreader_batch::prepend_to(cv_list_t *list)
{
    return cv_list_concat(reversed, list);
}

bool cvdb_api_statreader_read_name(cvdb_api_reader *r, cvdb_api_statreader_name *name, u32 max)
{
    if (!CVDB_READ_STR_REF(r, &name->text, &name->len))
        return false;
    if (name->len > max)
        name->len = max;
    return true;
}

char *cvdb_api_statreader_store_name(char *at, const cvdb_api_statreader_name &name)
{
    if (name.len)
        memcpy(at, name.text, name.len);
    at[name.len] = '\0';
    return at;
}

float cvdb_api_statreader_read_float(cvdb_api_reader *r)
{
    u32 bits = 0;
    cv_msg_get_u32(r->msg, &bits);
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

bool cvdb_api_statreader_is_data(const cvdb_api_msg_t *reply)
{
    return cvdb_api_msg_type(reply) == CVDB_API_MSG_TYPE_DATA;
}

cvdb_api_reader cvdb_api_statreader_start(cvdb_api_msg_t *reply, const char *function,
                                          const char *source)
{
    cvdb_api_reader r = cvdb_api_reader_start(reply, function, source);
    r.quiet = !form.report_short_reads;
    return r;
}

cvdb_api_statreader_list_t *cvdb_api_statreader_read_list(cvdb_api_reader *r,
        cvdb_api_statreader_list_t *list, int extended)
{
    if (!list) {
        u8 kind = extended > 0 ? 1 : 0;
        if (extended < 0)
            CVDB_READ_U8(r, &kind);
        list = read_list_header(r, kind);
        if (!list)
            return nullptr;
    }
    const bool filters = extended < 0 ? list->kind == 1 : extended > 0;
    list->nodes = read_list_nodes(r, list->nodes,
            filters ? record_form::list_with_filters : record_form::list);
    return list;
}

cvdb_api_statreader_list_t *cvdb_api_statreader_list_duration_handle(cvdb_api_msg_t *reply,
        cvdb_api_statreader_list_t *list)
{
    if (!is_data(reply))
        return nullptr;
    cvdb_api_reader r = CVDB_STATREADER(reply, source);
    if (!list && !(list = read_list_header(&r, 0)))
        return nullptr;
    node_batch batch;
    name_ref name;
    while (cvdb_api_reader_left(&r) > 0 && read_name(&r, &name)) {
        auto *node = cvdb_api_statreader_named_node<cvdb_api_statreader_list_duration_node_t>(
                "cvdb_api_statreader_list_duration_node_t", name);
        if (!node)
            break;
        CVDB_READ_U16(&r, &node->split_type);
        CVDB_READ_U16(&r, &node->word_b);
        if (form.duration_word_c)
            CVDB_READ_U16(&r, &node->word_c);
        CVDB_READ_U64(&r, &node->duration);
        if (!batch.add(node))
            break;
    }
    list->nodes = batch.append_to(list->nodes);
    return list;
}

cv_list_t *cvdb_api_statreader_recursive_list_handle(cvdb_api_msg_t *reply, cv_list_t *list)
{
    if (!is_data(reply))
        return list;
    cvdb_api_reader r = CVDB_STATREADER(reply, source);
    return read_list_nodes(&r, list, record_form::recursive);
}

cvdb_api_statreader_list_node_t *cvdb_api_statreader_transfer_get_handle(cvdb_api_msg_t *reply)
{
    if (!is_data(reply))
        return nullptr;
    cvdb_api_reader r = CVDB_STATREADER(reply, source);
    return read_list_node(&r, record_form::item);
}

cvdb_api_statreader_graph_t *cvdb_api_statreader_graph_handle(cvdb_api_msg_t *reply,
        cvdb_api_statreader_graph_t *graph)
{
    if (!is_data(reply))
        return nullptr;
    cvdb_api_reader r = CVDB_STATREADER(reply, source);
    if (!graph) {
        if (!(graph = new_graph()))
            return nullptr;
        if (form.graph_header) {
            CVDB_READ_U32(&r, &graph->node_total);
            CVDB_READ_U16(&r, &graph->header_a);
            CVDB_READ_U16(&r, &graph->header_b);
            CVDB_READ_U32(&r, &graph->usage_count);
        } else {
            CVDB_READ_U32(&r, &graph->lead_word);
        }
    }
    node_batch batch;
    unsigned read = 0;
    while (more_graph_records(&r, graph, read)) {
        cvdb_api_statreader_graph_node_t *node = read_graph_node(&r, graph);
        if (!node || !batch.add(node))
            break;
        ++read;
    }
    graph->nodes = batch.append_to(graph->nodes);
    graph->nodes_received += read;
    if (form.graph_header)
        read_usage_bitmap(&r, graph);
    else if (cvdb_api_reader_left(&r) > 0)
        cvdb_api_reader_fail(&r, __LINE__); // a record cut inside its fixed fields
    return graph;
}

bool cvdb_api_statreader_graph_complete(cvdb_api_msg_t *end,
        const cvdb_api_statreader_graph_t *graph)
{
    // Without a header (14.0, 13.x) a reply does not say how many records it has.
    if (!graph || !form.graph_header || graph->nodes_received >= graph->node_total)
        return true;
    cvdb_api_reader r = CVDB_STATREADER(end, source);
    cvdb_api_reader_fail(&r, __LINE__);
    return false;
}

cvdb_api_statreader_graph_t *cvdb_api_statreader_subscriber_count_graph_handle(
        cvdb_api_msg_t *reply, cvdb_api_statreader_graph_t *graph)
{
    if (!is_data(reply))
        return nullptr;
    cvdb_api_reader r = CVDB_STATREADER(reply, source);
    if (!graph) {
        if (!(graph = new_graph()))
            return nullptr;
        CVDB_READ_U32(&r, &graph->node_total);
    }
    node_batch batch;
    while (cvdb_api_reader_left(&r) >= 4) {
        auto *node = static_cast<cvdb_api_statreader_subscriber_count_graphnode_t *>(cv_malloc0(
                "cvdb_api_statreader_subscriber_count_graphnode_t",
                sizeof(cvdb_api_statreader_subscriber_count_graphnode_t)));
        if (!node)
            break;
        cv_msg_get_u32(r.msg, &node->timestamp);
        CVDB_READ_U32(&r, &node->subscriber_count);
        if (!batch.add(node))
            break;
        ++graph->nodes_received;
    }
    if (cvdb_api_reader_left(&r) > 0)
        cvdb_api_reader_fail(&r, __LINE__); // a time stamp cut short
    graph->nodes = batch.append_to(graph->nodes);
    return graph;
}

bool cvdb_api_statreader_subscriber_count_graph_complete(cvdb_api_msg_t *end,
        const cvdb_api_statreader_graph_t *graph)
{
    if (!graph || graph->nodes_received == graph->node_total)
        return true;
    cvdb_api_reader r = CVDB_STATREADER(end, source);
    cvdb_api_reader_fail(&r, __LINE__);
    return false;
}

namespace {

// The bits of a sub-item mask that the revision sends counts for.
u32 counted_mask(u32 mask)
{
    return mask & ((1u << form.subitem_bits) - 1);
}

} // namespace

cvdb_api_statreader_subitem_t *cvdb_api_statreader_subitem_count_handle(cvdb_api_msg_t *reply)
{
    if (!is_data(reply))
        return nullptr;
    cvdb_api_reader r = CVDB_STATREADER(reply, source);
    u32 mask = 0;
    CVDB_READ_U32(&r, &mask);
    const u32 counted = counted_mask(mask);
    const unsigned n = (unsigned)__builtin_popcount(counted);
    auto *record = static_cast<cvdb_api_statreader_subitem_t *>(
            cv_malloc0("cvdb_api_statreader_subitem_t",
                       sizeof(cvdb_api_statreader_subitem_t) + 4 * n));
    if (!record)
        return nullptr;
    record->value_mask = mask;
    record->counted_mask = counted;
    record->counts = reinterpret_cast<u32 *>(record + 1);
    for (unsigned i = 0; i < n; ++i)
        CVDB_READ_U32(&r, &record->counts[i]);
    return record;
}

cv_list_t *cvdb_api_statreader_subitem_count_list_handle(cvdb_api_msg_t *reply, cv_list_t *list)
{
    if (!is_data(reply))
        return list;
    cvdb_api_reader r = CVDB_STATREADER(reply, source);
    node_batch batch;
    name_ref name;
    while (cvdb_api_reader_left(&r) > 0 && read_name(&r, &name)) {
        u16 split_type = 0, word_b = 0;
        u32 mask = 0;
        CVDB_READ_U16(&r, &split_type);
        if (form.count_word_b)
            CVDB_READ_U16(&r, &word_b);
        CVDB_READ_U32(&r, &mask);
        u8 sent = 0;
        CVDB_READ_U8(&r, &sent);
        // The counts are one per set bit of the whole mask, or, as older servers send them,
        // one per bit the revision counts: a record that says otherwise cannot be placed, and
        // neither can the records after it.
        const u32 counted = sent == (unsigned)__builtin_popcount(mask) ? mask : counted_mask(mask);
        const unsigned n = (unsigned)__builtin_popcount(counted);
        if (sent != n) {
            CVDB_READ_FAIL(&r);
            break;
        }
        auto *node = static_cast<cvdb_api_statreader_subitem_node_t *>(
                cv_malloc0("cvdb_api_statreader_subitem_node_t",
                           sizeof(cvdb_api_statreader_subitem_node_t) + 4 * n + name.len + 1));
        if (!node)
            break;
        node->split_type = split_type;
        node->word_b = word_b;
        node->value_mask = mask;
        node->counted_mask = counted;
        node->counts = reinterpret_cast<u32 *>(node + 1);
        node->name = store_name(reinterpret_cast<char *>(node->counts + n), name);
        for (unsigned i = 0; i < n; ++i)
            CVDB_READ_U32(&r, &node->counts[i]);
        if (!batch.add(node))
            break;
    }
    return batch.append_to(list);
}

u32 cvdb_api_statreader_subscriber_count_handle(cvdb_api_msg_t *reply)
{
    if (!is_data(reply))
        return 0;
    cvdb_api_reader r = CVDB_STATREADER(reply, source);
    u32 count = 0;
    CVDB_READ_U32(&r, &count);
    return count;
}

cv_list_t *cvdb_api_statreader_subscriber_count_list_handle(cvdb_api_msg_t *reply,
        cv_list_t *list)
{
    if (!is_data(reply))
        return list;
    cvdb_api_reader r = CVDB_STATREADER(reply, source);
    node_batch batch;
    name_ref name;
    while (cvdb_api_reader_left(&r) > 0 && read_name(&r, &name)) {
        auto *node = cvdb_api_statreader_named_node<
                cvdb_api_statreader_subscriber_count_listnode_t>(
                "cvdb_api_statreader_subscriber_count_listnode_t", name);
        if (!node)
            break;
        CVDB_READ_U16(&r, &node->split_type);
        if (form.count_word_b)
            CVDB_READ_U16(&r, &node->word_b);
        CVDB_READ_U32(&r, &node->subscriber_count);
        if (!batch.add(node))
            break;
    }
    return batch.append_to(list);
}

void cvdb_api_statreader_result_free(cv_list_t *list)
{
    cv_list_free_full(list);
}

void cvdb_api_statreader_list_nodes_free(cv_list_t *list)
{
    for (cv_list_t *n = list; n; n = n->next)
        cv_free(static_cast<cvdb_api_statreader_list_node_t *>(n->data)->parent);
    cv_list_free_full(list);
}

void cvdb_api_statreader_list_free(cvdb_api_statreader_list_t *list)
{
    if (!list)
        return;
    // Header lists never hold recursive nodes, and duration nodes have no parent at all.
    cv_list_free_full(list->nodes);
    cv_free(list);
}

void cvdb_api_statreader_graph_free(cvdb_api_statreader_graph_t *graph)
{
    if (!graph)
        return;
    cv_list_free_full(graph->nodes);
    cv_free(graph->usage_bm);
    cv_free(graph);
}

void cvdb_api_statreader_subitem_count_free(cvdb_api_statreader_subitem_t *record)
{
    cv_free(record);
}
