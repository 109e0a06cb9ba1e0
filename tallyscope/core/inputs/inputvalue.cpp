#include "inputvalue.h"

#include <QStringList>

namespace CVReportView {

InputValue::InputValue()
    : type(None), selectedIndex(-1)
{
}

InputValue::InputValue(Type type, const QString &id, const Entries &values, int selectedIndex)
    : type(type), id(id), values(values), selectedIndex(selectedIndex)
{
}

QString InputValue::typeName(Type type)
{
    switch (type) {
    case Text:
        return QStringLiteral("text");
    case CheckBox:
        return QStringLiteral("checkbox");
    case Select:
        return QStringLiteral("select");
    case TimeInterval:
        return QStringLiteral("time interval");
    default:
        return QStringLiteral("none");
    }
}

InputValue::Type InputValue::typeFromString(const QString &keyword)
{
    if (keyword == QLatin1String("text"))
        return Text;
    if (keyword == QLatin1String("checkbox"))
        return CheckBox;
    if (keyword == QLatin1String("select"))
        return Select;
    if (keyword == QLatin1String("timeinterval"))
        return TimeInterval;
    return None;
}

QString InputValue::toString() const
{
    QString text = QStringLiteral("id: %1, type: %2").arg(id, typeName(type));
    if (!values.isEmpty()) {
        QStringList entries;
        entries.reserve(values.size());
        for (const Entry &entry : values)
            entries << QStringLiteral("text: %1, value: %2").arg(entry.second, entry.first);
        text += QStringLiteral(", values: %1").arg(entries.join(QStringLiteral(", ")));
    }
    if (selectedIndex != -1)
        text += QStringLiteral(", selected index: %1").arg(selectedIndex);
    return text;
}

QString InputValue::selectedValue() const
{
    if (selectedIndex >= 0 && selectedIndex < values.size())
        return values.at(selectedIndex).first;
    if (!values.isEmpty())
        return values.first().first;
    return QString();
}

bool InputValue::operator==(const InputValue &other) const
{
    return type == other.type && id == other.id && values == other.values
        && selectedIndex == other.selectedIndex;
}

} // namespace CVReportView
