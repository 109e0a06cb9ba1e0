#ifndef CV_TASKFIELD_H
#define CV_TASKFIELD_H

#include <QMetaType>

namespace CV {

// The field of a task row that a report updates; equal to the column of the task model.
enum TaskField {
    TaskFieldTitle = 0,
    TaskFieldProgress = 1,
    TaskFieldStatus = 2,
    TaskFieldTime = 3,
    TaskFieldRate = 4,
    TaskFieldRows = 5,
    TaskFieldBytes = 6
};

} // namespace CV

Q_DECLARE_METATYPE(CV::TaskField)

#endif
