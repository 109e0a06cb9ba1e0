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

// A list node as a test states it: an object with children, of the type, with the values of
// the field bits of valueMask and then of the value-type bits of extraMask.
inline ListNode makeListNode(const QByteArray &name, quint16 type, quint32 valueMask,
                             quint32 extraMask, const QVector<quint64> &values)
{
    ListNode node;
    node.name = name;
    node.splitType = type;
    node.valueMask = valueMask;
    node.extraMask = extraMask;
    node.values = values;
    node.flags = HasChildren;
    return node;
}

// A graph record as a test states it (GraphRecord tells the layout of its values).
inline GraphRecord makeGraphRecord(quint32 time, quint32 fieldMask, const QVector<qint64> &ints,
                                   const QVector<double> &reals, quint32 vtypeMask,
                                   const QVector<double> &vtypes)
{
    GraphRecord record;
    record.timestamp = time;
    record.fieldMask = fieldMask;
    record.ints = ints;
    record.reals = reals;
    record.vtypeMask = vtypeMask;
    record.vtypes = vtypes;
    return record;
}

} // namespace TestModel

#endif
