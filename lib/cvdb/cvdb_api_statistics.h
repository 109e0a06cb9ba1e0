// The field and value-type definitions of the statistics reader.
#ifndef CVDB_API_STATISTICS_H
#define CVDB_API_STATISTICS_H

#include "cvdb_api_msg.h"

#include "cv_list.h"

typedef struct cvdb_api_statistics_valuetype {
    u8 flags;
    u16 id;
    char name[32];
    char unit[4];
} cvdb_api_statistics_valuetype_t;

typedef struct cvdb_api_statistics_fieldnode {
    u32 id;
    u8 kind;
    u8 flags;
    char name[256];
} cvdb_api_statistics_fieldnode_t;

typedef struct cvdb_api_statistics_fields {
    u8 total_count;
    u8 graph_count;
    cv_list_t *fields; // of cvdb_api_statistics_fieldnode_t, wire order
} cvdb_api_statistics_fields_t;

// A list (wire order; free with cvdb_api_statreader_result_free) of value types.
cv_list_t *cvdb_api_statistics_list_valuetypes_handle(cvdb_api_msg_t *reply);
cv_list_t *cvdb_api_statreader_list_valuetypes_handle(cvdb_api_msg_t *reply);
// The fields of a field-list reply; null for another reply kind.
cvdb_api_statistics_fields_t *cvdb_api_statistics_list_fields_handle(cvdb_api_msg_t *reply);
cvdb_api_statistics_fields_t *cvdb_api_statreader_list_fields_handle(cvdb_api_msg_t *reply);
cvdb_api_statistics_fields_t *cvdb_api_statreader_list_channel_fields_handle(cvdb_api_msg_t *reply);
// 15.x only.
cvdb_api_statistics_fields_t *cvdb_api_statreader_list_nat_fields_handle(cvdb_api_msg_t *reply);
void cvdb_api_statistics_fields_free(cvdb_api_statistics_fields_t *fields);

#endif
