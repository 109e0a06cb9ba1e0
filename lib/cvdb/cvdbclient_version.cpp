// Compiled into each program with the program's own CVDB_API_PROTOCOL_VERSION, so that one
// build of the client serves every protocol version.
#include "cvdbclient.h"

#include "cvdb_api_version.h"

const quint32 CVDB::Client::CLIENT_PROTOCOL_VERSION = CVDB_API_PROTOCOL_VERSION;
