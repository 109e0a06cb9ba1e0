#include "csvparser.h"

#include <QTextStream>

namespace CVReportView {

CSVParser::CSVParser(QTextStream *stream, QObject *parent)
    : QObject(parent), m_stream(stream)
{
}

QString CSVParser::statusText(int status)
{
    switch (status) {
    case LineParsed:
        return tr("line parsed");
    case EndOfStream:
        return tr("end of stream");
    case LineLengthExceeded:
        return tr("line length exceeded");
    default:
        return tr("error");
    }
}

int CSVParser::parseLine()
{
    if (m_stream->atEnd())
        return EndOfStream;
    const QString line = m_stream->readLine(m_maxLineLength);
    if (line.size() > m_maxLineLength)
        return LineLengthExceeded;
    ++m_lineNumber;
    m_fields = splitLine(line, m_separator);
    return LineParsed;
}

QStringList CSVParser::splitLine(const QString &line, QChar separator)
{
    const QChar quote = QLatin1Char('"');
    QStringList result;
    QString field;
    bool quoted = false;
    int i = 0;
    while (i < line.size()) {
        const QChar c = line.at(i);
        if (c.unicode() == 0) {
            // The rest of such a line is not text; what is complete so far stands.
            m_position = i;
            return result;
        }
        if (quoted) {
            if (c == quote) {
                if (i + 1 < line.size() && line.at(i + 1) == quote) {
                    field.append(quote);
                    i += 2;
                    continue;
                }
                quoted = false;
            } else {
                field.append(c);
            }
        } else if (c == quote) {
            quoted = true;
        } else if (c == separator || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            result.append(field);
            field = QString();
        } else {
            field.append(c);
        }
        ++i;
    }
    if (!field.isEmpty())
        result.append(field);
    m_position = line.size();
    return result;
}

} // namespace CVReportView
