// fetcher151 and fetcher150: the same program, compiled once per protocol version word.
#include "fetchermain.h"
#include "fetcherprofile15.h"

#include "cvdb_api_version.h"

static_assert(CVDB_API_PROTOCOL_VERSION == CVDB_API_PROTOCOL_VERSION_15_1
                  || CVDB_API_PROTOCOL_VERSION == CVDB_API_PROTOCOL_VERSION_15_0,
              "a 15.x fetcher is built with its own protocol version word");

int main(int argc, char **argv)
{
    return CVDataFetcher::runFetcher(argc, argv,
                                     CVDataFetcher::fetcherProfile15(CVDB_API_PROTOCOL_VERSION));
}
