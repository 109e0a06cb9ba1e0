// The forecast element: an exponential trend and harmonic models fitted to two columns of a
// run table, written back as an output table and an optional measurements table.
#include "page.h"

#include "databaseaccess.h"
#include "forecastmodel.h"
#include "formula.h"
#include "page_analysis_p.h"
#include "page_p.h"

#include <QSqlRecord>
#include <QStringList>

#include <cmath>
#include <limits>

namespace CVReportView {

using namespace PagePrivate;

namespace {

const int maxPeriod = std::numeric_limits<int>::max();

// What the children of a forecast element ask for.
struct ForecastRequest
{
    // The exponential model first, then the accepted models in the order of their columns.
    QList<ForecastModel> models;
    QString measurementsTable;
    bool rSquared = false;
    bool adjustedRSquared = false;
};

} // namespace

void Page::parseForecast(const QDomElement &element, const QPersistentModelIndex &task)
{
    Template *const tpl = pageTemplate;
    CV::DatabaseAccess *const database = tpl->database;
    AnalysisElement analysis(this, tpl, element, task);
    auto error = [&analysis](const QString &text) { analysis.error(text); };

    const QString id = attribute(tpl, element, "id");
    analysis.start(id);
    const QString indepField = attribute(tpl, element, "indepfield");
    const QString targetField = attribute(tpl, element, "targetfield");
    const QString trainingTable = attribute(tpl, element, "trainingtable");
    const QString predictionLength = attribute(tpl, element, "predictionlength");

    if (!CV::DatabaseAccess::isValidIdentifier(id)) {
        error(tr("Unable to parse forecasting. Id attribute (name of the output table) is "
                 "malformed.\n\tAllowed characters are a-zA-Z_ at the beginning and a-zA-Z_0-9 "
                 "for the rest of the id."));
        return;
    }
    tpl->sendMessage(tr("Start parsing Forecast..."), Log::Verbose, QSourceLocation());

    analysis.selectRows(
        QStringLiteral("SELECT %1, %2 FROM %3").arg(indepField, targetField, trainingTable));
    QVector<double> x;
    QVector<double> y;
    while (database->next()) {
        const QSqlRecord record = database->record();
        x << record.value(0).toDouble();
        y << record.value(1).toDouble();
    }
    if (x.isEmpty()) {
        error(tr("Unable to compute forecasting. Posible Reasons: \n\t- table %1 does not exist"
                 "\n\t- column %2 does not exist\n\t- column %3 does not exist\n\t- table is "
                 "empty")
                  .arg(trainingTable, indepField, targetField));
        return;
    }

    analysis.log(tr("Computing forecasting of the exponential model"), Log::Verbose);
    ForecastData data(x, y);
    if (data.status() == ForecastData::TargetWithoutLogarithm) {
        error(tr("Unable to compute forecasting. Column %1 of table %2 holds targets without a "
                 "logarithm: negative values, or missing values (-1) without a measured value "
                 "among the rows around them.")
                  .arg(targetField, trainingTable));
        return;
    }
    if (data.status() != ForecastData::Fitted) {
        error(tr("Unable to compute forecasting. The values of column %1 in table %2 are all "
                 "equal: no trend can be fitted.")
                  .arg(indepField, trainingTable));
        return;
    }

    if (element.hasAttribute(QStringLiteral("predictionlength"))) {
        Formula formula(predictionLength);
        const double length = std::trunc(formula.evaluate());
        if (formula.hasError()) {
            error(tr("Parsing stopped due to bad formula in predict"));
            return;
        }
        if (!(length > 0)) {
            error(tr("Parsing stopped due non positive value entered in predict"));
            return;
        }
        switch (data.layOutPredictions(length)) {
        case ForecastData::PredictionsLaidOut:
            break;
        case ForecastData::NoPredictionStep:
            error(tr("Parsing stopped due to no step between the training values in predict."
                     "\n\tPredictions need at least two training rows whose independent values "
                     "rise by 1 or more a row."));
            return;
        case ForecastData::TooManyPredictionPoints:
            error(tr("Parsing stopped due to too many prediction points in predict.\n\tAt most "
                     "%1 points are computed.")
                      .arg(ForecastData::maxPredictionPoints));
            return;
        }
    }

    ForecastRequest request;
    request.models << ForecastModel{ QStringLiteral("exponential"), 1, {} };
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString tag = child.tagName().toLower();
        if (tag == QLatin1String("model")) {
            const QString header = attribute(tpl, child, "header");
            const QStringList periods = attribute(tpl, child, "periods")
                                            .split(QLatin1Char(','), Qt::SkipEmptyParts);
            if (!CV::DatabaseAccess::isValidIdentifier(header)) {
                error(tr("Forecasting of model %1 will not be computed. Header attribute (name "
                         "of the column of the model) is malformed.\n\tAllowed characters are "
                         "a-zA-Z_ at the beginning and a-zA-Z_0-9 for the rest of the header.")
                          .arg(header));
                continue;
            }
            // Column names are compared without regard to case, as the database does.
            const QString lowerHeader = header.toLower();
            if (lowerHeader == QLatin1String("exponential")
                || lowerHeader == QLatin1String("dataset")
                || lowerHeader == indepField.toLower()) {
                error(tr("Forecasting of harmonic model '%1' will not be computed. Header "
                         "attribute (name of the column of the model) is not allowed.")
                          .arg(header));
                continue;
            }
            bool replaced = false;
            for (int i = request.models.size() - 1; i > 0; --i) {
                if (request.models.at(i).name.toLower() == lowerHeader) {
                    request.models.removeAt(i);
                    replaced = true;
                }
            }
            if (replaced) {
                error(tr("Model %1 has been replaced with periods: %2")
                          .arg(header, child.attribute(QStringLiteral("periods"))));
            }
            QList<int> accepted;
            bool usable = true;
            for (const QString &item : periods) {
                Formula formula(item);
                const double period = std::trunc(formula.evaluate());
                if (formula.hasError()) {
                    error(tr("Forecasting of model %1 will not be computed. Bad formula in "
                             "periods.")
                              .arg(header));
                    usable = false;
                    break;
                }
                // A period of 0 would divide by zero.
                if (!(period >= 1 && period <= maxPeriod)) {
                    error(tr("Forecasting of model %1 will not be computed. Period %2 is out of "
                             "range.\n\tPeriods must be whole numbers of units from 1 to %3.")
                              .arg(header, item.trimmed(), QString::number(maxPeriod)));
                    usable = false;
                    break;
                }
                if (accepted.contains(int(period))) {
                    error(tr("Period %1 for model %2 is duplicated. It will only be considered "
                             "once.")
                              .arg(item.trimmed(), header));
                    continue;
                }
                accepted << int(period);
            }
            if (usable)
                request.models << ForecastModel::withPeriods(header, accepted);
        } else if (tag == QLatin1String("measurements")) {
            if (!request.measurementsTable.isEmpty()) {
                error(tr("Stop parsing forecast %1 due to duplicate measurement tag.").arg(id));
                return;
            }
            request.measurementsTable = attribute(tpl, child, "id");
            const QString &table = request.measurementsTable;
            if (!CV::DatabaseAccess::isValidIdentifier(table)) {
                error(tr("Table %1 will not be created. Measurements id attribute (name of the "
                         "measurements table) is malformed.\n\tAllowed characters are a-zA-Z_ "
                         "at the beginning and a-zA-Z_0-9 for the rest of the id.")
                          .arg(table));
                continue;
            }
            if (table.toLower() == id.toLower()) {
                error(tr("Table %1 with the measurements will not be created. Measurements id "
                         "attribute cannot be the same as Forecast id attribute.")
                          .arg(table));
                continue;
            }
            database->setErrorPrefix(analysis.errorPrefix);
            database->executeQuery(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table),
                                   QSourceLocation());
            database->executeQuery(
                QStringLiteral("CREATE TABLE %1 (model TEXT, measure TEXT, value REAL)")
                    .arg(table),
                QSourceLocation());
            for (QDomElement measure = child.firstChildElement(); !measure.isNull();
                 measure = measure.nextSiblingElement()) {
                const QString measureTag = measure.tagName().toLower();
                if (measureTag == QLatin1String("growthrate")) {
                    const QString periodText = attribute(tpl, measure, "period");
                    Formula formula(periodText);
                    const double period = formula.evaluate();
                    if (formula.hasError()) {
                        error(tr("Parsing of growth %1 stopped due to bad formula in period.")
                                  .arg(periodText));
                        continue;
                    }
                    analysis.insertRows(
                        table, 3,
                        { QStringLiteral("exponential"), QStringLiteral("growth ") + periodText,
                          AnalysisTable::number(data.growthRate(period)) },
                        QSourceLocation());
                } else if (measureTag == QLatin1String("rsquared")) {
                    request.rSquared = true;
                } else if (measureTag == QLatin1String("adjustedrsquared")) {
                    request.adjustedRSquared = true;
                }
            }
        } else {
            error(tr("Skipping unkown element %1 in <%2>.")
                      .arg(child.tagName(), element.tagName()));
        }
    }

    // One row of values per training row, then per prediction point.
    const int fittedRows = data.rows();
    const int rows = fittedRows + data.predictionPoints().size();
    const int columns = 2 + request.models.size();
    QVector<QVariant> values(rows * columns);
    for (int i = 0; i < rows; ++i) {
        const bool fitted = i < fittedRows;
        values[i * columns] = AnalysisTable::number(
            fitted ? data.independent().at(i) : data.predictionPoints().at(i - fittedRows));
        values[i * columns + 1] =
            fitted ? QStringLiteral("fitted") : QStringLiteral("predicted");
    }
    QString create = QStringLiteral("CREATE TABLE %1 (%2 REAL, dataset TEXT").arg(id, indepField);
    for (int m = 0; m < request.models.size(); ++m) {
        const ForecastModel &model = request.models.at(m);
        create += QStringLiteral(", %1 REAL").arg(model.name);
        if (model.harmonicTerms() > 0) {
            analysis.log(tr("Computing forecasting of the %1 model").arg(model.name),
                         Log::Verbose);
        }
        const ForecastData::Values modelValues = data.values(model);
        if (!modelValues.solved) {
            error(tr("Forecasting of model %1 has no values. Its periods give no independent "
                     "harmonic terms on the training rows.")
                      .arg(model.name));
        }
        for (int i = 0; i < rows; ++i) {
            values[i * columns + 2 + m] = AnalysisTable::number(
                i < fittedRows ? modelValues.fitted.at(i)
                               : modelValues.predicted.at(i - fittedRows));
        }
        const QString &table = request.measurementsTable;
        if (request.rSquared) {
            analysis.insertRows(table, 3,
                                { model.name, QStringLiteral("r-squared"),
                                  AnalysisTable::number(data.rSquared(modelValues)) },
                                QSourceLocation());
        }
        if (request.adjustedRSquared) {
            analysis.insertRows(
                table, 3,
                { model.name, QStringLiteral("adjusted-r-squared"),
                  AnalysisTable::number(data.adjustedRSquared(modelValues, model)) },
                QSourceLocation());
        }
    }
    create += QLatin1Char(')');

    analysis.runQueries(QStringLiteral("DROP TABLE IF EXISTS %1").arg(id));
    analysis.runQueries(create);
    analysis.insertRows(id, columns, values, analysis.location);

    tpl->sendMessage(tr("Done parsing Forecast."), Log::Verbose, QSourceLocation());
    analysis.finish(rows);
}

} // namespace CVReportView
