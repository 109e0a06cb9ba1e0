#ifndef CVDATAFETCHER_FETCHERPROFILE14_H
#define CVDATAFETCHER_FETCHERPROFILE14_H

#include "fetcherprofile.h"

namespace CVDataFetcher {

// The profile of the 14.x builds, which differ in their protocol version word and in the
// layout of their statistics replies (the statistics library each program links): the 14.x
// field-definition requests, of which there is none for NAT statistics, and the data sources.
// The 13.x builds take it too; a word older than 14.0 leaves out the merged list.
FetcherProfile fetcherProfile14(quint16 protocolVersion);

} // namespace CVDataFetcher

#endif
