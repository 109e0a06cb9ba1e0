#include "cvdb_api_statistics.h"

#include "cvdb_api_statreader_p.h"

#include "cv_malloc.h"

namespace {

const char source[] = "statisticsfs.c";
const u32 &field_list_id = cvdb_api_statreader_form.field_list_id;

bool is_data(const cvdb_api_msg_t *reply)
{
    return cvdb_api_msg_type(reply) == CVDB_API_MSG_TYPE_DATA;
}

} // namespace

cv_list_t *cvdb_api_statistics_list_valuetypes_handle(cvdb_api_msg_t *reply)
{
    if (!is_data(reply))
        return nullptr;
    cvdb_api_reader r = CVDB_STATREADER(reply, source);
    cv_list_t *reversed = nullptr;
    while (cvdb_api_reader_left(&r) >= 2) {
        auto *type = static_cast<cvdb_api_statistics_valuetype_t *>(cv_malloc0(
                "cvdb_api_statistics_valuetype_t", sizeof(cvdb_api_statistics_valuetype_t)));
        if (!type)
            break;
        cv_msg_get_u16(r.msg, &type->id);
        CVDB_READ_U8(&r, &type->flags);
        CVDB_READ_STR(&r, type->name, sizeof type->name);
        CVDB_READ_STR(&r, type->unit, sizeof type->unit);
        cv_list_t *longer = cv_list_prepend(field_list_id, reversed, type);
        if (!longer) {
            cv_free(type);
            break;
        }
        reversed = longer;
    }
    // A single byte is the start of a record that was cut.
    if (cvdb_api_reader_left(&r) > 0)
        CVDB_READ_FAIL(&r);
    return cv_list_reverse(reversed);
}

cv_list_t *cvdb_api_statreader_list_valuetypes_handle(cvdb_api_msg_t *reply)
{
    return cvdb_api_statistics_list_valuetypes_handle(reply);
}

cvdb_api_statistics_fields_t *cvdb_api_statistics_list_fields_handle(cvdb_api_msg_t *reply)
{
    if (!is_data(reply))
        return nullptr;
    cvdb_api_reader r = CVDB_STATREADER(reply, source);
    auto *fields = static_cast<cvdb_api_statistics_fields_t *>(
            cv_malloc0("cvdb_api_statistics_fields_t", sizeof(cvdb_api_statistics_fields_t)));
    if (!fields)
        return nullptr;
    CVDB_READ_U8(&r, &fields->total_count);
    CVDB_READ_U8(&r, &fields->graph_count);
    const unsigned records = fields->total_count + fields->graph_count;
    cv_list_t *reversed = nullptr;
    for (unsigned i = 0; i < records; ++i) {
        // Records beyond the payload are not made up as empty ones.
        if (cvdb_api_reader_left(&r) == 0) {
            CVDB_READ_FAIL(&r);
            break;
        }
        auto *field = static_cast<cvdb_api_statistics_fieldnode_t *>(cv_malloc0(
                "cvdb_api_statistics_fieldnode_t", sizeof(cvdb_api_statistics_fieldnode_t)));
        if (!field)
            break;
        CVDB_READ_U32(&r, &field->id);
        CVDB_READ_U8(&r, &field->kind);
        CVDB_READ_U8(&r, &field->flags);
        CVDB_READ_STR(&r, field->name, sizeof field->name);
        cv_list_t *longer = cv_list_prepend(field_list_id, reversed, field);
        if (!longer) {
            cv_free(field);
            break;
        }
        reversed = longer;
    }
    fields->fields = cv_list_reverse(reversed);
    return fields;
}

cvdb_api_statistics_fields_t *cvdb_api_statreader_list_fields_handle(cvdb_api_msg_t *reply)
{
    return cvdb_api_statistics_list_fields_handle(reply);
}

cvdb_api_statistics_fields_t *cvdb_api_statreader_list_channel_fields_handle(cvdb_api_msg_t *reply)
{
    return cvdb_api_statistics_list_fields_handle(reply);
}

void cvdb_api_statistics_fields_free(cvdb_api_statistics_fields_t *fields)
{
    if (!fields)
        return;
    cv_list_free_full(fields->fields);
    cv_free(fields);
}
