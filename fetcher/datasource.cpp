#include "datasource.h"

namespace CVDataFetcher {

DataSource::DataSource(QObject *parent)
    : QObject(parent)
{
}

DataSource::~DataSource() = default;

void DataSource::finish()
{
    finished = true;
    emit loadingFinished();
}

} // namespace CVDataFetcher
