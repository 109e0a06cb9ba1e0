#include "versioncomparison.h"

#include <QRegularExpression>

namespace CVReportView {

namespace {

// A number of the version text as ASCII digits without leading zeros, so that numbers of any
// length compare without overflow: the longer text is the larger number.
QString normalisedDigits(const QString &digits)
{
    QString ascii;
    for (const QChar digit : digits) {
        if (ascii.isEmpty() && digit.digitValue() == 0)
            continue;
        ascii += QLatin1Char(char('0' + digit.digitValue()));
    }
    return ascii.isEmpty() ? QStringLiteral("0") : ascii;
}

QString addToDigits(const QString &digits, int amount)
{
    QString sum = digits;
    int carry = amount;
    for (int i = sum.size() - 1; i >= 0 && carry > 0; --i) {
        const int digit = sum.at(i).digitValue() + carry;
        sum[i] = QLatin1Char(char('0' + digit % 10));
        carry = digit / 10;
    }
    return carry > 0 ? QString::number(carry) + sum : sum;
}

int compareDigits(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

struct Version
{
    QString letter;
    QString parts[3]; // major, minor, build
};

bool parseVersion(const QString &text, Version *version)
{
    // Tallyscope's own version carries the letter "v", which counts like "r".
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("v?(\\d+)\\.(\\d+)([crv])?(\\d+)?")));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    version->parts[0] = normalisedDigits(match.captured(1));
    version->parts[1] = normalisedDigits(match.captured(2));
    version->letter = match.captured(3);
    version->parts[2] = normalisedDigits(match.captured(4));
    return true;
}

} // namespace

int compareVersions(const QString &required, const QString &current)
{
    Version have;
    Version want;
    if (!parseVersion(current, &have) || !parseVersion(required, &want))
        return VersionMalformed;
    // A "c" requirement counts in another numbering, 12.1 and 17 builds ahead of ours.
    if (want.letter == QLatin1String("c")) {
        have.parts[0] = addToDigits(have.parts[0], 12);
        have.parts[1] = addToDigits(have.parts[1], 1);
        have.parts[2] = addToDigits(have.parts[2], 17);
    }
    for (int i = 0; i < 3; ++i) {
        const int order = compareDigits(have.parts[i], want.parts[i]);
        if (order != 0)
            return order > 0 ? VersionSufficient : VersionTooOld;
    }
    return VersionSufficient;
}

} // namespace CVReportView
