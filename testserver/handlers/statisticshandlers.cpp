#include "handlers/handlers.h"

#include "protocol/commandtable.h"
#include "protocol/datareplywriter.h"
#include "protocol/dialect.h"
#include "protocol/replystream.h"
#include "protocol/request.h"
#include "protocol/statisticscodec.h"
#include "server/connection.h"
#include "server/scenario.h"
#include "server/testserver.h"
#include "wire/messagecodes.h"

#include <memory>

namespace CVTestServer {

using namespace TestModel;

namespace {

// Records per turn of a stream, so a turn adds a few data replies at most.
const int recordsPerTurn = 256;

const StatisticsCodec &codecOf(const Request &request)
{
    return request.dialect().statisticsCodec();
}

int replyLimit(const Request &request)
{
    const int limit = request.server().config().scenario.replyBytes;
    return limit > 0 ? limit : DataReplyWriter::MaxBody;
}

// Reads the request by the version's layout; a request that does not fit is answered here.
bool decode(Request &request, Query *query)
{
    QByteArray problem;
    if (codecOf(request).decode(request.code(), request.args(), query, &problem))
        return true;
    request.malformed(problem);
    return false;
}

// The fail-path scenario: a request naming one of its objects is answered with an error here.
bool failedByScenario(Request &request, const Query &query)
{
    const QVector<QByteArray> paths = query.paths.isEmpty() ? QVector<QByteArray> { query.path }
                                                            : query.paths;
    const Tree &tree = request.server().model().tree();
    for (const QByteArray &path : paths) {
        if (request.server().failsByScenario(tree.find(path))) {
            request.error("Simulated failure for \"" + path + '"');
            return true;
        }
    }
    return false;
}

// Checks an answer's result; false when the request is answered (an error) already.
template<typename Answer>
bool usable(Request &request, const Answer &answer, const Query &query)
{
    if (!answer.ok()) {
        request.error(answer.error());
        return false;
    }
    return !failedByScenario(request, query);
}

// Sends every node of an answer, each encoded by one of the codec's encoders, after an
// optional opening.
template<typename Answer>
class AnswerStream : public ReplyStream
{
public:
    using Encoder = QByteArray (StatisticsCodec::*)(const typename Answer::Node &) const;

    AnswerStream(Answer answer, const StatisticsCodec &codec, Encoder encode,
                 const QByteArray &lead = QByteArray())
        : m_answer(std::move(answer)), m_codec(codec), m_encode(encode), m_lead(lead)
    {
    }

    bool produce(DataReplyWriter &out) override
    {
        if (!m_lead.isEmpty()) {
            out.lead(m_lead);
            m_lead.clear();
        }
        typename Answer::Node node;
        for (int n = 0; n < recordsPerTurn; ++n) {
            if (!m_answer.next(&node))
                return finishAnswer(out);
            out.add((m_codec.*m_encode)(node));
        }
        return false;
    }

protected:
    // Called once after the last node; true when nothing more follows.
    virtual bool finishAnswer(DataReplyWriter &)
    {
        return true;
    }

    Answer m_answer;
    const StatisticsCodec &m_codec;

private:
    Encoder m_encode;
    QByteArray m_lead;
};

// Graph records, then the usage bitmap, which may begin in the last record's reply.
class GraphStream : public AnswerStream<GraphAnswer>
{
public:
    using AnswerStream::AnswerStream;

protected:
    bool finishAnswer(DataReplyWriter &out) override
    {
        out.addSplittable(m_codec.usageBitmap(m_answer.usageBitmap()));
        return true;
    }
};

// What opens the first data reply of an answer: a header, or nothing.
QByteArray leadOf(const StatisticsCodec &codec, const ListAnswer &answer)
{
    return codec.listHeader(answer.header());
}

QByteArray leadOf(const StatisticsCodec &codec, const MergedAnswer &answer)
{
    return codec.listHeader(answer.header());
}

QByteArray leadOf(const StatisticsCodec &codec, const DurationAnswer &answer)
{
    return codec.durationHeader(answer.header());
}

QByteArray leadOf(const StatisticsCodec &codec, const GraphAnswer &answer)
{
    return codec.graphHeader(answer.total(), answer.headerA(), answer.headerB(),
                             answer.usageCount());
}

QByteArray leadOf(const StatisticsCodec &codec, const SubscriberGraphAnswer &answer)
{
    return codec.subscriberGraphHeader(answer.total());
}

template<typename Answer>
QByteArray leadOf(const StatisticsCodec &, const Answer &)
{
    return QByteArray();
}

// Reads the request, checks the answer and streams it: the handler of every request whose
// answer is a sequence of records. The arguments go to the answer's constructor.
template<typename Answer, typename Stream = AnswerStream<Answer>, typename... Arguments>
void answerWith(Request &request, typename AnswerStream<Answer>::Encoder encode,
                Arguments... arguments)
{
    Query query;
    if (!decode(request, &query))
        return;
    Answer answer(request.server().model(), query, arguments...);
    if (!usable(request, answer, query))
        return;
    const QByteArray lead = leadOf(codecOf(request), answer);
    request.stream(std::make_unique<Stream>(std::move(answer), codecOf(request), encode, lead),
                   replyLimit(request));
}

// Field definitions always fit one data reply: clients apply only one of several (15.x and 13.x
// the first, 14.x the last).
void valueTypes(Request &request)
{
    Query query;
    if (!decode(request, &query))
        return;
    QByteArray body;
    for (const ValueType &type : TestModel::valueTypes())
        body += codecOf(request).valueTypeRecord(type);
    request.data(body);
    request.ok();
}

void fieldList(Request &request, Family family)
{
    Query query;
    if (!decode(request, &query))
        return;
    const FieldList &list = fields(family);
    const StatisticsCodec &codec = codecOf(request);
    QByteArray body = codec.fieldListHead(list.totals.size(), list.graphs.size());
    for (const Field &field : list.totals + list.graphs)
        body += codec.fieldRecord(field);
    request.data(body);
    request.ok();
}

void statisticsFields(Request &request)
{
    fieldList(request, StatisticsFamily);
}

void channelFields(Request &request)
{
    fieldList(request, ChannelFamily);
}

void natFields(Request &request)
{
    fieldList(request, NatFamily);
}

void plainList(Request &request)
{
    answerWith<ListAnswer>(request, &StatisticsCodec::listNode, false);
}

void limitedList(Request &request)
{
    answerWith<ListAnswer>(request, &StatisticsCodec::rankedListNode, true);
}

void mergedList(Request &request)
{
    answerWith<MergedAnswer>(request, &StatisticsCodec::listNode);
}

void recursiveList(Request &request)
{
    answerWith<RecursiveAnswer>(request, &StatisticsCodec::recursiveNode);
}

void durationList(Request &request)
{
    answerWith<DurationAnswer>(request, &StatisticsCodec::durationNode);
}

void subscriberCountList(Request &request)
{
    answerWith<SubscriberListAnswer>(request, &StatisticsCodec::subscriberNode);
}

void subItemCountList(Request &request)
{
    answerWith<SubItemListAnswer>(request, &StatisticsCodec::subItemNode);
}

// The graph-overrun scenario: a header that announces 0xFFFFFFFF records and no bitmap, then
// the series' records run on far past the values asked for.
class GraphOverrunStream : public ReplyStream
{
public:
    GraphOverrunStream(GraphAnswer answer, const StatisticsCodec &codec)
        : m_answer(std::move(answer)), m_codec(codec)
    {
    }

    bool produce(DataReplyWriter &out) override
    {
        if (m_next == 0)
            out.lead(m_codec.graphHeader(0xFFFFFFFFu, m_answer.headerA(), m_answer.headerB(), 0));
        for (int n = 0; n < recordsPerTurn; ++n) {
            if (m_next >= Scenario::overrunRecords)
                return true;
            const Target &target = m_answer.target();
            out.add(m_codec.graphRecord(m_answer.model().graphRecord(
                    target.object, target.family, m_answer.series(), m_next++,
                    quint8(m_answer.headerB()))));
        }
        return false;
    }

private:
    GraphAnswer m_answer;
    const StatisticsCodec &m_codec;
    int m_next = 0;
};

void graph(Request &request)
{
    if (request.server().config().scenario.graphOverrun()
        && request.connection().takeCorruption()) {
        Query query;
        if (!decode(request, &query))
            return;
        GraphAnswer answer(request.server().model(), query);
        if (!usable(request, answer, query))
            return;
        request.stream(std::make_unique<GraphOverrunStream>(std::move(answer), codecOf(request)),
                       replyLimit(request));
        return;
    }
    answerWith<GraphAnswer, GraphStream>(request, &StatisticsCodec::graphRecord);
}

void subscriberCountGraph(Request &request)
{
    answerWith<SubscriberGraphAnswer>(request, &StatisticsCodec::subscriberPoint);
}

// The answers of one record: one data reply, then ok.
template<typename Result, typename Encoder>
void single(Request &request,
            bool (*compute)(const Model &, const Query &, Result *, QByteArray *),
            Encoder encode)
{
    Query query;
    if (!decode(request, &query))
        return;
    Result result;
    QByteArray error;
    if (!compute(request.server().model(), query, &result, &error)) {
        request.error(error);
        return;
    }
    if (failedByScenario(request, query))
        return;
    request.data((codecOf(request).*encode)(result));
    request.ok();
}

void item(Request &request)
{
    single(request, itemAnswer, &StatisticsCodec::listNode);
}

void subscriberCount(Request &request)
{
    single(request, subscriberCountAnswer, &StatisticsCodec::subscriberCount);
}

void subItemCount(Request &request)
{
    single(request, subItemCountAnswer, &StatisticsCodec::subItemCounts);
}

struct Registration
{
    quint32 code;
    CommandHandler handler;
};

const Registration registrations[] = {
    { Code::StatValueTypes, valueTypes },
    { Code::StatFields, statisticsFields },
    { Code::StatChannelFields, channelFields },
    { Code::StatNatFields, natFields },
    { Code::StatList, plainList },
    { Code::StatListMax, limitedList },
    { Code::StatMergedList, mergedList },
    { Code::StatRecursiveList, recursiveList },
    { Code::StatItem, item },
    { Code::StatDurationList, durationList },
    { Code::StatGraph, graph },
    { Code::StatSubscriberCount, subscriberCount },
    { Code::StatSubscriberCountList, subscriberCountList },
    { Code::StatSubscriberCountGraph, subscriberCountGraph },
    { Code::StatSubItemCount, subItemCount },
    { Code::StatSubItemCountList, subItemCountList },
};

} // namespace

void addStatisticsCommands(CommandTable &table, const StatisticsCodec &codec)
{
    const QVector<quint32> answered = codec.requestCodes();
    for (const Registration &registration : registrations) {
        if (answered.contains(registration.code))
            table.add(codec.requestCode(registration.code), registration.handler,
                      NeedsStatisticsTransaction);
    }
}

} // namespace CVTestServer
