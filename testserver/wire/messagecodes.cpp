#include "wire/messagecodes.h"

namespace CVTestServer {

namespace {

struct NamedType {
    quint32 type;
    const char *name;
};

const NamedType namedTypes[] = {
    { 0x10001, "AUTH" },
    { 0x10002, "AUTH_CMD2" },
    { 0x10003, "AUTH_CMD3" },
    { 0x10101, "SESSION_NEW" },
    { 0x10102, "SESSION_DESTROY" },
    { 0x10103, "SESSION_CMD3" },
    { 0x10104, "SESSION_VERSION" },
    { 0x10105, "SESSION_DIAG" },
    { 0x10201, "TRANSACTION_BEGIN" },
    { 0x10202, "TRANSACTION_COMMIT" },
    { 0x10203, "TRANSACTION_ROLLBACK" },
    { 0x19301, "RESOURCE_CMD1" },
    { 0x19303, "RESOURCE_CMD3" },
    { 0x19304, "RESOURCE_CMD4" },
    { 0x19305, "RESOURCE_CMD5" },
    { 0x19a01, "STATREADER_CMD01" },
    { 0x19a02, "STATREADER_LIST" },
    { 0x19a03, "STATREADER_GRAPH" },
    { 0x19a04, "STATREADER_CMD04" },
    { 0x19a05, "STATREADER_TRANSFER_GET" },
    { 0x19a06, "STATREADER_LIST_MAX" },
    { 0x19a07, "STATREADER_LIST_FIELDS" },
    { 0x19a08, "STATREADER_LIST_VALUETYPES" },
    { 0x19a09, "STATREADER_SUBITEM_COUNT" },
    { 0x19a0a, "STATREADER_CMD0A" },
    { 0x19a0b, "STATREADER_CMD0B" },
    { 0x19a0c, "STATREADER_LIST_DURATION" },
    { 0x19a0d, "STATREADER_LIST_CHANNEL_FIELDS" },
    { 0x19a0e, "STATREADER_SUBSCRIBER_COUNT" },
    { 0x19a0f, "STATREADER_SUBSCRIBER_COUNT_LIST" },
    { 0x19a10, "STATREADER_SUBSCRIBER_COUNT_GRAPH" },
    { 0x19a11, "STATREADER_CMD11" },
    { 0x19a12, "STATREADER_RECURSIVE_LIST" },
    { 0x19a13, "STATREADER_RECURSIVE_LIST_2" },
    { 0x19a14, "STATREADER_CMD14" },
    { 0x19a15, "STATREADER_CMD15" },
    { 0x19a16, "STATREADER_SUBITEM_COUNT_LIST" },
    { 0x19a17, "STATREADER_CMD17" },
    { 0x19a18, "STATREADER_CMD18" },
    { 0x19a19, "STATREADER_CMD19" },
    { 0x19a1a, "STATREADER_CMD1A" },
    { 0x19a1b, "STATREADER_LIST_MAX_2" },
    { 0x19a1c, "STATREADER_CMD1C" },
    { 0x19a1d, "STATREADER_LIST_NAT_FIELDS" },
    { 0x19a1e, "STATREADER_CMD1E" },
    { 0x19a1f, "STATREADER_MERGED_LIST" },
    { 0x1A201, "FILESERV_LIST" },
    { 0x1A202, "FILESERV_REMOVE" },
    { 0x1A203, "FILESERV_DOWNLOAD" },
    { 0x1A204, "FILESERV_UPLOAD" },
    { 0x1A205, "FILESERV_UPLOAD_END" },
    { 0x1A206, "FILESERV_UPLOAD_DATA" },
    { 0x1A207, "FILESERV_TYPES" },
    { 0x20001, "AUTH_REPLY" },
    { 0x20002, "BCAST_COMMIT" },
    { 0x20003, "OK" },
    { 0x20004, "ERROR" },
    { 0x20005, "CRITICAL" },
    { 0x20006, "ERROR2" },
    { 0x20007, "SYSINFO" },
    { 0x20008, "SESSION_DESTROYED" },
    { 0x20009, "RESTARTING" },
    { 0x20010, "RELOADING" },
    { 0x20012, "SESSION_DETACHED" },
    { 0x21000, "DATA" },
};

} // namespace

const char *messageName(quint32 type)
{
    for (const NamedType &named : namedTypes) {
        if (named.type == type)
            return named.name;
    }
    return nullptr;
}

} // namespace CVTestServer
