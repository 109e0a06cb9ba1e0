#ifndef CVDATAFETCHER_FETCHERPROFILE_H
#define CVDATAFETCHER_FETCHERPROFILE_H

#include "cvdb_api_handle.h"
#include "cvdb_api_statistics.h"

#include <QStringList>
#include <QtGlobal>

class QObject;

namespace CVDataFetcher {

class DataSource;
struct SourceSetup;

// The field-definition requests of one protocol version and the readers of their replies.
// The records they return have the same layout in every version.
struct FieldRequests
{
    cvdb_api_msg_cid_t (*requestChannelFields)(cvdb_api_handle_t *, cvdb_api_session_t);
    // Null for a version without NAT statistics: no request, and object types 1280 to 1283
    // belong to the statistics family.
    cvdb_api_msg_cid_t (*requestNatFields)(cvdb_api_handle_t *, cvdb_api_session_t);
    cvdb_api_msg_cid_t (*requestValueTypes)(cvdb_api_handle_t *, cvdb_api_session_t);
    cvdb_api_msg_cid_t (*requestStatisticsFields)(cvdb_api_handle_t *, cvdb_api_session_t);

    cv_list_t *(*readValueTypes)(cvdb_api_msg_t *);
    cvdb_api_statistics_fields_t *(*readStatisticsFields)(cvdb_api_msg_t *);
    cvdb_api_statistics_fields_t *(*readChannelFields)(cvdb_api_msg_t *);
    cvdb_api_statistics_fields_t *(*readNatFields)(cvdb_api_msg_t *);
    void (*freeFields)(cvdb_api_statistics_fields_t *);
    // A command answered with several data replies: its last result is applied (14.x), not
    // its first.
    bool applyLastReply;
};

// What one fetcher build is. The code shared by every build is compiled once and asks the
// profile for what its protocol version does differently; each fetcherNNN program only
// picks its profile and links the library revision that goes with it.
struct FetcherProfile
{
    // The build's protocol version word: the banner and the client's log-in check.
    quint16 protocolVersion;
    const FieldRequests *fieldRequests;
    // The data source of one <source> element of the input file; null in a build that has
    // no data sources.
    DataSource *(*createSource)(const SourceSetup &setup, QObject *parent);
    // Source types that this version's servers have no request for (13.x: "mergedlist"): a
    // source of such a type is one of an unknown type.
    QStringList missingSourceTypes;
};

} // namespace CVDataFetcher

#endif
