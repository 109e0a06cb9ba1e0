#ifndef CVREPORTVIEW_CSVPARSER_H
#define CVREPORTVIEW_CSVPARSER_H

#include <QChar>
#include <QObject>
#include <QString>
#include <QStringList>

class QTextStream;

namespace CVReportView {

// Reads comma-separated values line by line. Double quotes switch quoting on and off, a doubled
// quote inside quotes is one quote, and an empty field is a null string (bound as SQL NULL).
class CSVParser : public QObject
{
    Q_OBJECT

public:
    enum Status { LineParsed = 0, EndOfStream = 1, LineLengthExceeded = 2, ParseError = 3 };

    // The stream is not owned.
    explicit CSVParser(QTextStream *stream, QObject *parent = nullptr);

    // Reads and splits the next line (at most 2048 characters; a longer physical line comes
    // in pieces, each its own record). Returns a Status.
    int parseLine();
    QStringList splitLine(const QString &line, QChar separator);
    static QString statusText(int status);

    QStringList fields() const { return m_fields; }
    qint64 lineNumber() const { return m_lineNumber; }
    // Where splitting of the last line stopped.
    qint64 position() const { return m_position; }

private:
    QStringList m_fields;
    qint64 m_lineNumber = 0;
    qint64 m_position = 0;
    QTextStream *m_stream;
    int m_maxLineLength = 2048;
    QChar m_separator = QLatin1Char(',');
};

} // namespace CVReportView

#endif
