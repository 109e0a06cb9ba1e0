#include "fetcherprofile15.h"

#include "statisticssource.h"

#include "cvdb_api_statistics.h"
#include "cvdb_api_statreader.h"

namespace CVDataFetcher {

namespace {

const FieldRequests fieldRequests15 = {
    cvdb_api_statreader_list_channel_fields,
    cvdb_api_statreader_list_nat_fields,
    cvdb_api_statreader_list_valuetypes,
    cvdb_api_statreader_list_fields,
    cvdb_api_statreader_list_valuetypes_handle,
    cvdb_api_statreader_list_fields_handle,
    cvdb_api_statreader_list_channel_fields_handle,
    cvdb_api_statreader_list_nat_fields_handle,
    cvdb_api_statistics_fields_free,
    false,
};

} // namespace

FetcherProfile fetcherProfile15(quint16 protocolVersion)
{
    return FetcherProfile { protocolVersion, &fieldRequests15, &StatisticsSource::create,
                            QStringList() };
}

} // namespace CVDataFetcher
