// The protocol version word by which client and server recognise each other.
#ifndef CVDB_API_VERSION_H
#define CVDB_API_VERSION_H

#include "cv_types.h"

enum {
    CVDB_API_PROTOCOL_VERSION_13_0 = 0x2007,
    CVDB_API_PROTOCOL_VERSION_13_1 = 0x2089,
    CVDB_API_PROTOCOL_VERSION_14_0 = 0x3003,
    CVDB_API_PROTOCOL_VERSION_14_1 = 0x3082,
    CVDB_API_PROTOCOL_VERSION_15_0 = 0x4003,
    CVDB_API_PROTOCOL_VERSION_15_1 = 0x4080
};

// The word of this build: Tallyscope and the 14.1 fetcher use 14.1.2; every other fetcher
// build defines its own word on its target (for example CVDB_API_PROTOCOL_VERSION=0x4080).
#ifndef CVDB_API_PROTOCOL_VERSION
#define CVDB_API_PROTOCOL_VERSION CVDB_API_PROTOCOL_VERSION_14_1
#endif

// Decodes the low 16 bits of word; only major and minor must match between peers.
void cvdb_api_version_decode(u32 word, unsigned *major, unsigned *minor, unsigned *patch);

#endif
