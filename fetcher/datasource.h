#ifndef CVDATAFETCHER_DATASOURCE_H
#define CVDATAFETCHER_DATASOURCE_H

#include <QObject>
#include <QStringList>

class QDomElement;

namespace CV {
class DatabaseAccess;
}

namespace CVDB {
class Session;
}

namespace CVDataFetcher {

class FieldMapper;
class TaskTracker;

// What a data source works with; none of it is owned by the source.
struct SourceSetup
{
    CVDB::Session *session = nullptr;
    FieldMapper *fieldMapper = nullptr;
    CV::DatabaseAccess *database = nullptr;
    TaskTracker *taskTracker = nullptr;
    bool debugEnabled = false;
    bool replaceNulls = false;
    // Types a source of this build takes for unknown (FetcherProfile::missingSourceTypes).
    QStringList missingSourceTypes;
};

// One <source> element of the input file: it sends its statistics requests and writes the
// replies into the run database. The data fetcher builds one per element through its
// build's profile, hands it the element, and ends the run once every source is finished.
class DataSource : public QObject
{
    Q_OBJECT

public:
    ~DataSource() override;

    // Reads the definition and queues (and starts) the source's requests. A source that
    // cannot run finishes from inside this call.
    virtual void parseDefinition(const QDomElement &definition) = 0;

    bool isFinished() const { return finished; }

signals:
    void loadingFinished();

protected:
    explicit DataSource(QObject *parent);

    // Marks the source finished and tells the data fetcher: nothing of it is pending any more.
    void finish();

private:
    bool finished = false;
};

} // namespace CVDataFetcher

#endif
