#include "inputbinding.h"

#include "inputdialog.h"
#include "timeintervalvalue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>

namespace CVReportView {

namespace {

QString translated(const char *text)
{
    return QCoreApplication::translate("CVReportView::InputBinding", text);
}

void report(const InputBindingHost &host, const QString &text, Log::LogLevel level, int line,
            int column)
{
    if (host.log)
        host.log(text, level, line, column);
}

// A command-line value goes into the template's queries as it stands, so say when a time
// interval's text is not one the program itself would write.
void checkTimeIntervalPreset(const InputBindingHost &host, const QDomElement &inputs,
                             const QString &id, const QString &text)
{
    TimeIntervalValue interval;
    QStringList problems;
    TimeIntervalValue::fromText(text, QDateTime::currentDateTime(), &interval, &problems);
    if (problems.isEmpty())
        return;
    report(host,
           translated("Value \"%1\" of input \"%2\" is not a well-formed time interval: %3.")
               .arg(text, id, problems.join(QStringLiteral("; "))),
           Log::Error, inputs.lineNumber(), -1);
}

} // namespace

QString unknownPresetsText(const QDomElement &inputs, const InputPresets &presets)
{
    QStringList declared;
    for (QDomElement input = inputs.firstChildElement(); !input.isNull();
         input = input.nextSiblingElement()) {
        const QString id = input.attribute(QStringLiteral("id"));
        if (input.tagName().toLower() == QLatin1String("input") && !declared.contains(id))
            declared << id;
    }
    QStringList unknown;
    for (const QPair<QString, QString> &preset : presets) {
        const QString option = QStringLiteral("--input-") + preset.first;
        if (!declared.contains(preset.first) && !unknown.contains(option))
            unknown << option;
    }
    if (unknown.isEmpty())
        return QString();
    const QString options = unknown.join(QStringLiteral(", "));
    if (declared.isEmpty()) {
        return (unknown.size() == 1 ? translated("%1 names no input: the template has none.")
                                    : translated("%1 name no input: the template has none."))
            .arg(options);
    }
    return (unknown.size() == 1
                ? translated("%1 names no input of the template (its inputs: %2).")
                : translated("%1 name no input of the template (its inputs: %2)."))
        .arg(options, declared.join(QStringLiteral(", ")));
}

bool bindInputs(const QDomElement &inputs, const InputPresets &presets, bool usePresets,
                const InputBindingHost &host, QHash<QString, InputValue> *variables)
{
    QList<QPair<QString, QString>> declared;
    QHash<QString, InputValue> table;
    for (QDomNode node = inputs.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (!node.isElement() || node.toElement().tagName().toLower() != QLatin1String("input"))
            continue;
        const QPair<InputValue, QString> input = host.parseInput(node.toElement());
        declared.append(qMakePair(input.first.id, input.second));
        table.insert(input.first.id, input.first);
    }

    bool accepted = true;
    if (usePresets) {
        for (const QPair<QString, QString> &preset : presets) {
            auto found = table.find(preset.first);
            if (found == table.end()) {
                report(host,
                       translated("Unable to find input element with id \"%1\" in template.")
                           .arg(preset.first),
                       Log::Error, inputs.lineNumber(), -1);
                continue;
            }
            found->values = {InputValue::Entry(preset.second, QString())};
            if (found->type == InputValue::TimeInterval)
                checkTimeIntervalPreset(host, inputs, preset.first, preset.second);
        }
    } else if (!declared.isEmpty()) {
        InputDialog dialog;
        for (const QPair<QString, QString> &input : declared)
            dialog.addInput(table.value(input.first), input.second);
        accepted = dialog.exec() == QDialog::Accepted;
        if (accepted)
            table = dialog.values();
    }

    *variables = table;

    QStringList bound;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        bound << it.value().toString();
    if (host.sendMessage) {
        host.sendMessage(QStringLiteral("Input values: %1").arg(bound.join(QStringLiteral("; "))),
                         Log::Debug);
    }
    return accepted;
}

} // namespace CVReportView
