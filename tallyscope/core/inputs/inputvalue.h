#ifndef CVREPORTVIEW_INPUTVALUE_H
#define CVREPORTVIEW_INPUTVALUE_H

#include <QList>
#include <QPair>
#include <QString>

namespace CVReportView {

// The value of one template input or template variable. The Template keeps the values of a run
// in a hash keyed by id; the input dialog shows and returns them; the substitution reads them.
class InputValue
{
public:
    enum Type : int {
        None = 0,
        Text = 1,
        CheckBox = 2,
        Select = 3,
        TimeInterval = 4
    };

    // first: the entry's value, second: the text shown for it.
    typedef QPair<QString, QString> Entry;
    typedef QList<Entry> Entries;

    InputValue();
    InputValue(Type type, const QString &id, const Entries &values, int selectedIndex);

    // "none", "text", "checkbox", "select", "time interval"; "none" for anything else.
    static QString typeName(Type type);
    // The template keywords "text", "checkbox", "select", "timeinterval", compared exactly.
    static Type typeFromString(const QString &keyword);

    // One line for the log: "id: .., type: ..[, values: ..][, selected index: ..]".
    QString toString() const;

    // The value a reference to this input stands for: the chosen entry's value, else the first
    // entry's; empty when there are no entries.
    QString selectedValue() const;

    bool operator==(const InputValue &other) const;
    bool operator!=(const InputValue &other) const { return !(*this == other); }

    Type type;
    QString id;
    Entries values;
    int selectedIndex;
};

} // namespace CVReportView

#endif // CVREPORTVIEW_INPUTVALUE_H
