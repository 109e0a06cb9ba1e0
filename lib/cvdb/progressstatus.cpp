#include "progressstatus.h"

#include <QtGlobal>

namespace CV {

double ProgressStatus::fraction() const
{
    // In 64 bits: the span of two ints can overflow an int.
    const qint64 span = qint64(maximum) - qint64(minimum);
    return double(value) / double(span == 0 ? 1 : span);
}

bool ProgressStatus::operator==(const ProgressStatus &other) const
{
    return minimum == other.minimum && value == other.value && maximum == other.maximum;
}

} // namespace CV

// Queued signals and QVariant look the type up by this name.
static void registerProgressStatus()
{
    qRegisterMetaType<CV::ProgressStatus>("CV::ProgressStatus");
}
Q_CONSTRUCTOR_FUNCTION(registerProgressStatus)
