#ifndef CVFORMATVALUE_H
#define CVFORMATVALUE_H

#include <QFlags>
#include <QString>

enum ValueFormatFlag {
    BytesToBits = 0x01,
    BinaryPrefixes = 0x02,
    NoBlank = 0x04,
    NoPrefixBelowUnit = 0x08,
    KeepTrailingZeros = 0x10
};
Q_DECLARE_FLAGS(ValueFormatFlags, ValueFormatFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(ValueFormatFlags)

// The unit prefix that a reference magnitude chooses: `index` counts steps of 10^3 (2^10 with
// BinaryPrefixes) from the unit, `text` is the prefix shown ("k", "Mi", or empty outside the
// prefix table) and `scale` is what a value is multiplied by before it is written next to it.
struct CVUnitPrefix
{
    int index = 0;
    QString text;
    double scale = 1.0;
};

CVUnitPrefix cvUnitPrefix(double reference, ValueFormatFlags flags);

// Writes value in the unit prefix that reference chooses, e.g. 12.3 kB or 2 kiB.
QString cvFormatValue(double value, const QString &unit, double reference, int precision = 1,
                      ValueFormatFlags flags = ValueFormatFlags());

#endif
