// The readers of the statistics replies that every protocol revision has but no part of the
// fetcher asks for, each record read as the revision's form lays it out.
#include "cvdb_api_statreader_p.h"

#include "cv_log.h"
#include "cv_malloc.h"
#include "cv_string.h"

#include <string.h>

namespace {

const char *const source = cvdb_api_statreader_source;
const cvdb_api_statreader_form_t &form = cvdb_api_statreader_form;

using name_ref = cvdb_api_statreader_name;

// A copy of a name in its own block, as the text lists hold them.
char *copy_name(const char *usage, const name_ref &name)
{
    // One byte more than the length holds the terminator that cvdb_api_statreader_store_name
    // writes.
    char *copy = static_cast<char *>(cv_malloc(usage, name.len + 1));
    return copy ? cvdb_api_statreader_store_name(copy, name) : nullptr;
}

// The number of values in one sample row; both counts are u8, so a row holds at most 510 values.
unsigned list_graph_width(const cvdb_api_statreader_listgraph_node_t *node)
{
    return node->num_fields + node->num_valuetypes;
}

// The fixed fields of a list-graph node header after its names.
void read_list_graph_fields(cvdb_api_reader *r, cvdb_api_statreader_listgraph_node_t *node)
{
    CVDB_READ_U16(r, &node->aux16);
    CVDB_READ_U16(r, &node->aux16b);
    CVDB_READ_U32(r, &node->aux32);
    CVDB_READ_U32(r, &node->aux32b);
    CVDB_READ_U8(r, &node->aux8);
}

// One list-graph node header: name, name2, the two counts and the sample count, then the fixed
// fields (13.0: name, the counts, the sample count, the fixed fields, then name2). Null when a
// name cannot be read.
cvdb_api_statreader_listgraph_node_t *read_list_graph_head(cvdb_api_reader *r)
{
    // name2 starts empty, so the sizing below has a defined length even on paths that leave it
    // unread.
    name_ref name, name2 {nullptr, 0};
    if (!cvdb_api_statreader_read_name(r, &name))
        return nullptr;
    u8 num_fields = 0, num_valuetypes = 0;
    u32 sample_count = 0;
    // In the whole-node layout the fixed fields come before name2 and before the node exists, so
    // they land in this zeroed copy first.
    cvdb_api_statreader_listgraph_node_t fields = {};
    if (form.list_graph_whole_nodes) {
        CVDB_READ_U8(r, &num_fields);
        CVDB_READ_U8(r, &num_valuetypes);
        CVDB_READ_U32(r, &sample_count);
        read_list_graph_fields(r, &fields);
        if (!cvdb_api_statreader_read_name(r, &name2))
            return nullptr;
    } else {
        if (!cvdb_api_statreader_read_name(r, &name2))
            return nullptr;
        CVDB_READ_U8(r, &num_fields);
        CVDB_READ_U8(r, &num_valuetypes);
        CVDB_READ_U32(r, &sample_count);
    }
    // One block holds the node, then name, then name2, so freeing the node frees both names; the
    // zeroing leaves next, samples_read and the sample arrays empty.
    auto *node = static_cast<cvdb_api_statreader_listgraph_node_t *>(
            cv_malloc0("cvdb_api_statreader_listgraph_node_t",
                       sizeof(cvdb_api_statreader_listgraph_node_t) + name.len + 1
                               + name2.len + 1));
    if (!node)
        return nullptr;
    *node = fields;
    node->name = cvdb_api_statreader_store_name(reinterpret_cast<char *>(node + 1), name);
    node->name2 = cvdb_api_statreader_store_name(node->name + name.len + 1, name2);
    node->num_fields = num_fields;
    node->num_valuetypes = num_valuetypes;
    node->sample_count = sample_count;
    if (!form.list_graph_whole_nodes)
        read_list_graph_fields(r, node);
    return node;
}

void free_list_graph_node(cvdb_api_statreader_listgraph_node_t *node)
{
    // Names are not freed apart; they live in the node's own block.
    cv_free(node->values);
    cv_free(node->float_values);
    cv_free(node->present);
    cv_free(node);
}

// Makes room for samples more samples behind those read; false when no memory can be had.
bool grow_samples(cvdb_api_statreader_listgraph_node_t *node, u32 samples)
{
    // Fresh arrays sized for all samples replace the old ones. Example: width 3, 2 samples read, 4
    // more wanted: total 6, so 6*3*8 = 144 value bytes and 6 presence bytes.
    const size_t width = list_graph_width(node);
    const size_t total = (size_t)node->samples_read + samples;
    const size_t value_size = form.float_values ? sizeof(float) : sizeof(u64);
    void *values = nullptr;
    // A node with no fields or value types keeps no values, only presence bytes.
    if (width) {
        values = cv_malloc0("cvdb_api_statreader_listgraph_node_t::values",
                            total * width * value_size);
        if (!values)
            return false;
    }
    u8 *present = static_cast<u8 *>(
            cv_malloc0("cvdb_api_statreader_listgraph_node_t::present", total));
    if (!present) {
        cv_free(values);
        return false;
    }
    // Only the array the form uses is swapped; the other keeps its old pointer.
    const size_t kept = node->samples_read;
    if (form.float_values) {
        if (kept && width)
            memcpy(values, node->float_values, kept * width * value_size);
        cv_free(node->float_values);
        node->float_values = static_cast<float *>(values);
    } else {
        if (kept && width)
            memcpy(values, node->values, kept * width * value_size);
        cv_free(node->values);
        node->values = static_cast<u64 *>(values);
    }
    if (kept)
        memcpy(present, node->present, kept);
    cv_free(node->present);
    node->present = present;
    return true;
}

// The samples of a node that this reply holds: [u32][u8 present][values when present], each
// read while its first 4 bytes are there.
bool read_list_graph_samples(cvdb_api_reader *r, cvdb_api_statreader_listgraph_node_t *node)
{
    // Example: 10 samples still wanted and 23 bytes left gives fit 4, so room for 4 samples is
    // made.
    const unsigned width = list_graph_width(node);
    // A sample takes at least 5 bytes, so the reply cannot hold more than left / 5 of them.
    const u32 wanted = node->sample_count - node->samples_read;
    const u32 fit = cvdb_api_reader_left(r) / 5;
    const u32 room = wanted < fit ? wanted : fit;
    if (room && !grow_samples(node, room))
        return false;
    // The loop stops early when fewer than 4 bytes remain, leaving the rest for the next reply.
    for (u32 i = 0; i < room && cvdb_api_reader_left(r) >= 4; ++i) {
        // The sample's time word is read and dropped.
        cv_msg_get_u32(r->msg, nullptr);
        u8 present = 0;
        CVDB_READ_U8(r, &present);
        if (present) {
            // Each present sample needs width values of 8 bytes each.
            if (cvdb_api_reader_left(r) < 8u * width) {
                // Values that do not come whole do not make a sample.
                cvdb_api_reader_fail(r, __LINE__);
                // The sample is not counted, so samples_read stays below sample_count and the
                // caller stops at its check.
                break;
            }
            // Values go to row samples_read; absent samples keep the zeroes that grow_samples
            // allocated.
            CVDB_READ_U64S(r, node->values + (size_t)node->samples_read * width, width);
        }
        node->present[node->samples_read++] = present ? 1 : 0;
    }
    // True even when fewer than room samples were read; the caller learns the rest from
    // samples_read.
    return true;
}

// A 13.0 node: its samples come whole behind its header, values only.
bool read_whole_list_graph_samples(cvdb_api_reader *r,
                                   cvdb_api_statreader_listgraph_node_t *node)
{
    // Computed in 64 bits because up to 510 values times a u32 sample count overflows 32 bits.
    const u64 bytes = 4ull * list_graph_width(node) * node->sample_count;
    if (bytes > cvdb_api_reader_left(r)) {
        cvdb_api_reader_fail(r, __LINE__);
        return false;
    }
    // No samples: the node keeps no arrays.
    if (!node->sample_count)
        return true;
    if (!grow_samples(node, node->sample_count))
        return false;
    const size_t count = (size_t)list_graph_width(node) * node->sample_count;
    for (size_t i = 0; i < count; ++i)
        node->float_values[i] = cvdb_api_statreader_read_float(r);
    // This layout has no presence byte, so every sample counts as present.
    memset(node->present, 1, node->sample_count);
    node->samples_read = node->sample_count;
    return true;
}

void log_list_graph_node(const cvdb_api_reader *r,
                         const cvdb_api_statreader_listgraph_node_t *node,
                         const cvdb_api_statreader_listgraph_node_t *start)
{
    // Checked first so the arguments below are not formatted when debug logging is off.
    if (!cv_log_enabled(CV_LOG_STATISTICS, CV_LOG_DEBUG))
        return;
    cv_log(CV_LOG_STATISTICS, CV_LOG_DEBUG, "%s %u %u, %u, %p/%p/%p", node->name,
           node->sample_count, node->samples_read, r->msg ? (unsigned)r->msg->read_pos : 0u,
           (const void *)node, (const void *)start, start ? (const void *)start->next : nullptr);
}

} // namespace

// The reply's first byte; 0 when the reply is not a data reply.
u8 cvdb_api_statreader_is_expandable_handle(cvdb_api_msg_t *reply)
{
    if (!cvdb_api_statreader_is_data(reply))
        return 0;
    cvdb_api_reader r = CVDB_STATREADER(reply, source);
    u8 value = 0;
    CVDB_READ_U8(&r, &value);
    return value;
}

u16 cvdb_api_statreader_get_flags_handle(cvdb_api_msg_t *reply)
{
    if (!cvdb_api_statreader_is_data(reply))
        return 0;
    cvdb_api_reader r = CVDB_STATREADER(reply, source);
    u16 value = 0;
    CVDB_READ_U16(&r, &value);
    return value;
}

cv_list_t *cvdb_api_statreader_date_list_handle(cvdb_api_msg_t *reply)
{
    if (!cvdb_api_statreader_is_data(reply))
        return nullptr;
    cvdb_api_reader r = CVDB_STATREADER(reply, source);
    cvdb_api_statreader_batch batch;
    name_ref date;
    // A name needs at least its 4-byte count, so fewer bytes left ends the list.
    while (cvdb_api_reader_left(&r) >= 4
           && cvdb_api_statreader_read_name(&r, &date, CVDB_API_STATREADER_DATE_MAX)) {
        char *copy = copy_name("cvdb_api_statreader_date_list_handle", date);
        // A failed copy or list node ends reading; the dates gathered so far are still returned.
        if (!copy || !batch.add(copy))
            break;
    }
    return batch.append_to(nullptr);
}

cv_list_t *cvdb_api_statreader_peak_list_handle(cvdb_api_msg_t *reply)
{
    if (!cvdb_api_statreader_is_data(reply))
        return nullptr;
    cvdb_api_reader r = CVDB_STATREADER(reply, source);
    cvdb_api_statreader_batch batch;
    name_ref name;
    while (cvdb_api_reader_left(&r) >= 4 && cvdb_api_statreader_read_name(&r, &name)) {
        auto *node = cvdb_api_statreader_named_node<cvdb_api_statreader_peak_node_t>(
                "cvdb_api_statreader_peak_node_t", name);
        if (!node)
            break;
        // The peak's fixed fields follow its name.
        CVDB_READ_U16(&r, &node->aux16);
        CVDB_READ_U32(&r, &node->value);
        if (!batch.add(node))
            break;
    }
    return batch.append_to(nullptr);
}

cvdb_api_statreader_listgraph_node_t *__cvdb_api_statreader_list_graph_handle_init(cv_msg_t *msg)
{
    // A reader over a bare message with no reply, reading one node header in the revision's
    // layout.
    cvdb_api_reader r { nullptr, msg, __func__, source };
    return read_list_graph_head(&r);
}

cvdb_api_statreader_listgraph_node_t *cvdb_api_statreader_list_graph_handle(
        cvdb_api_msg_t *reply, cvdb_api_statreader_listgraph_node_t *chain)
{
    if (!cvdb_api_statreader_is_data(reply))
        return nullptr;
    cvdb_api_reader r = CVDB_STATREADER(reply, source);
    // The chain's tail is the only node whose samples can still be unfinished from the previous
    // reply.
    cvdb_api_statreader_listgraph_node_t *last = chain;
    while (last && last->next)
        last = last->next;
    while (cvdb_api_reader_left(&r) >= 4) {
        cvdb_api_statreader_listgraph_node_t *node = last;
        // A new header is read when there is no tail, the tail has all its samples, or nodes
        // always come whole.
        if (!node || node->samples_read >= node->sample_count || form.list_graph_whole_nodes) {
            node = read_list_graph_head(&r);
            if (!node)
                break;
            // In the streamed layout no samples are read here; they follow at the sample step
            // below for the new node as for a continued tail.
            const bool whole = !form.list_graph_whole_nodes
                    || read_whole_list_graph_samples(&r, node);
            if (!whole) {
                // A whole node whose samples do not fit is dropped; the nodes before it stay in
                // the chain.
                free_list_graph_node(node);
                break;
            }
            if (last)
                last->next = node;
            else
                chain = node;
            last = node;
        }
        log_list_graph_node(&r, node, chain);
        if (!form.list_graph_whole_nodes && !read_list_graph_samples(&r, node))
            break;
        // The reply ends inside this node's samples: they go on in the next one.
        if (node->samples_read < node->sample_count)
            break;
    }
    // The head is passed back with the next reply so a node cut off here goes on there.
    return chain;
}

void cvdb_api_statreader_list_graph_free(cvdb_api_statreader_listgraph_node_t *chain)
{
    // Each node goes with its arrays, and its names with its block.
    while (chain) {
        cvdb_api_statreader_listgraph_node_t *next = chain->next;
        free_list_graph_node(chain);
        chain = next;
    }
}
