#include "cvformatvalue.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtTest>

#include <cmath>
#include <cstdio>
#include <limits>

// The table rows run with LC_ALL=en_US.UTF-8 (decimal point, comma grouping); other locales are
// checked in a child process of this binary, since the system locale is read once per process.
class TstCvFormatValue : public QObject
{
    Q_OBJECT

private slots:
    void format_data();
    void format();
    void unitPrefix_data();
    void unitPrefix();
    void otherLocales_data();
    void otherLocales();
};

void TstCvFormatValue::format_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<double>("reference");
    QTest::addColumn<int>("precision");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("expected");

    const int none = 0;
    QTest::newRow("1536 B, reference 1536") << 1536.0 << "B" << 1536.0 << 1 << none << "1,536 B";
    QTest::newRow("1536 B, reference 9999") << 1536.0 << "B" << 9999.0 << 1 << none << "1,536 B";
    QTest::newRow("12345 B") << 12345.0 << "B" << 12345.0 << 1 << none << "12.3 kB";
    QTest::newRow("reference 10000 starts k") << 10000.0 << "B" << 10000.0 << 1 << none
                                              << "10 kB";
    QTest::newRow("1000000, empty unit") << 1e6 << "" << 1e6 << 1 << none << "1,000k";
    QTest::newRow("empty unit with NoBlank") << 1e6 << "" << 1e6 << 1 << int(NoBlank)
                                             << "1,000k";
    QTest::newRow("5 s") << 5.0 << "s" << 5.0 << 1 << none << "5,000 ms";
    QTest::newRow("5 s, NoPrefixBelowUnit") << 5.0 << "s" << 5.0 << 1 << int(NoPrefixBelowUnit)
                                            << "5 s";
    QTest::newRow("0.5 s") << 0.5 << "s" << 0.5 << 1 << none << "500 ms";
    QTest::newRow("0.5 s, NoPrefixBelowUnit") << 0.5 << "s" << 0.5 << 1
                                              << int(NoPrefixBelowUnit) << "0.5 s";
    QTest::newRow("reference 0") << 7.0 << "B" << 0.0 << 1 << none << "7 B";
    QTest::newRow("reference 0, tiny value") << 0.004 << "B" << 0.0 << 2 << none << "0 B";
    QTest::newRow("negative reference and value") << -5e6 << "B" << -5e6 << 1 << none
                                                  << "-5,000 kB";
    QTest::newRow("value 0 in kB") << 0.0 << "B" << 12345.0 << 1 << none << "0 kB";
    QTest::newRow("value 0 in k, empty unit") << 0.0 << "" << 980349.0 << 0
                                              << int(NoPrefixBelowUnit) << "0k";
    QTest::newRow("binary 2047") << 2047.0 << "B" << 2047.0 << 1 << int(BinaryPrefixes)
                                 << "2,047 B";
    QTest::newRow("binary 2048") << 2048.0 << "B" << 2048.0 << 1 << int(BinaryPrefixes)
                                 << "2 kiB";
    QTest::newRow("binary 3 x 2^30") << 3.0 * (1 << 30) << "B" << 3.0 * (1 << 30) << 1
                                     << int(BinaryPrefixes) << "3 GiB";
    QTest::newRow("binary below unit") << 0.25 << "B" << 0.25 << 1 << int(BinaryPrefixes)
                                       << "256 miB";
    QTest::newRow("BytesToBits") << 3e6 << "bit" << 375000.0 << 1 << int(BytesToBits)
                                 << "24,000 kbit";
    QTest::newRow("KeepTrailingZeros") << 1.25e9 << "B" << 1.25e9 << 1 << int(KeepTrailingZeros)
                                       << "1,250.0 MB";
    QTest::newRow("NoBlank") << 1.25e9 << "B" << 1.25e9 << 1 << int(NoBlank) << "1,250MB";
    QTest::newRow("all flags") << 256.0 << "bit" << 256.0 << 2
                               << int(BytesToBits | BinaryPrefixes | NoBlank | NoPrefixBelowUnit
                                      | KeepTrailingZeros)
                               << "2.00kibit";
    QTest::newRow("123456789 bps, reference 1e9") << 123456789.0 << "bps" << 1e9 << 1 << none
                                                  << "123.5 Mbps";
    QTest::newRow("40.0 loses its point") << 40.0 << "B" << 40.0 << 1 << none << "40 B";
    QTest::newRow("12.50 loses one zero") << 12.5 << "B" << 12.5 << 2 << int(NoPrefixBelowUnit)
                                          << "12.5 B";
    QTest::newRow("precision 0 keeps 100") << 100.0 << "B" << 100.0 << 0 << none << "100 B";
    QTest::newRow("precision 2") << 12346.0 << "B" << 12346.0 << 2 << none << "12.35 kB";
    QTest::newRow("precision 3 kept") << 1500.0 << "B" << 12000.0 << 3 << int(KeepTrailingZeros)
                                      << "1.500 kB";
    QTest::newRow("precision 3 stripped") << 1500.0 << "B" << 12000.0 << 3 << none << "1.5 kB";
    QTest::newRow("negative precision as 0") << 1536.4 << "B" << 1536.0 << -2 << none
                                             << "1,536 B";
    // The ends of the prefix table; beyond them the outermost prefix is kept.
    QTest::newRow("yocto, first entry") << 5e-23 << "B" << 5e-23 << 1 << none << "50 yB";
    QTest::newRow("below the table") << 5e-24 << "B" << 5e-24 << 1 << none << "5 yB";
    QTest::newRow("yotta, last entry") << 5e27 << "B" << 5e27 << 1 << none << "5,000 YB";
    QTest::newRow("above the table") << 5e28 << "B" << 5e28 << 1 << none << "50,000 YB";
    QTest::newRow("binary yobi") << std::ldexp(1.0, 85) << "B" << std::ldexp(1.0, 85) << 1
                                 << int(BinaryPrefixes) << "32 YiB";
    QTest::newRow("binary above the table") << std::ldexp(1.0, 91) << "B"
                                            << std::ldexp(1.0, 91) << 1 << int(BinaryPrefixes)
                                            << "2,048 YiB";
    QTest::newRow("binary yobi below") << std::ldexp(1.0, -75) << "B" << std::ldexp(1.0, -75)
                                       << 1 << int(BinaryPrefixes) << "32 yiB";
    QTest::newRow("binary below the table") << std::ldexp(1.0, -85) << "B"
                                            << std::ldexp(1.0, -85) << 3 << int(BinaryPrefixes)
                                            << "0.031 yiB";
    QTest::newRow("smallest double reference") << 0.0 << "B"
                                               << std::numeric_limits<double>::denorm_min() << 1
                                               << none << "0 yB";
    QTest::newRow("NaN reference") << 1234.0 << "B" << std::nan("") << 1 << none << "1,234 B";
    QTest::newRow("infinite reference") << 1234.0 << "B"
                                        << std::numeric_limits<double>::infinity() << 1 << none
                                        << "1,234 B";
}

void TstCvFormatValue::format()
{
    QFETCH(double, value);
    QFETCH(QString, unit);
    QFETCH(double, reference);
    QFETCH(int, precision);
    QFETCH(int, flags);
    QFETCH(QString, expected);
    QCOMPARE(cvFormatValue(value, unit, reference, precision, ValueFormatFlags(flags)), expected);
}

void TstCvFormatValue::unitPrefix_data()
{
    QTest::addColumn<double>("reference");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("scale");

    QTest::newRow("0") << 0.0 << 0 << 0 << "" << 1.0;
    QTest::newRow("9999") << 9999.0 << 0 << 0 << "" << 1.0;
    QTest::newRow("250000") << 250000.0 << 0 << 1 << "k" << 1e-3;
    QTest::newRow("5, below unit") << 5.0 << 0 << -1 << "m" << 1e3;
    QTest::newRow("5, NoPrefixBelowUnit") << 5.0 << int(NoPrefixBelowUnit) << 0 << "" << 1.0;
    QTest::newRow("3 MiB") << 3.0 * (1 << 20) << int(BinaryPrefixes) << 2 << "Mi"
                           << 1.0 / (1 << 20);
    QTest::newRow("375000 bytes as bits") << 375000.0 << int(BytesToBits) << 1 << "k" << 1e-3;
}

void TstCvFormatValue::unitPrefix()
{
    QFETCH(double, reference);
    QFETCH(int, flags);
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(double, scale);
    const CVUnitPrefix prefix = cvUnitPrefix(reference, ValueFormatFlags(flags));
    QCOMPARE(prefix.index, index);
    QCOMPARE(prefix.text, text);
    QCOMPARE(prefix.scale, scale);
}

void TstCvFormatValue::otherLocales_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("expected");

    // Arguments: value, unit, reference, precision, flags.
    QTest::newRow("de_DE 12345 B") << "de_DE.UTF-8" << "12345 B 12345 1 0" << "12,3 kB";
    QTest::newRow("de_DE 40 B") << "de_DE.UTF-8" << "40 B 40 1 0" << "40 B";
    QTest::newRow("de_DE group dot kept") << "de_DE.UTF-8" << "1536 B 1536 0 0" << "1.536 B";
    QTest::newRow("de_DE 1250 kept zeros") << "de_DE.UTF-8" << "1250000000 B 1250000000 1 16"
                                           << "1.250,0 MB";
    QTest::newRow("C 12345 B") << "C" << "12345 B 12345 1 0" << "12.3 kB";
}

void TstCvFormatValue::otherLocales()
{
    QFETCH(QString, locale);
    QFETCH(QString, arguments);
    QFETCH(QString, expected);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), locale);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                QStringList() << QStringLiteral("--format") << arguments.split(QLatin1Char(' ')));
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()), expected);
}

int main(int argc, char **argv)
{
    // Child mode of otherLocales: format one value in this process's system locale.
    if (argc == 7 && qstrcmp(argv[1], "--format") == 0) {
        const QString text = cvFormatValue(atof(argv[2]), QString::fromUtf8(argv[3]),
                                           atof(argv[4]), atoi(argv[5]),
                                           ValueFormatFlags(atoi(argv[6])));
        fputs(text.toUtf8().constData(), stdout);
        return 0;
    }
    QCoreApplication app(argc, argv);
    TstCvFormatValue test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cvformatvalue.moc"
