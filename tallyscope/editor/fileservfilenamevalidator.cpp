#include "fileservfilenamevalidator.h"

namespace CVReportView {

FileServFileNameValidator::FileServFileNameValidator(QObject *parent)
    : QRegExpValidator(QRegExp(QStringLiteral("[a-zA-Z0-9\\._-]{1,255}"), Qt::CaseSensitive,
                               QRegExp::RegExp),
                       parent)
{
}

QValidator::State FileServFileNameValidator::validate(QString &input, int &pos) const
{
    const State state = QRegExpValidator::validate(input, pos);
    // Both name a directory, not a file in it; more characters may still follow.
    if (state == Acceptable && (input == QLatin1String(".") || input == QLatin1String("..")))
        return Intermediate;
    return state;
}

} // namespace CVReportView
