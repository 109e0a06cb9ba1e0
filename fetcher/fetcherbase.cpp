#include "fetcherbase.h"

namespace CV {

FetcherBase::FetcherBase(QObject *parent)
    : QObject(parent)
{
}

} // namespace CV
