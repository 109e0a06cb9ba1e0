#ifndef INPUTVALUETESTING_H
#define INPUTVALUETESTING_H

#include "inputvalue.h"

#include <QMetaType>
#include <QtTest>

Q_DECLARE_METATYPE(CVReportView::InputValue)

namespace CVReportView {

// Lets QCOMPARE print both sides of a failed comparison.
inline char *toString(const InputValue &value)
{
    return QTest::toString(value.toString());
}

} // namespace CVReportView

#endif // INPUTVALUETESTING_H
