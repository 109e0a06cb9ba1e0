// The peak analysis element: the times of each day of a traffic series that matter most,
// written as one row per timestamp into a table of the run database.
#include "page.h"

#include "databaseaccess.h"
#include "formula.h"
#include "page_analysis_p.h"
#include "page_p.h"
#include "peakseries.h"

#include <QSqlRecord>

#include <cmath>

namespace CVReportView {

using namespace PagePrivate;

// Reads timestamps and one chosen field from the source table into a PeakSeries, lets each child
// element pick peak entries from it, and writes one row for each picked timestamp into a table
// named by id. An error before the series is built ends the element without inserting any rows.
void Page::parsePeakAnalysis(const QDomNode &node, const QPersistentModelIndex &task)
{
    Template *const tpl = pageTemplate;
    CV::DatabaseAccess *const database = tpl->database;
    const QDomElement element = node.toElement();
    AnalysisElement analysis(this, tpl, element, task);
    auto error = [&analysis](const QString &text) { analysis.error(text); };

    const QString id = attribute(tpl, element, "id");
    analysis.start(id);
    const QString sourceTable = attribute(tpl, element, "sourcetable");
    const QString field = attribute(tpl, element, "field");
    // The id is spliced into the DROP and CREATE statements below, so it is checked as an
    // identifier before any statement runs.
    if (!CV::DatabaseAccess::isValidIdentifier(id)) {
        error(tr("Unable to parse peakanalysis. Id attribute (name of the output table) is "
                 "malformed.\n\tAllowed characters are a-zA-Z_ at the beginning and a-zA-Z_0-9 "
                 "for the rest of the id."));
        return;
    }

    tpl->sendMessage(tr("Parsing PeakAnalysis..."), Log::Verbose, QSourceLocation());
    // The output table is dropped and recreated, so each run replaces what an earlier run wrote.
    analysis.runQueries(QStringLiteral("DROP TABLE IF EXISTS %1").arg(id));
    analysis.runQueries(
        QStringLiteral("CREATE TABLE %1 (timestamp INT, day_id INT, peakanalysis TEXT)").arg(id));
    analysis.selectRows(QStringLiteral("SELECT timestamp, %1 FROM %2").arg(field, sourceTable));
    QVector<qint64> timestamps;
    QVector<double> volumes;
    // Rows go into two parallel vectors in the order the selection returns them: column 0 as the
    // timestamp, column 1 as the volume.
    while (database->next()) {
        const QSqlRecord record = database->record();
        timestamps << record.value(0).toLongLong();
        volumes << record.value(1).toDouble();
    }
    // A failed selection also yields no rows, which is why the message lists a missing table or
    // column alongside an empty table.
    if (timestamps.isEmpty()) {
        error(tr("Unable to compute peak analysis. Posible Reasons: \n\t- table %1 does not "
                 "exist\n\t- column %2 does not exist\n\t- column %3 does not exist\n\t- table "
                 "is empty")
                  .arg(sourceTable, QStringLiteral("timestamp"), field));
        return;
    }
    const PeakSeries series(timestamps, volumes);

    QList<PeakEntry> results;
    int entries = 0;
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString tag = child.tagName().toLower();
        const QString name = attribute(tpl, child, "id");
        bool replaced = false;
        // A child whose id matches earlier results removes them, so the last child with a given id
        // wins; walking backwards keeps the indices valid during removal. The removal happens
        // before the new child is validated, so a child that then fails still drops the earlier
        // result.
        for (int i = results.size() - 1; i >= 0; --i) {
            if (results.at(i).name == name) {
                results.removeAt(i);
                replaced = true;
            }
        }
        if (replaced)
            error(tr("Peak Analysis %1 will be replaced by %2 analysis %1.").arg(name, tag));

        // Evaluates the named attribute as a Formula, stores the value and returns true only when
        // the formula reports no error.
        auto formula = [&](const char *attributeName, double *value) {
            Formula f(attribute(tpl, child, attributeName));
            *value = f.evaluate();
            return !f.hasError();
        };
        // These three kinds work on a window of whole samples and so need a duration.
        const bool windowed = tag == QLatin1String("busyhours")
                              || tag == QLatin1String("primetime")
                              || tag == QLatin1String("evenhours");
        qint64 duration = 0;
        int window = 0;
        if (windowed) {
            double value = 0;
            if (!formula("duration", &value)) {
                error(tr("Parsing of %1 %2 stopped due to bad formula in duration.")
                          .arg(tag, name));
                continue;
            }
            // Fractions are cut toward zero before the range test: 3600.7 becomes 3600.
            value = std::trunc(value);
            if (!(value >= 1 && value <= PeakSeries::secondsPerDay)) {
                error(tr("Parsing of %1 %2 stopped due to non allowed value in duration. "
                         "Duration must be a number of seconds between 1 and 86400.")
                          .arg(tag, name));
                continue;
            }
            duration = qint64(value);
            // Without a rising second sample there is no interval to count windows in.
            const qint64 interval = series.samplingInterval();
            // The duration must be a whole number of sampling intervals: with a sample every 300
            // seconds, 3600 gives a window of 12 samples, while 1000 is rejected.
            if (interval <= 0 || duration % interval != 0) {
                error(tr("Parsing of %1 %2 stopped due to non allowed value in duration. The "
                         "duration specified is not possible to compute.")
                          .arg(tag, name));
                continue;
            }
            window = int(duration / interval);
        }

        QList<PeakEntry> found;
        if (tag == QLatin1String("busyhours")) {
            found = series.busyHours(name, window);
        } else if (tag == QLatin1String("evenhours")) {
            found = series.evenHours(name, duration, window);
        } else if (tag == QLatin1String("primetime")) {
            double offset = 0;
            // An empty offset attribute is rejected even when its formula evaluates without error.
            if (!formula("offset", &offset)
                || attribute(tpl, child, "offset").isEmpty()) {
                error(tr("Parsing of primetime %1 stopped due to bad formula in offset.")
                          .arg(name));
                continue;
            }
            offset = std::trunc(offset);
            // The prime-time span must fit inside one day: with a duration of 3600, the offset may
            // run from 0 to 82800. The test is negated so that a not-a-number offset also fails.
            if (!(offset >= 0 && offset <= PeakSeries::secondsPerDay - duration)) {
                error(tr("Parsing of primetime %1 stopped due to non allowed value in offset. "
                         "Offset must be a number of seconds between 0 and day - duration.")
                          .arg(name));
                continue;
            }
            found = series.primeTime(name, qint64(offset), duration);
        } else if (tag == QLatin1String("highusageinterval")) {
            double fraction = 0;
            if (!formula("volumefraction", &fraction)) {
                error(tr("Parsing of highusageinterval %1 stopped due to bad formula in "
                         "volumefraction.")
                          .arg(name));
                continue;
            }
            // Not-a-number (0/0) fails both bounds.
            if (!(fraction > 0 && fraction <= 1)) {
                error(tr("Parsing of highusageinterval %1 stopped due to non allowed value in "
                         "volumefraction. Volumefraction must be a number between 0 (not "
                         "included) and 1.")
                          .arg(name));
                continue;
            }
            found = series.highUsageInterval(name, fraction);
        } else {
            error(tr("Skipping unkown element %1 in <%2>.").arg(tag, element.tagName()));
            continue;
        }
        // Adds this child's entries to the running count that finish reports.
        entries += found.size();
        results += found;
    }

    // Flattens the results into one value list, three values per output row in column order: an
    // entry with timestamps t1 and t2 gives (t1, day, name) and (t2, day, name).
    QVector<QVariant> rows;
    for (const PeakEntry &entry : qAsConst(results)) {
        for (qint64 timestamp : entry.timestamps)
            rows << timestamp << entry.day << entry.name;
    }
    // Inserts the flat list into the output table as rows of 3 columns.
    analysis.insertRows(id, 3, rows, analysis.location);
    analysis.finish(entries);
}

} // namespace CVReportView
