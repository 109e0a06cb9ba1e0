#include "cvformatvalue.h"

#include <QLocale>

#include <cmath>

namespace {

const char *const prefixTable[] = {
    "y", "z", "a", "f", "p", "n", "u", "m", "", "k", "M", "G", "T", "P", "E", "Z", "Y"
};
const int prefixOffset = 8;
const int prefixCount = int(sizeof(prefixTable) / sizeof(prefixTable[0]));

// value / base^exponent, also where base^exponent alone leaves the range of a double (prefix
// indices far outside the table).
double divideByPower(double value, double base, int exponent)
{
    const double p = std::pow(base, exponent);
    if (p != 0.0 && std::isfinite(p))
        return value / p;
    const int half = exponent / 2;
    return value / std::pow(base, half) / std::pow(base, exponent - half);
}

} // namespace

CVUnitPrefix cvUnitPrefix(double reference, ValueFormatFlags flags)
{
    CVUnitPrefix prefix;
    double a = std::fabs(reference);
    if (flags & BytesToBits)
        a *= 8;
    const bool binary = flags & BinaryPrefixes;
    // A zero, infinite or NaN reference has no magnitude to choose by.
    if (!(a > 0.0) || !std::isfinite(a))
        return prefix;

    const int g = binary ? 10 : 3;
    const double e = binary ? std::log(a) / std::log(2.0) : std::log10(a);
    int index = int(std::ceil((std::floor(e) - g) / g));
    if (index < 0 && (flags & NoPrefixBelowUnit))
        index = 0;
    // Beyond the table the outermost prefix stays: scaling without a prefix to show for it
    // would print a number off by the missing powers.
    index = qBound(-prefixOffset, index, prefixCount - 1 - prefixOffset);

    prefix.index = index;
    prefix.text = QLatin1String(prefixTable[index + prefixOffset]);
    if (binary && !prefix.text.isEmpty())
        prefix.text += QLatin1Char('i');
    prefix.scale = divideByPower(1.0, binary ? 2.0 : 10.0, g * index);
    return prefix;
}

QString cvFormatValue(double value, const QString &unit, double reference, int precision,
                      ValueFormatFlags flags)
{
    if (flags & BytesToBits)
        value *= 8;
    const CVUnitPrefix prefix = cvUnitPrefix(reference, flags);
    const double base = flags & BinaryPrefixes ? 2.0 : 10.0;
    const int step = flags & BinaryPrefixes ? 10 : 3;

    const QLocale locale = QLocale::system();
    const double scaled = divideByPower(value, base, step * prefix.index);
    QString number = locale.toString(scaled, 'f', qMax(0, precision));
    if (!(flags & KeepTrailingZeros) && number.contains(locale.decimalPoint())) {
        int end = number.size();
        while (end > 0 && number.at(end - 1) == locale.zeroDigit())
            --end;
        if (end > 0 && number.at(end - 1) == locale.decimalPoint())
            --end;
        number.truncate(end);
    }

    if (unit.isEmpty())
        return number + prefix.text;
    return number + (flags & NoBlank ? QString() : QStringLiteral(" ")) + prefix.text + unit;
}
