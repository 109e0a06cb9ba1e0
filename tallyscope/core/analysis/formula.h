#ifndef FORMULA_H
#define FORMULA_H

#include <QString>

// A number written as a small formula in a template attribute: decimal numbers joined by
// "+", "-", "*" and "/", parentheses, the time words halfhour, hour, day, week, month,
// quarter, halfyear and year (in seconds) and "%" for a hundredth ("2*hour", "80%").
//
// The text is rewritten step by step: each innermost parenthesised group, and inside a group
// each operation (all divisions, then multiplications, subtractions, additions), is replaced
// by the text of its result, written with the decimals of fractionDigits. So 1/3*3 is
// 0.999999, and a negative group result may only follow "+" or stand first.
class Formula
{
public:
    explicit Formula(const QString &text) : text(text) {}

    // The formula's value; 0 with the error flag set when the text is malformed. Division by
    // zero is no error: it gives infinity or not-a-number, which an operation cannot take
    // further. An empty text is 0.
    double evaluate();
    bool hasError() const { return error; }

    // The number that ends just before, or starts just after, the operator at operatorIndex.
    struct Operand
    {
        QString text;
        double value = 0;
        // The text reads as a number.
        bool valid = false;
    };
    static Operand leftOperand(const QString &text, int operatorIndex);
    static Operand rightOperand(const QString &text, int operatorIndex);
    // The decimals with which a result is written back into the text: those of the fraction
    // written with six significant digits, six when it rounds up to a whole number.
    static int fractionDigits(double x);

private:
    // Replaces the operations of a text without parentheses by their results; false when it
    // is malformed. value is the last operation's unrounded result, or the text as a number.
    static bool evaluateGroup(QString *group, double *value);
    double fail();

    QString text;
    bool error = false;
};

#endif
