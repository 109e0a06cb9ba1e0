#include "fetcherprofile14.h"

#include "statisticssource.h"

#include "cvdb_api_statistics.h"
#include "cvdb_api_statreader.h"
#include "cvdb_api_version.h"

namespace CVDataFetcher {

namespace {

// No NAT field list: object types 1280 to 1283 belong to the statistics family. Of several
// data replies to a field-definition command the 14.x builds apply the last, the 13.x builds
// the first, as 15.x does.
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
    true,
};

FieldRequests fieldRequests13()
{
    FieldRequests requests = fieldRequests14;
    requests.applyLastReply = false;
    return requests;
}

const FieldRequests fieldRequests13Instance = fieldRequests13();

} // namespace

FetcherProfile fetcherProfile14(quint16 protocolVersion)
{
    unsigned major = 0, minor = 0, patch = 0;
    cvdb_api_version_decode(protocolVersion, &major, &minor, &patch);
    // The merged list came with 14.0, sub-item counts with 13.1.
    QStringList missing;
    if (major < 14)
        missing << QStringLiteral("mergedlist");
    if (major < 13 || (major == 13 && minor < 1))
        missing << QStringLiteral("subitemcount") << QStringLiteral("subitemcountlist");
    return FetcherProfile { protocolVersion,
                            major < 14 ? &fieldRequests13Instance : &fieldRequests14,
                            &StatisticsSource::create, missing };
}

} // namespace CVDataFetcher
