// Template variables: $name, $(name) and prettyInterval($name) in template texts.
#include "template.h"

#include <QDate>
#include <QDomNamedNodeMap>
#include <QRegularExpression>

#include <algorithm>

namespace CVReportView {

void Template::addVariable(const QString &name, const QString &value)
{
    variables.insert(name, InputValue(InputValue::None, name,
                                      InputValue::Entries{ qMakePair(value, QString()) }, -1));
    sendMessage(tr("Adding variable %1 with value %2.").arg(name, value), Log::Debug,
                QSourceLocation());
}

QString Template::substituteVariables(const QString &text) const
{
    if (!text.contains(QLatin1Char('$')))
        return text;
    QString result = text;
    // In name order, so that a value that holds a reference expands the same way every time.
    QStringList names = variables.keys();
    std::sort(names.begin(), names.end());
    for (const QString &name : qAsConst(names)) {
        // An input without id would take every lone "$", and the "$" of every other reference.
        if (name.isEmpty())
            continue;
        const QString value = variables.value(name).selectedValue();
        const QRegularExpression reference(
            QStringLiteral("((\\$(\\()?|prettyInterval\\(\\$)")
            + QRegularExpression::escape(name)
            + QStringLiteral("(\\))?)(?![A-Za-z0-9\\_])"));
        int position = 0;
        QRegularExpressionMatch match;
        while ((match = reference.match(result, position)).hasMatch()) {
            const bool closed = match.captured(4) == QLatin1String(")");
            QString replacement;
            if (closed && match.captured(3) == QLatin1String("(")) {
                replacement = value;
                replacement.replace(QLatin1Char('\''), QLatin1String("''"));
            } else if (closed && match.captured(2) == QLatin1String("prettyInterval($")) {
                replacement = prettyInterval(value);
            } else if (closed) {
                replacement = value + QLatin1Char(')');
            } else {
                replacement = value;
            }
            result.replace(match.capturedStart(1), match.capturedLength(1), replacement);
            position = match.capturedStart(1) + replacement.size();
        }
    }
    return result;
}

QString Template::prettyInterval(const QString &value)
{
    const QStringList parts = value.split(QLatin1Char(','));
    if (parts.size() < 2)
        return value;
    const QString kind = parts.at(0).toLower();
    const QString dateText = parts.at(1).simplified();
    const QDate date = QDate::fromString(dateText, QStringLiteral("yyyy-MM-dd"));
    const QString year = date.toString(QStringLiteral("yyyy"));

    if (kind == QLatin1String("day"))
        return dateText;
    if (kind == QLatin1String("week")) {
        return tr("Week of %1 through %2")
            .arg(date.toString(QStringLiteral("yyyy-MM-dd")),
                 date.addDays(6).toString(QStringLiteral("yyyy-MM-dd")));
    }
    if (kind == QLatin1String("month"))
        return date.toString(QStringLiteral("MMMM, yyyy"));
    if (kind == QLatin1String("quarter")) {
        switch ((date.month() - 1) / 3 + 1) {
        case 1:
            return tr("1st quarter, %1").arg(year);
        case 2:
            return tr("2nd quarter, %1").arg(year);
        case 3:
            return tr("3rd quarter, %1").arg(year);
        default:
            return tr("4th quarter, %1").arg(year);
        }
    }
    // The time-interval input writes "half-year".
    if (kind == QLatin1String("half year") || kind == QLatin1String("half-year")) {
        if ((date.month() - 1) / 6 + 1 == 1)
            return tr("1st half, %1").arg(year);
        return tr("2nd half, %1").arg(year);
    }
    if (kind == QLatin1String("year"))
        return year;
    return value;
}

QStringList Template::splitQueries(const QString &text) const
{
    static const QRegularExpression blank(QStringLiteral("^[\\s\\n\\t\\r]*$"));
    QStringList queries;
    const QStringList parts =
        substituteVariables(text).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (!blank.match(part).hasMatch())
            queries << part;
    }
    return queries;
}

QDomElement Template::substituteElement(const QDomElement &element)
{
    QDomElement copy = copyDocument.createElement(element.tagName());
    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomAttr attribute = attributes.item(i).toAttr();
        copy.setAttribute(attribute.name(), substituteVariables(attribute.value()));
    }
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isElement())
            copy.appendChild(substituteElement(child.toElement()));
        else if (child.isText())
            copy.appendChild(copyDocument.createTextNode(substituteVariables(child.nodeValue())));
        else
            copy.appendChild(copyDocument.importNode(child, true));
    }
    return copy;
}

} // namespace CVReportView
