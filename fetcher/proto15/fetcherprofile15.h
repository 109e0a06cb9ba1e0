#ifndef CVDATAFETCHER_FETCHERPROFILE15_H
#define CVDATAFETCHER_FETCHERPROFILE15_H

#include "fetcherprofile.h"

namespace CVDataFetcher {

// The profile of the 15.x builds, which differ only in their protocol version word.
FetcherProfile fetcherProfile15(quint16 protocolVersion);

} // namespace CVDataFetcher

#endif
