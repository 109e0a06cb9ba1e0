// The inputs of a template: reading the input declarations; the binding asks for their values.
#include "template.h"

#include "inputbinding.h"

namespace CVReportView {

QPair<InputValue, QString> Template::parseInput(const QDomElement &input)
{
    const InputValue::Type type =
        InputValue::typeFromString(input.attribute(QStringLiteral("type")));
    const QString id = input.attribute(QStringLiteral("id"));
    const QString label = input.attribute(QStringLiteral("label"));

    const auto known = variables.constFind(id);
    if (known != variables.constEnd())
        return qMakePair(known.value(), label);

    InputValue::Entries entries;
    int selectedIndex = -1;
    if (type == InputValue::Select) {
        for (QDomElement child = input.firstChildElement(); !child.isNull();
             child = child.nextSiblingElement()) {
            if (child.tagName().trimmed().toLower() != QLatin1String("select"))
                continue;
            const QString text = child.attribute(QStringLiteral("text"));
            entries.append(qMakePair(child.attribute(QStringLiteral("value"), text), text));
        }
        const QString defaultText = input.attribute(QStringLiteral("default"), QStringLiteral("0"));
        bool ok = false;
        const int index = defaultText.toInt(&ok, 10);
        if (!ok || index < 0 || index >= entries.size()) {
            log(tr("Unable to parse default index %1 for input %2, expecting positive integer "
                   "value.")
                    .arg(defaultText, id),
                Log::Error, input.lineNumber(), input.columnNumber());
        } else {
            selectedIndex = index;
        }
    } else {
        const QString defaultText = input.attribute(QStringLiteral("default"));
        if (!defaultText.isEmpty())
            entries.append(qMakePair(defaultText, QString()));
    }
    return qMakePair(InputValue(type, id, entries, selectedIndex), label);
}

bool Template::parseInputs(const QDomElement &inputs, const Presets &presets, bool usePresets)
{
    InputBindingHost host;
    host.parseInput = [this](const QDomElement &input) { return parseInput(input); };
    host.log = [this](const QString &text, Log::LogLevel level, int line, int column) {
        log(text, level, line, column);
    };
    host.sendMessage = [this](const QString &text, Log::LogLevel level) {
        sendMessage(text, level, QSourceLocation());
    };
    return bindInputs(inputs, presets, usePresets, host, &variables);
}

} // namespace CVReportView
