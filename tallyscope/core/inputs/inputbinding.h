#ifndef CVREPORTVIEW_INPUTBINDING_H
#define CVREPORTVIEW_INPUTBINDING_H

#include "inputvalue.h"
#include "log.h"

#include <QDomElement>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

namespace CVReportView {

// What binding the inputs needs of the Template that runs it.
struct InputBindingHost
{
    // Reads one input element into its value and label (the Template's parseInput). Required.
    std::function<QPair<InputValue, QString>(const QDomElement &input)> parseInput;
    // A report located in the template (the Template's log).
    std::function<void(const QString &text, Log::LogLevel level, int line, int column)> log;
    // A report without location (the Template's sendMessage with an empty location).
    std::function<void(const QString &text, Log::LogLevel level)> sendMessage;
};

typedef QList<QPair<QString, QString>> InputPresets;

// Binds the inputs that an inputs element declares: reads every input child, then either applies
// the presets (input id, value text as given by --input-<id>=<value>) when usePresets is set, or
// asks the user in an InputDialog when there is anything to ask. *variables is replaced by the
// bound values in every case. Returns false only when the user cancelled the dialog; *variables
// then holds the values read from the template.
bool bindInputs(const QDomElement &inputs, const InputPresets &presets, bool usePresets,
                const InputBindingHost &host, QHash<QString, InputValue> *variables);

// For a command-line export, which must not report on other values than those it was given:
// empty when every preset names an input that the inputs element declares (a null element
// declares none), otherwise a text that names the presets that name none and the declared
// inputs.
QString unknownPresetsText(const QDomElement &inputs, const InputPresets &presets);

} // namespace CVReportView

#endif // CVREPORTVIEW_INPUTBINDING_H
