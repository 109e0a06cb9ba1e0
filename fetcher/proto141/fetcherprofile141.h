#ifndef CVDATAFETCHER_FETCHERPROFILE141_H
#define CVDATAFETCHER_FETCHERPROFILE141_H

#include "fetcherprofile.h"

namespace CVDataFetcher {

// The profile of the 14.1 build: the 14.x field-definition requests, of which there is none
// for NAT statistics, and the data sources over the 14.x replies.
FetcherProfile fetcherProfile141();

} // namespace CVDataFetcher

#endif
