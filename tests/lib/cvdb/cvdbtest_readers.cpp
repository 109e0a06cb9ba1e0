#include "cvdbtest_readers.h"

#include "cvdb_api_commands.h"
#include "cvdb_api_fileserv.h"
#include "cvdb_api_statistics.h"
#include "cvdb_api_statreader.h"

#include "cv_malloc.h"

#include <stdio.h>

namespace {

struct reader {
    const char *name;
    u32 wire_type;
};

const reader readers[] = {
    { "auth", CVDB_MSG_REPLY_AUTH },
    { "session_diag", CVDB_MSG_REPLY_DATA },
    { "data_u32", CVDB_MSG_REPLY_DATA },
    { "commitid", CVDB_MSG_REPLY_DATA },
    { "sysinfo", CVDB_MSG_REPLY_SYSINFO },
    { "restarting", CVDB_MSG_REPLY_RESTARTING },
    { "reloading", CVDB_MSG_REPLY_RELOADING },
    { "fileserv_types", CVDB_MSG_REPLY_DATA },
    { "fileserv_list", CVDB_MSG_REPLY_DATA },
    { "fileserv_download", CVDB_MSG_REPLY_DATA },
    { "statreader_list", CVDB_MSG_REPLY_DATA },
    { "statreader_list_duration", CVDB_MSG_REPLY_DATA },
    { "statreader_recursive_list", CVDB_MSG_REPLY_DATA },
    { "statreader_transfer_get", CVDB_MSG_REPLY_DATA },
    { "statreader_graph", CVDB_MSG_REPLY_DATA },
    { "statreader_subscriber_count_graph", CVDB_MSG_REPLY_DATA },
    { "statreader_subitem_count", CVDB_MSG_REPLY_DATA },
    { "statreader_subitem_count_list", CVDB_MSG_REPLY_DATA },
    { "statreader_subscriber_count", CVDB_MSG_REPLY_DATA },
    { "statreader_subscriber_count_list", CVDB_MSG_REPLY_DATA },
    { "statistics_valuetypes", CVDB_MSG_REPLY_DATA },
    { "statistics_fields", CVDB_MSG_REPLY_DATA },
    { "statreader_is_expandable", CVDB_MSG_REPLY_DATA },
    { "statreader_get_flags", CVDB_MSG_REPLY_DATA },
    { "statreader_date_list", CVDB_MSG_REPLY_DATA },
    { "statreader_peak_list", CVDB_MSG_REPLY_DATA },
    { "statreader_list_graph", CVDB_MSG_REPLY_DATA },
    { "statreader_names_list", CVDB_MSG_REPLY_DATA },
    { "statreader_subscribers", CVDB_MSG_REPLY_DATA },
    { "statreader_list_activity", CVDB_MSG_REPLY_DATA },
    { "statreader_subscribers_activity", CVDB_MSG_REPLY_DATA },
    { "statreader_subitems_list", CVDB_MSG_REPLY_DATA },
};

const int count = int(sizeof readers / sizeof readers[0]);

// A reader that collects the replies of one command keeps what it had when a reply gives
// nothing (one that is not a data reply).
template <typename T>
void collect(void **state, T *(*reader)(cvdb_api_msg_t *, T *), cvdb_api_msg_t *reply)
{
    if (T *result = reader(reply, static_cast<T *>(*state)))
        *state = result;
}

void run_once(int which, cvdb_api_msg_t *reply, void **state)
{
    switch (which) {
    case 0: {
        cvdb_api_auth_info_t info;
        cvdb_api_auth_handle(reply, &info);
        break;
    }
    case 1:
        *state = cvdb_api_session_diag_handle(reply, static_cast<cv_list_t *>(*state));
        break;
    case 2:
        cvdb_api_msg_data_u32(reply);
        break;
    case 3: {
        cv_commitid_t id;
        if (cvdb_api_msg_type(reply) == CVDB_API_MSG_TYPE_DATA)
            cvdb_api_transaction_begin_handle(reply, &id);
        break;
    }
    case 4: {
        char first[40], second[40];
        cvdb_api_sysinfo_handle(reply, first, second, sizeof first);
        break;
    }
    case 5:
        cv_free(cvdb_api_restarting_handle(reply));
        break;
    case 6:
        cv_free(cvdb_api_reloading_handle(reply));
        break;
    case 7:
        cv_list_free_full(cvdb_api_fileserv_types_handle(reply));
        break;
    case 8:
        cv_list_free_full(cvdb_api_fileserv_list_handle(reply));
        break;
    case 9: {
        auto *dl = static_cast<cvdb_api_fileserv_download_t *>(*state);
        cvdb_api_fileserv_download_data(reply, dl);
        break;
    }
    case 10:
        *state = cvdb_api_statreader_list_handle(
                reply, static_cast<cvdb_api_statreader_list_t *>(*state));
        break;
    case 11:
        *state = cvdb_api_statreader_list_duration_handle(
                reply, static_cast<cvdb_api_statreader_list_t *>(*state));
        break;
    case 12:
        *state = cvdb_api_statreader_recursive_list_handle(reply, static_cast<cv_list_t *>(*state));
        break;
    case 13: {
        cvdb_api_statreader_list_node_t *node = cvdb_api_statreader_transfer_get_handle(reply);
        if (node)
            cv_free(node);
        break;
    }
    case 14:
        *state = cvdb_api_statreader_graph_handle(
                reply, static_cast<cvdb_api_statreader_graph_t *>(*state));
        break;
    case 15:
        *state = cvdb_api_statreader_subscriber_count_graph_handle(
                reply, static_cast<cvdb_api_statreader_graph_t *>(*state));
        break;
    case 16:
        cvdb_api_statreader_subitem_count_free(cvdb_api_statreader_subitem_count_handle(reply));
        break;
    case 17:
        *state = cvdb_api_statreader_subitem_count_list_handle(reply, static_cast<cv_list_t *>(*state));
        break;
    case 18:
        cvdb_api_statreader_subscriber_count_handle(reply);
        break;
    case 19:
        *state = cvdb_api_statreader_subscriber_count_list_handle(reply,
                                                                  static_cast<cv_list_t *>(*state));
        break;
    case 20:
        cvdb_api_statreader_result_free(cvdb_api_statreader_list_valuetypes_handle(reply));
        break;
    case 21:
        cvdb_api_statistics_fields_free(cvdb_api_statreader_list_fields_handle(reply));
        break;
    case 22:
        cvdb_api_statreader_is_expandable_handle(reply);
        break;
    case 23:
        cvdb_api_statreader_get_flags_handle(reply);
        break;
    case 24:
        cvdb_api_statreader_result_free(cvdb_api_statreader_date_list_handle(reply));
        break;
    case 25:
        cvdb_api_statreader_result_free(cvdb_api_statreader_peak_list_handle(reply));
        break;
    case 26:
        collect(state, cvdb_api_statreader_list_graph_handle, reply);
        break;
    // The builds without these readers (CVDBTEST_STATS: 131 or 130) run nothing for them.
#if !defined(CVDBTEST_STATS) || CVDBTEST_STATS >= 140
    case 27:
        collect(state, cvdb_api_statreader_names_list_handle, reply);
        break;
#endif
#if !defined(CVDBTEST_STATS) || CVDBTEST_STATS >= 131
    case 28:
        collect(state, cvdb_api_statreader_subscribers_handle, reply);
        break;
    case 29:
        collect(state, cvdb_api_statreader_list_activity_handle, reply);
        break;
    case 30:
        collect(state, cvdb_api_statreader_subscribers_activity_handle, reply);
        break;
    case 31:
        collect(state, cvdb_api_statreader_subitems_list_handle, reply);
        break;
#endif
    }
}

void free_state(int which, void *state)
{
    switch (which) {
    case 1:
        cv_list_free_full(static_cast<cv_list_t *>(state));
        break;
    case 9: {
        auto *dl = static_cast<cvdb_api_fileserv_download_t *>(state);
        fclose(dl->file);
        break;
    }
    case 10:
    case 11:
        cvdb_api_statreader_list_free(static_cast<cvdb_api_statreader_list_t *>(state));
        break;
    case 12:
        cvdb_api_statreader_list_nodes_free(static_cast<cv_list_t *>(state));
        break;
    case 14:
    case 15:
        cvdb_api_statreader_graph_free(static_cast<cvdb_api_statreader_graph_t *>(state));
        break;
    case 17:
    case 19:
    case 27:
    case 28:
    case 31:
        cvdb_api_statreader_result_free(static_cast<cv_list_t *>(state));
        break;
    case 26:
        cvdb_api_statreader_list_graph_free(
                static_cast<cvdb_api_statreader_listgraph_node_t *>(state));
        break;
#if !defined(CVDBTEST_STATS) || CVDBTEST_STATS >= 131
    case 29:
        cvdb_api_statreader_activity_list_free(static_cast<cv_list_t *>(state));
        break;
    case 30:
        cvdb_api_statreader_subscribers_activity_free(
                static_cast<cvdb_api_statreader_subscribers_activity_t *>(state));
        break;
#endif
    }
}

} // namespace

int cvdbtest_reader_count(void)
{
    return count;
}

const char *cvdbtest_reader_name(int which)
{
    return which >= 0 && which < count ? readers[which].name : "";
}

bool cvdbtest_reader_reads(int which)
{
    if (which < 0 || which >= count)
        return false;
    if (which == 3)
        return cvdb_api_commit_ids;
#if defined(CVDBTEST_STATS)
    if (which == 27)
        return CVDBTEST_STATS >= 140;
    if (which >= 28)
        return CVDBTEST_STATS >= 131;
#endif
    return true;
}

u32 cvdbtest_reader_wire_type(int which)
{
    return which >= 0 && which < count ? readers[which].wire_type : 0;
}

void cvdbtest_run_reader(int which, cvdb_api_msg_t *reply, cvdb_api_msg_t *second)
{
    if (which < 0 || which >= count)
        return;
    cvdb_api_fileserv_download_t dl = {};
    void *state = nullptr;
    if (which == 9) {
        dl.file = fopen("/dev/null", "wb");
        state = &dl;
    }
    run_once(which, reply, &state);
    if (second)
        run_once(which, second, &state);
    free_state(which, state);
}
