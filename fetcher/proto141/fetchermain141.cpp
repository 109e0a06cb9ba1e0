// fetcher141: the fetcher for servers of protocol 14.1.
#include "fetchermain.h"
#include "fetcherprofile141.h"

#include "cvdb_api_version.h"

static_assert(CVDB_API_PROTOCOL_VERSION == CVDB_API_PROTOCOL_VERSION_14_1,
              "the 14.1 fetcher's client speaks protocol 14.1");

int main(int argc, char **argv)
{
    return CVDataFetcher::runFetcher(argc, argv, CVDataFetcher::fetcherProfile141());
}
