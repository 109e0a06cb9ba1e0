#include "formula.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isNumberChar(QChar c)
{
    return isDigit(c) || c == QLatin1Char('.');
}

// Time words in seconds; "halfhour" before "hour" and "halfyear" before "year", whose texts
// they contain.
const struct
{
    const char *word;
    const char *replacement;
} units[] = {
    { "halfhour", "1800" },    { "hour", "3600" },        { "day", "86400" },
    { "week", "604800" },      { "month", "2628000" },    { "quarter", "7884000" },
    { "halfyear", "15768000" }, { "year", "31536000" },   { "%", "/100" },
};

} // namespace

double Formula::fail()
{
    error = true;
    return 0;
}

double Formula::evaluate()
{
    static const QRegularExpression blanks(QStringLiteral("\\s"));
    // A digit touching a letter, or two points in a row.
    static const QRegularExpression glued(QStringLiteral("[0-9][a-zA-Z]|[a-zA-Z][0-9]|\\.\\."));
    // A second decimal point, a point after a letter or "%", a point before anything but a
    // digit, and a "%" before a letter or digit.
    static const QRegularExpression badPoint(
        QStringLiteral("\\.[0-9]*\\.|[a-zA-Z%]\\.|\\.[^0-9]|%[a-zA-Z0-9]"));
    static const QRegularExpression foreign(QStringLiteral("[^0-9\\.+\\-*/\\(\\)]"));

    QString formula = text;
    formula.remove(blanks);
    if (glued.match(formula).hasMatch() || badPoint.match(formula).hasMatch())
        return fail();
    for (const auto &unit : units)
        formula.replace(QLatin1String(unit.word), QLatin1String(unit.replacement));
    if (foreign.match(formula).hasMatch())
        return fail();

    for (;;) {
        const int open = formula.lastIndexOf(QLatin1Char('('));
        const int close = formula.indexOf(QLatin1Char(')'), qMax(open, 0));
        if (open < 0) {
            if (close >= 0)
                return fail();
            break;
        }
        if (close < 0)
            return fail();
        QString group = formula.mid(open + 1, close - open - 1);
        double value = 0;
        if (!evaluateGroup(&group, &value))
            return fail();
        formula.replace(open, close - open + 1, group);
    }
    double value = 0;
    if (!evaluateGroup(&formula, &value))
        return fail();
    return value;
}

bool Formula::evaluateGroup(QString *group, double *value)
{
    QString &g = *group;
    bool isNumber = false;
    *value = QLocale::c().toDouble(g, &isNumber);
    if (!isNumber)
        *value = 0;

    for (const char op : { '/', '*', '-', '+' }) {
        for (;;) {
            int at = g.indexOf(QLatin1Char(op));
            if (at == 0) {
                const bool sign = (op == '+' || op == '-') && g.size() > 1 && isDigit(g.at(1));
                if (!sign)
                    return false;
                at = g.indexOf(QLatin1Char(op), 1);
            }
            if (at < 0)
                break;
            const QChar left = g.at(at - 1);
            const bool rightIsNumber = at + 1 < g.size() && isNumberChar(g.at(at + 1));
            if (isDigit(left) && rightIsNumber) {
                const Operand a = leftOperand(g, at);
                const Operand b = rightOperand(g, at);
                // A lone point is no number.
                if (!a.valid || !b.valid)
                    return false;
                double result = 0;
                switch (op) {
                case '/': result = a.value / b.value; break;
                case '*': result = a.value * b.value; break;
                case '-': result = a.value - b.value; break;
                default: result = a.value + b.value; break;
                }
                const int start = at - a.text.size();
                g.replace(start, a.text.size() + 1 + b.text.size(),
                          QString::number(result, 'f', fractionDigits(result)));
                *value = result;
            } else if (op == '-' && left == QLatin1Char('+') && at >= 2 && isDigit(g.at(at - 2))
                       && rightIsNumber) {
                // "5+-3": the minus is the sign of 3, which the subtraction then takes.
                g.remove(at - 1, 1);
            } else {
                return false;
            }
        }
    }
    return true;
}

Formula::Operand Formula::leftOperand(const QString &text, int operatorIndex)
{
    int start = operatorIndex;
    while (start > 0 && isNumberChar(text.at(start - 1)))
        --start;
    // A sign belongs to the number where it follows no digit.
    const bool sign = start > 0
                      && (text.at(start - 1) == QLatin1Char('+')
                          || text.at(start - 1) == QLatin1Char('-'));
    if (sign && (start == 1 || !isDigit(text.at(start - 2))))
        --start;
    Operand operand;
    operand.text = text.mid(start, operatorIndex - start);
    operand.value = QLocale::c().toDouble(operand.text, &operand.valid);
    return operand;
}

Formula::Operand Formula::rightOperand(const QString &text, int operatorIndex)
{
    int end = operatorIndex + 1;
    while (end < text.size() && isNumberChar(text.at(end)))
        ++end;
    Operand operand;
    operand.text = text.mid(operatorIndex + 1, end - operatorIndex - 1);
    operand.value = QLocale::c().toDouble(operand.text, &operand.valid);
    return operand;
}

int Formula::fractionDigits(double x)
{
    const double magnitude = std::fabs(x);
    const double fraction = magnitude - std::floor(magnitude);
    if (!(fraction > 0))
        return 0;
    // The way a standard output stream writes a double by default.
    char written[32];
    const int length = std::snprintf(written, sizeof written, "%g", fraction);
    const int digits = length - 2;
    return digits < 0 ? 6 : digits;
}
