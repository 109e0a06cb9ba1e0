// The CVDB client library: encrypted socket, handle, replies, commands, file store and the
// protocol version word.
#ifndef CVDB_API_H
#define CVDB_API_H

#include "cvdb_api_commands.h"
#include "cvdb_api_fileserv.h"
#include "cvdb_api_handle.h"
#include "cvdb_api_msg.h"
#include "cvdb_api_version.h"
#include "verndal_random.h"
#include "verndal_socket.h"

#endif
