#include "fetcherprofile14.h"

#include "statisticssource.h"

#include "cvdb_api_statistics.h"
#include "cvdb_api_statreader.h"

namespace CVDataFetcher {

namespace {

// No NAT field list: object types 1280 to 1283 belong to the statistics family.
const FieldRequests fieldRequests14 = {
    cvdb_api_statreader_list_channel_fields,
    nullptr,
    cvdb_api_statreader_list_valuetypes,
    cvdb_api_statreader_list_fields,
    cvdb_api_statreader_list_valuetypes_handle,
    cvdb_api_statreader_list_fields_handle,
    cvdb_api_statreader_list_channel_fields_handle,
    nullptr,
    cvdb_api_statistics_fields_free,
};

} // namespace

FetcherProfile fetcherProfile14(quint16 protocolVersion)
{
    return FetcherProfile { protocolVersion, &fieldRequests14, &StatisticsSource::create };
}

} // namespace CVDataFetcher
