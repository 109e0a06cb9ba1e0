// fetcher141, fetcher140, fetcher131 and fetcher130: the same program, compiled once per protocol version
// word and linked with that version's statistics library.
#include "fetchermain.h"
#include "fetcherprofile14.h"

#include "cvdb_api_version.h"

static_assert(CVDB_API_PROTOCOL_VERSION == CVDB_API_PROTOCOL_VERSION_14_1
                  || CVDB_API_PROTOCOL_VERSION == CVDB_API_PROTOCOL_VERSION_14_0
                  || CVDB_API_PROTOCOL_VERSION == CVDB_API_PROTOCOL_VERSION_13_1
                  || CVDB_API_PROTOCOL_VERSION == CVDB_API_PROTOCOL_VERSION_13_0,
              "a 14.x or 13.x fetcher is built with its own protocol version word");

int main(int argc, char **argv)
{
    return CVDataFetcher::runFetcher(argc, argv,
                                     CVDataFetcher::fetcherProfile14(CVDB_API_PROTOCOL_VERSION));
}
