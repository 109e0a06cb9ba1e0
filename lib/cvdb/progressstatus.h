#ifndef CV_PROGRESSSTATUS_H
#define CV_PROGRESSSTATUS_H

#include <QMetaType>

namespace CV {

// Progress of one task as the fetcher reports it and the task rows show it.
struct ProgressStatus
{
    int minimum = 0;
    int value = 0;
    int maximum = 100;

    // value / (maximum - minimum); the minimum is not subtracted from the value, every producer
    // counts from 0.
    double fraction() const;

    bool operator==(const ProgressStatus &other) const;
    bool operator!=(const ProgressStatus &other) const { return !(*this == other); }
};

} // namespace CV

Q_DECLARE_METATYPE(CV::ProgressStatus)

#endif
