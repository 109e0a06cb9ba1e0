#ifndef CV_TESTSUPPORT_STATSMODEL_H
#define CV_TESTSUPPORT_STATSMODEL_H

// The statistics model of cvdb-testserver, for tests that must know what the server answers:
// the same header-only code the server runs (testserver/model/), so expected values never
// drift from the served ones. testserver/README.md ("Statistics model") describes it.
//
//     TestModel::Model model(7);                    // cvdb-testserver --seed=7
//     const TestModel::Query query = TestModel::makeQuery("/Sales?Group/", TestModel::GroupType,
//                                                         "2024-03-01", "2024-03-01");
//     TestModel::ListAnswer answer(model, query, false);    // the list request 0x19a02
//     QVERIFY2(answer.ok(), answer.error().constData());    // else the server's error text
//     const QVector<TestModel::ListNode> nodes = TestModel::drain(answer);
//
// Each request kind has its answer: ListAnswer (plain and limited lists, star lists, totals
// graphs), MergedAnswer, RecursiveAnswer, itemAnswer, DurationAnswer, GraphAnswer,
// subscriberCountAnswer, SubscriberListAnswer, SubscriberGraphAnswer, subItemCountAnswer and
// SubItemListAnswer; valueTypes() and fields() give the field definitions.

#include "../../testserver/model/statsanswers.h"

namespace TestModel {

// The fields every request but the merged list opens with: period, path and split type. The
// period is one day, 2024-03-01, unless given; an end left out is the start's.
inline Query makeQuery(const QByteArray &path, quint16 splitType,
                       const QByteArray &start = "2024-03-01",
                       const QByteArray &end = QByteArray())
{
    Query query;
    query.start = start;
    query.end = end.isNull() ? start : end;
    query.path = path;
    query.splitType = splitType;
    return query;
}

} // namespace TestModel

#endif
