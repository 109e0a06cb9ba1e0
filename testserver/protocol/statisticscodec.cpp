/*
 * Decodes statistics requests into a TestModel::Query and encodes statistics reply records as byte
 * arrays in the 15.x layout. Version subclasses override its virtual hooks. decode maps the
 * received code to its 15.x request through requestOf, then walks the field list from
 * requestLayout in wire order. It hands each field to readField, which passes it to the string,
 * count, threshold, path-list or integer readers; the first failure stops decoding with a text
 * naming the field. Each encoder builds one record with a WireWriter and returns its bytes through
 * finished, and version differences go through hasLevelWords, putValue, putHeaderValue and
 * subItemBits.
 */
#include "protocol/statisticscodec.h"

#include "wire/messagecodes.h"
#include "wire/wirereader.h"
#include "wire/wirewriter.h"

#include <cstring>

namespace CVTestServer {

using namespace TestModel;

namespace {

using F = RequestField;

// The three strings most requests open with.
const QVector<RequestField> periodAndPath = { F::PeriodStart, F::PeriodEnd, F::Path };

// Puts the period and path first, so every layout built with it starts with those three strings in
// that order; StatMergedList spells its own layout because it carries a path list and no single
// path.
QVector<RequestField> withPeriodAndPath(const QVector<RequestField> &rest)
{
    return periodAndPath + rest;
}

// Wording for problem texts: 1 gives "1 byte left", while 0 and 5 give "0 bytes left" and "5 bytes
// left".
QByteArray bytesLeft(int n)
{
    return QByteArray::number(n) + (n == 1 ? " byte left" : " bytes left");
}

// Copies the 32 bits into a float with memcpy rather than converting the integer's value, so a
// word read as u32 becomes the float the client packed.
float bitsFloat(quint32 bits)
{
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Every encoder ends here; the assertion catches a writer that is no longer ok in a debug build,
// and a release build returns its data anyway.
QByteArray finished(const WireWriter &out)
{
    Q_ASSERT(out.ok());
    return out.data();
}

// The counts of the set mask bits below bits, of the counts the model gives for bits 0 to 28.
QVector<quint32> sentCounts(const SubItemCounts &counts, int bits)
{
    // counts.counts holds one entry per set mask bit in bit order, so index advances on every set
    // bit but only bits below the limit are sent. Example: mask 0b1011, counts [a, b, c], bits 2:
    // bits 0 and 1 send a and b, and bit 3 uses up c without sending it, giving [a, b]. The loop
    // also stops when the counts run out.
    QVector<quint32> sent;
    int index = 0;
    for (int bit = 0; bit < 29 && index < counts.counts.size(); ++bit) {
        if (!(counts.mask & (1u << bit)))
            continue;
        if (bit < bits)
            sent.append(counts.counts.at(index));
        ++index;
    }
    return sent;
}

} // namespace

StatisticsCodec::~StatisticsCodec() = default;

// The answered requests, named by their 15.x codes; subclasses start from this list and remove
// what their version lacks.
QVector<quint32> StatisticsCodec::requestCodes() const
{
    return { Code::StatList, Code::StatGraph, Code::StatItem, Code::StatListMax,
             Code::StatFields, Code::StatValueTypes, Code::StatSubItemCount,
             Code::StatDurationList, Code::StatChannelFields, Code::StatSubscriberCount,
             Code::StatSubscriberCountList, Code::StatSubscriberCountGraph,
             Code::StatRecursiveList, Code::StatSubItemCountList, Code::StatNatFields,
             Code::StatMergedList };
}

// Requests whose layout is known, so decode can check them, although no reply is built for them.
QVector<quint32> StatisticsCodec::unansweredRequestCodes() const
{
    return { Code::StatCmd01, Code::StatCmd04, Code::StatCmd0a, Code::StatCmd0b,
             Code::StatCmd11, Code::StatPlainRecursiveList, Code::StatCmd14, Code::StatCmd15,
             Code::StatCmd17, Code::StatCmd18, Code::StatCmd19, Code::StatCmd1a,
             Code::StatCmd1e };
}

// Identity in 15.x: each request is sent with its own code. A subclass that renames a request
// changes it here, and requestOf follows.
quint32 StatisticsCodec::requestCode(quint32 request) const
{
    return request;
}

quint32 StatisticsCodec::requestOf(quint32 code) const
{
    // Searches the answered requests, then the unanswered ones, and maps each through the virtual
    // requestCode, so a version's renamed code leads back to the 15.x request. A code found in
    // neither list gives 0.
    for (quint32 request : requestCodes() + unansweredRequestCodes()) {
        if (requestCode(request) == code)
            return request;
    }
    return 0;
}

bool StatisticsCodec::hasNatStatistics() const
{
    return true;
}

bool StatisticsCodec::hasLevelWords() const
{
    return true;
}

// Counts go out for mask bits 0 to 28; sentCounts never looks above bit 28 in any case.
int StatisticsCodec::subItemBits() const
{
    return 29;
}

// Fields after the command header, in wire order. A request not listed gets an empty layout, so
// decode then accepts only an empty payload.
QVector<RequestField> StatisticsCodec::requestLayout(quint32 request) const
{
    switch (request) {
    case Code::StatList:
        return withPeriodAndPath({ F::SplitType, F::Reserved32, F::ThresholdBlock });
    case Code::StatGraph:
        return withPeriodAndPath({ F::SplitType, F::NumValues, F::GraphMode, F::Reserved32,
                                   F::Usage, F::Reserved8 });
    case Code::StatItem:
        return withPeriodAndPath({ F::SplitType, F::Reserved32 });
    case Code::StatListMax:
        return withPeriodAndPath({ F::SplitType, F::MaxResult, F::SortOrder, F::Reserved32,
                                   F::ThresholdBlock });
    case Code::StatDurationList:
        return withPeriodAndPath({ F::SplitType, F::ThresholdBlock });
    case Code::StatSubItemCount:
    case Code::StatSubscriberCount:
    case Code::StatSubscriberCountList:
    case Code::StatSubItemCountList:
        return withPeriodAndPath({ F::SplitType });
    case Code::StatSubscriberCountGraph:
        return withPeriodAndPath({ F::SplitType, F::NumValues });
    case Code::StatRecursiveList:
    case Code::StatPlainRecursiveList:
        return withPeriodAndPath({ F::SplitType, F::Depth, F::Reserved32 });
    case Code::StatCmd04:
    case Code::StatCmd0a:
    case Code::StatCmd11:
    case Code::StatCmd17:
        return withPeriodAndPath({ F::SplitType });
    case Code::StatCmd14:
    case Code::StatCmd15:
    case Code::StatCmd18:
    case Code::StatCmd1a:
        return withPeriodAndPath({ F::SplitType, F::Byte });
    case Code::StatCmd19:
        return withPeriodAndPath({ F::SplitType, F::Word });
    case Code::StatCmd1e:
        return withPeriodAndPath({ F::SplitType, F::Text });
    case Code::StatMergedList:
        // The operand and the data flag sit between the period and the list of paths.
        return { F::PeriodStart, F::PeriodEnd, F::Operand, F::DataFlag, F::PathList };
    default:
        return {};
    }
}

// Static, so problem texts read the same in every version; the return after the switch covers a
// value outside the enumerators.
QByteArray StatisticsCodec::fieldName(RequestField field)
{
    switch (field) {
    case F::PeriodStart:
        return "the start of the period";
    case F::PeriodEnd:
        return "the end of the period";
    case F::Path:
        return "the path";
    case F::SplitType:
        return "the split type";
    case F::MaxResult:
        return "the maximum result count";
    case F::SortOrder:
        return "the sort order";
    case F::Reserved32:
        return "the reserved u32";
    case F::ThresholdBlock:
        return "the threshold block";
    case F::NumValues:
        return "the number of values";
    case F::GraphMode:
        return "the graph mode";
    case F::Usage:
        return "the usage flag";
    case F::Reserved8:
        return "the reserved u8";
    case F::Depth:
        return "the depth";
    case F::Operand:
        return "the operand";
    case F::DataFlag:
        return "the data flag";
    case F::PathList:
        return "the path list";
    case F::Byte:
        return "the u8";
    case F::Word:
        return "the u32";
    case F::Text:
        return "the text";
    }
    return "a field";
}

bool StatisticsCodec::decode(quint32 code, WireReader &in, Query *query,
                             QByteArray *problem) const
{
    // Starts as the header, so bytes left over with an empty layout are blamed on the header.
    QByteArray last = "the header";
    // Set before any field is read, so it holds even when decoding fails part-way.
    query->natStatistics = hasNatStatistics();
    // The code is turned into its 15.x request before the layout is looked up; an unknown code
    // becomes 0.
    for (RequestField field : requestLayout(requestOf(code))) {
        if (!readField(field, in, query, problem))
            return false;
        last = fieldName(field);
    }
    // Every byte must belong to a field, so a payload longer than the layout fails. Example: three
    // spare bytes after the split type give "3 bytes left over after the split type".
    if (!in.atEnd()) {
        *problem = QByteArray::number(in.remaining()) + (in.remaining() == 1 ? " byte" : " bytes")
                + " left over after " + last;
        return false;
    }
    return true;
}

bool StatisticsCodec::readField(RequestField field, WireReader &in, Query *query,
                                QByteArray *problem) const
{
    // Strings, the threshold block and the path list have their own readers and return here; every
    // other field is an integer of the width readInteger picks.
    switch (field) {
    case F::PeriodStart:
        return readString(in, fieldName(field), &query->start, problem);
    case F::PeriodEnd:
        return readString(in, fieldName(field), &query->end, problem);
    case F::Path:
        return readString(in, fieldName(field), &query->path, problem);
    case F::ThresholdBlock:
        return readThresholds(in, &query->thresholds, problem);
    case F::PathList:
        return readPathList(in, &query->paths, problem);
    case F::Text:
        return readString(in, fieldName(field), &query->text, problem);
    default:
        break;
    }
    quint32 value = 0;
    if (!readInteger(in, field, &value, problem))
        return false;
    // Each integer is narrowed to its Query member. Reserved32 and Reserved8 fall to the default
    // branch, so they are consumed but not stored.
    switch (field) {
    case F::SplitType:
        query->splitType = quint16(value);
        break;
    case F::MaxResult:
        query->maxResult = value;
        break;
    case F::SortOrder:
        query->sortOrder = value;
        break;
    case F::NumValues:
        query->numValues = value;
        break;
    case F::GraphMode:
        query->graphMode = quint8(value);
        break;
    case F::Usage:
        query->usage = quint8(value);
        break;
    case F::Depth:
        query->depth = quint8(value);
        break;
    case F::Operand:
        query->operand = quint8(value);
        break;
    case F::DataFlag:
        query->withData = quint8(value);
        break;
    case F::Byte:
        query->byte = quint8(value);
        break;
    case F::Word:
        query->word = value;
        break;
    default:
        break;
    }
    return true;
}

bool StatisticsCodec::readInteger(WireReader &in, RequestField field, quint32 *value,
                                  QByteArray *problem) const
{
    // Taken before the read, so a short read reports what was there. Example: one byte left for
    // the u16 split type gives "the split type is missing (1 byte left)".
    const int before = in.remaining();
    switch (field) {
    case F::SplitType:
        *value = in.u16();
        break;
    case F::GraphMode:
    case F::Usage:
    case F::Reserved8:
    case F::Depth:
    case F::Operand:
    case F::DataFlag:
    case F::Byte:
        *value = in.u8();
        break;
    // Every field not listed above is four bytes, including the reserved u32, MaxResult,
    // SortOrder, NumValues, Word and the threshold mask.
    default:
        *value = in.u32();
        break;
    }
    if (!in.ok())
        *problem = fieldName(field) + " is missing (" + bytesLeft(before) + ')';
    return in.ok();
}

bool StatisticsCodec::readString(WireReader &in, const QByteArray &what, QByteArray *text,
                                 QByteArray *problem) const
{
    quint32 count = 0;
    // With itemBytes 1 the count is a byte length that includes the terminating NUL, and it may
    // not exceed what is left.
    if (!readCount(in, what, 1, &count, problem))
        return false;
    // A zero length stands for an empty string with no terminator.
    if (count == 0) {
        text->clear();
        return true;
    }
    const QByteArray raw = in.bytes(int(count));
    // readCount has checked that count bytes remain and count is at least 1 here, so the last byte
    // exists; the NUL is stripped from the stored text.
    if (raw.at(raw.size() - 1) != '\0') {
        *problem = what + " does not end with a NUL";
        return false;
    }
    *text = raw.left(raw.size() - 1);
    return true;
}

bool StatisticsCodec::readCount(WireReader &in, const QByteArray &what, int itemBytes,
                                quint32 *count, QByteArray *problem) const
{
    // Kept before the u32 is read, for the text about a missing count.
    const int before = in.remaining();
    *count = in.u32();
    if (!in.ok()) {
        *problem = what + " is missing (" + bytesLeft(before) + ')';
        return false;
    }
    // Divides instead of multiplying, so a huge count cannot overflow. Example: 10 bytes left with
    // itemBytes 4 allows at most 2 items.
    if (*count > quint32(in.remaining() / itemBytes)) {
        *problem = what + ": count " + QByteArray::number(*count) + " with "
                + bytesLeft(in.remaining());
        return false;
    }
    return true;
}

bool StatisticsCodec::readThresholds(WireReader &in, Thresholds *thresholds,
                                     QByteArray *problem) const
{
    // The mask goes through readInteger's default branch as a plain u32.
    if (!readInteger(in, F::ThresholdBlock, &thresholds->fieldMask, problem))
        return false;
    // The client sends no count: one pair per set bit of the mask.
    const int pairs = qPopulationCount(thresholds->fieldMask);
    // Checked before any limit is read. Example: mask 0x5 has two set bits and so needs 16 bytes.
    if (pairs * 8 > in.remaining()) {
        *problem = fieldName(F::ThresholdBlock) + ": mask 0x"
                + QByteArray::number(thresholds->fieldMask, 16) + " needs "
                + QByteArray::number(pairs * 8) + " bytes of limits, "
                + bytesLeft(in.remaining());
        return false;
    }
    // Cleared so the limits hold only this request's pairs; minimums and maximums stay the same
    // length, one entry per set mask bit, in order.
    thresholds->minimums.clear();
    thresholds->maximums.clear();
    for (int k = 0; k < pairs; ++k) {
        thresholds->minimums.append(bitsFloat(in.u32()));
        thresholds->maximums.append(bitsFloat(in.u32()));
    }
    // The block ends every request that has one, and the fetcher sends a limit pair for each
    // threshold of a source, also one on a field it does not know and so leaves out of the
    // mask. Whole pairs beyond the mask's are therefore read and not used.
    if (in.remaining() % 8 == 0)
        in.bytes(in.remaining());
    return true;
}

bool StatisticsCodec::readPathList(WireReader &in, QVector<QByteArray> *paths,
                                   QByteArray *problem) const
{
    // Every string takes at least its 4-byte count, so a larger count cannot be true.
    quint32 count = 0;
    if (!readCount(in, fieldName(F::PathList), 4, &count, problem))
        return false;
    // Cleared only after the count is accepted; if a later path fails, the paths read before it
    // stay in *paths.
    paths->clear();
    for (quint32 k = 0; k < count; ++k) {
        QByteArray path;
        // Numbered from 1 in problem texts, so the first path that fails is "path 1 of the path
        // list".
        if (!readString(in, "path " + QByteArray::number(k + 1) + " of the path list", &path,
                        problem))
            return false;
        paths->append(path);
    }
    return true;
}

// A u16 id, a u8 flags byte, then the name and unit strings.
QByteArray StatisticsCodec::valueTypeRecord(const ValueType &type) const
{
    return finished(WireWriter().u16(type.id).u8(type.flags).string(type.name)
                            .string(type.unit));
}

// Each of the two counts is cast to a single byte.
QByteArray StatisticsCodec::fieldListHead(int totals, int graphs) const
{
    return finished(WireWriter().u8(quint8(totals)).u8(quint8(graphs)));
}

QByteArray StatisticsCodec::fieldRecord(const Field &field) const
{
    return finished(WireWriter().u32(field.id).u8(field.kind).u8(field.flags)
                            .string(field.name));
}

QByteArray StatisticsCodec::listHeader(const ListHeader &header) const
{
    // The kind byte goes before the pair header that duration lists share.
    return finished(WireWriter().u8(header.kind)) + durationHeader(header);
}

QByteArray StatisticsCodec::listNodeRecord(const ListNode &node, bool rankMasks) const
{
    WireWriter out;
    out.reserve(node.name.size() + 5 + 28 + node.values.size() * 8);
    // The two leading bytes are the set-bit counts of valueMask and extraMask, written before the
    // masks themselves.
    out.string(node.name)
            .u8(quint8(qPopulationCount(node.valueMask)))
            .u8(quint8(qPopulationCount(node.extraMask)))
            .u16(node.splitType)
            .u32(node.valueMask)
            .u16(node.flags);
    // The u16 level word sits between the flags and the extra mask, only in versions that have
    // level words.
    if (hasLevelWords())
        out.u16(node.wordB);
    out.u32(node.extraMask);
    // Ranked lists add the two filter masks before the values.
    if (rankMasks)
        out.u32(node.filterMask).u32(node.filterMaskAlt);
    // Each value goes through putValue, so a version can write it in another form.
    for (quint64 value : node.values)
        putValue(out, value);
    return finished(out);
}

QByteArray StatisticsCodec::listNode(const ListNode &node) const
{
    return listNodeRecord(node, false);
}

QByteArray StatisticsCodec::rankedListNode(const ListNode &node) const
{
    return listNodeRecord(node, true);
}

// Opens like a list node but never has the level word or the rank masks; the parent's name and a
// depth byte follow the extra mask.
QByteArray StatisticsCodec::recursiveNode(const ListNode &node) const
{
    WireWriter out;
    out.string(node.name)
            .u8(quint8(qPopulationCount(node.valueMask)))
            .u8(quint8(qPopulationCount(node.extraMask)))
            .u16(node.splitType)
            .u32(node.valueMask)
            .u16(node.flags)
            .u32(node.extraMask)
            .string(node.parent)
            .u8(node.depth);
    for (quint64 value : node.values)
        putValue(out, value);
    return finished(out);
}

// A u64 here; the 13.0 codec writes a 32-bit float instead.
void StatisticsCodec::putValue(WireWriter &out, quint64 value) const
{
    out.u64(value);
}

void StatisticsCodec::putHeaderValue(WireWriter &out, quint32 value) const
{
    out.u32(value);
}

// Shared by list headers and duration lists: the pair mask, the pair count in one byte, then each
// pair as two header values.
QByteArray StatisticsCodec::durationHeader(const ListHeader &header) const
{
    WireWriter out;
    out.u32(header.pairMask).u8(quint8(header.pairs.size()));
    for (const auto &pair : header.pairs) {
        putHeaderValue(out, pair.first);
        putHeaderValue(out, pair.second);
    }
    return finished(out);
}

QByteArray StatisticsCodec::durationNode(const DurationNode &node) const
{
    WireWriter out;
    // wordC follows wordB only when the version has level words; the duration is a u64 in every
    // version.
    out.string(node.name).u16(node.splitType).u16(node.wordB);
    if (hasLevelWords())
        out.u16(node.wordC);
    return finished(out.u64(node.duration));
}

QByteArray StatisticsCodec::graphHeader(quint32 total, quint16 headerA, quint16 headerB,
                                        quint32 usageCount) const
{
    // Twelve bytes: the u32 total, the two u16 header words and the u32 usage count.
    return finished(WireWriter().u32(total).u16(headerA).u16(headerB).u32(usageCount));
}

QByteArray StatisticsCodec::graphRecord(const GraphRecord &record) const
{
    WireWriter out;
    // The 15.x head counts integers and reals in separate bytes; the value types get their own
    // count after the vtype mask.
    out.reserve(15 + 16 + (record.ints.size() + record.reals.size() + record.vtypes.size()) * 8);
    out.u32(record.fieldMask)
            .u8(quint8(record.ints.size()))
            .u8(quint8(record.reals.size()))
            .u32(record.vtypeMask)
            .u8(quint8(record.vtypes.size()))
            .u32(record.timestamp);
    // Each extra value is written only when its bit is set in the field mask, and the extras come
    // before the value arrays.
    if (record.fieldMask & GraphX1Bit)
        out.u64(record.x1);
    if (record.fieldMask & GraphX2Bit)
        out.u64(record.x2);
    for (qint64 value : record.ints)
        out.u64(quint64(value));
    // Reals and value types go as the raw 64-bit pattern of each double, so fractions, infinities
    // and NaN pass unchanged.
    for (double value : record.reals) {
        quint64 bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        out.u64(bits);
    }
    for (double value : record.vtypes) {
        quint64 bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        out.u64(bits);
    }
    return finished(out);
}

QByteArray StatisticsCodec::usageBitmap(const QVector<quint16> &bitmap) const
{
    // Two bytes per entry, with no count in front of them.
    WireWriter out(bitmap.size() * 2);
    for (quint16 entry : bitmap)
        out.u16(entry);
    return finished(out);
}

QByteArray StatisticsCodec::subscriberCount(quint32 count) const
{
    return finished(WireWriter().u32(count));
}

QByteArray StatisticsCodec::subscriberNode(const SubscriberNode &node) const
{
    WireWriter out;
    // The count comes after the name, the split type and, where the version has it, the level
    // word.
    out.string(node.name).u16(node.splitType);
    if (hasLevelWords())
        out.u16(node.wordB);
    return finished(out.u32(node.count));
}

QByteArray StatisticsCodec::subscriberGraphHeader(quint32 total) const
{
    return finished(WireWriter().u32(total));
}

QByteArray StatisticsCodec::subscriberPoint(const SubscriberPoint &point) const
{
    // Eight bytes per point: the timestamp, then the count.
    return finished(WireWriter().u32(point.timestamp).u32(point.count));
}

QByteArray StatisticsCodec::subItemCounts(const SubItemCounts &counts) const
{
    WireWriter out;
    // No count is written; how many u32 values follow is fixed by the mask and subItemBits.
    out.u32(counts.mask);
    for (quint32 count : sentCounts(counts, subItemBits()))
        out.u32(count);
    return finished(out);
}

QByteArray StatisticsCodec::subItemNode(const SubItemNode &node) const
{
    WireWriter out;
    out.string(node.name).u16(node.splitType);
    if (hasLevelWords())
        out.u16(node.wordB);
    const QVector<quint32> counts = sentCounts(node.counts, subItemBits());
    // Unlike subItemCounts, the node also sends in one byte how many counts follow.
    out.u32(node.counts.mask).u8(quint8(counts.size()));
    for (quint32 count : counts)
        out.u32(count);
    return finished(out);
}

} // namespace CVTestServer
