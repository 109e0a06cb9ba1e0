#ifndef CVDATAFETCHER_FIELDMAPPER_H
#define CVDATAFETCHER_FIELDMAPPER_H

#include "cvdb_api_msg.h"
#include "cvdb_api_statistics.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class CVMessage;
class QXmlStreamWriter;

namespace CVDB {
class Session;
}

// Whether the build's servers have NAT statistics, and so the mapper its NAT field-list slot
// (the 15.x builds; the 14.x and 13.x builds compile the mapper with 0).
#ifndef CV_FETCHER_NAT_FIELDS
#define CV_FETCHER_NAT_FIELDS 1
#endif

namespace CVDataFetcher {

struct FieldRequests;

// The server's statistics value types and fields, asked for once per run, kept as maps
// between names, ids and column names. Fields come in families chosen by object type:
// channel (533, 534), NAT (1280 to 1283, in versions that have it) and statistics (the rest).
class FieldMapper : public QObject
{
    Q_OBJECT

public:
    enum ObjectTypes {
        ChannelObjectType = 533,
        ChannelGroupObjectType = 534,
        FirstNatObjectType = 1280,
        LastNatObjectType = 1283
    };

    FieldMapper(const FieldRequests *requests, QObject *parent = nullptr);
    ~FieldMapper() override;

    // An unknown name or id gives 0 or a null string.
    uint valueTypeId(const QString &name) const;
    QString valueTypeName(uint id) const;
    QString valueTypeColumn(uint id) const;

    uint fieldId(uint objectType, const QString &name) const;
    // Totals first, then graphs, in reply order.
    QList<uint> fieldIds(uint objectType) const;
    QString totalFieldName(uint objectType, uint id) const;
    QString graphFieldName(uint objectType, uint id) const;
    QString totalColumnName(uint objectType, uint id) const;
    QString graphColumnName(uint objectType, uint id) const;
    int maxTotals(uint objectType) const;
    int maxGraphs(uint objectType) const;
    // Of the family's first maxTotals ids, those sharing a bit with mask, in list order.
    QStringList totalFieldNames(uint mask, uint objectType, bool columns) const;
    // Always empty: nothing asks for the graph fields as a list.
    QList<uint> graphFieldIds(uint objectType) const;

    // Writes the <mappings> element at the writer's position.
    void dumpFields(QXmlStreamWriter *writer) const;
    // The same element as a document of its own.
    QString dumpFieldsToString(bool autoFormat) const;

    // A name made fit for an SQL column: blanks, '-', '(' and ')' become '_'.
    static QString columnName(const QString &name);

signals:
    void completed();
    // A field-definition reply cannot be read: the run cannot go on (emitted once; completed
    // never follows).
    void unreadable(const QString &message);

public slots:
    // Sends the field-definition requests on the session; completed() follows once every
    // one of them has been answered.
    void fetchListValueTypes(CVDB::Session *session);
    void handleStatListValueTypes(cvdb_api_msg_t *reply, CVMessage &context);
    void handleStatListFields(cvdb_api_msg_t *reply, CVMessage &context);
    void handleChannelStatFields(cvdb_api_msg_t *reply, CVMessage &context);
#if CV_FETCHER_NAT_FIELDS
    void handleNatStatsFields(cvdb_api_msg_t *reply, CVMessage &context);
#endif

private:
    struct Family
    {
        int maxTotals = 0;
        int maxGraphs = 0;
        QHash<QString, uint> ids;
        QMap<uint, QString> totalNames;
        QMap<uint, QString> graphNames;
        QMap<uint, QString> totalColumns;
        QMap<uint, QString> graphColumns;
        QList<uint> idList;
    };

    const Family &family(uint objectType) const;
    void handleFields(cvdb_api_msg_t *reply, CVMessage &context, Family &target, bool &received,
                      cvdb_api_statistics_fields_t *(*read)(cvdb_api_msg_t *), bool nat,
                      const QString &what);
    void reportUnreadable(const cvdb_api_msg_t *reply, const QString &what);
    void fillFamily(Family &target, const cvdb_api_statistics_fields_t *result, bool nat);
    void fillValueTypes(cv_list_t *types);
    void checkCompleted();
    static void dumpFamily(QXmlStreamWriter *writer, const QString &element,
                           const Family &source);

    const FieldRequests *requests;

    QHash<QString, uint> valueTypeIds;
    QMap<uint, QString> valueTypeNames;
    QMap<uint, QString> valueTypeColumns;
    Family statistics;
    Family channels;
    Family nat;

    bool channelFieldsReceived = false;
    bool statisticsFieldsReceived = false;
    bool valueTypesReceived = false;
    bool natFieldsReceived = false;
    bool definitionsUnreadable = false;

    // Results read from data replies whose command has not ended yet; a command that never
    // ends (error, lost connection) leaves them here for the destructor.
    QSet<cv_list_t *> heldValueTypes;
    QSet<cvdb_api_statistics_fields_t *> heldFields;
};

} // namespace CVDataFetcher

#endif
