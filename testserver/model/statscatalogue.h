#ifndef TESTMODEL_STATSCATALOGUE_H
#define TESTMODEL_STATSCATALOGUE_H

// The value types and statistics fields that cvdb-testserver announces. Header-only: the server
// and the tests of every area compile the same tables (testserver/README.md, "Statistics model").

#include <QByteArray>
#include <QVector>

namespace TestModel {

// A statistics value type: the id of an object type and of a distribution.
struct ValueType
{
    quint16 id;
    quint8 flags;
    const char *name;
    const char *unit;
};

// One field of a field list: a single-bit id within its family.
struct Field
{
    quint32 id;
    quint8 kind;      // FieldKindTotal or FieldKindGraph
    quint8 flags;     // FieldInteger when the values are integers
    const char *name;
};

enum : quint8 {
    FieldKindTotal = 1,
    FieldKindGraph = 2,
    FieldInteger = 1,
};

// The field family of a request is chosen by its split type.
enum Family {
    StatisticsFamily = 0,
    ChannelFamily = 1,
    NatFamily = 2,
};

struct FieldList
{
    QVector<Field> totals;   // ascending bits
    QVector<Field> graphs;   // bits 0 to graphs.size() - 1
};

// Object type ids of the model's tree.
enum : quint16 {
    StatisticsObjectType = 0,
    HostType = 0x201,
    ServiceType = 0x202,
    SubscriberType = 0x203,
    ProtocolType = 0x204,
    GroupType = 0x206,
    ChannelType = 533,
    ChannelGroupType = 534,
    NatPoolType = 1280,
    NatRuleType = 1281,
    NatAddressType = 1282,
};

// Value-type bit b stands for the id 0x201 + b; the ids 0x201 to 0x216 are all announced.
constexpr quint16 FirstValueTypeId = 0x201;
constexpr int ValueTypeBitCount = 22;

// Graph-field bits whose values are 64-bit integers; every other bit carries a double.
constexpr quint32 GraphIntegerBits = (1u << 0) | (1u << 1) | (1u << 13);
// Layout flags of a graph record: the optional 64-bit values x1 and x2 follow its time stamp.
constexpr quint32 GraphX1Bit = 1u << 24;
constexpr quint32 GraphX2Bit = 1u << 25;

inline const QVector<ValueType> &valueTypes()
{
    static const QVector<ValueType> types = {
        { 0x201, 1, "Host", "" },
        { 0x202, 1, "Service", "" },
        { 0x203, 1, "Subscriber", "sub" },
        { 0x204, 1, "Protocol", "" },
        { 0x205, 1, "Application", "" },
        { 0x206, 1, "Group", "" },
        { 0x207, 1, "Net Zone", "" },
        { 0x208, 1, "Link-Class", "" },
        { 0x209, 1, "Country", "" },
        { 0x20a, 1, "City", "" },
        { 0x20b, 1, "Device", "" },
        { 0x20c, 1, "OS", "" },
        { 0x20d, 1, "Browser", "" },
        { 0x20e, 1, "Port", "#" },
        { 0x20f, 1, "VLAN", "" },
        { 0x210, 1, "Tunnel", "" },
        { 0x211, 1, "Site", "" },
        { 0x212, 1, "Region", "" },
        { 0x213, 1, "Customer", "" },
        { 0x214, 1, "Contract", "" },
        { 0x215, 1, "Channel", "" },
        { 0x216, 1, "ChannelGroup", "" },
        { 0x500, 1, "NatPool", "" },
        { 0x501, 1, "NatRule", "" },
        { 0x502, 1, "NatAddress", "ip" },
        { 0x503, 1, "NatPort", "#" },
    };
    return types;
}

// Null for an id the server does not announce (0 included).
inline const ValueType *valueType(quint32 id)
{
    for (const ValueType &type : valueTypes()) {
        if (type.id == id)
            return &type;
    }
    return nullptr;
}

inline const ValueType *valueTypeNamed(const QByteArray &name)
{
    for (const ValueType &type : valueTypes()) {
        if (name == type.name)
            return &type;
    }
    return nullptr;
}

// The value-type bit of an object type, or -1 when the type has none (0, the NAT types).
inline int valueTypeBit(quint32 typeId)
{
    const int bit = int(typeId) - FirstValueTypeId;
    return bit >= 0 && bit < ValueTypeBitCount ? bit : -1;
}

// A server without NAT statistics (protocol 14.x) counts the NAT types to the statistics
// family.
inline Family familyOf(quint32 splitType, bool natStatistics = true)
{
    if (splitType == ChannelType || splitType == ChannelGroupType)
        return ChannelFamily;
    if (natStatistics && splitType >= 1280 && splitType <= 1283)
        return NatFamily;
    return StatisticsFamily;
}

inline const FieldList &fields(Family family)
{
    auto total = [](int bit, const char *name) {
        return Field { 1u << bit, FieldKindTotal, FieldInteger, name };
    };
    auto graph = [](int bit, const char *name) {
        const quint8 flags = (GraphIntegerBits & (1u << bit)) ? FieldInteger : 0;
        return Field { 1u << bit, FieldKindGraph, flags, name };
    };
    static const FieldList statistics = {
        { total(0, "Bytes in"), total(1, "Bytes out"), total(2, "Packets in"),
          total(3, "Packets out"), total(4, "Connections"), total(5, "Drops/s"),
          total(6, "Latency (ms)"), total(7, "Latency [ms]"), total(8, "Retransmits"),
          total(9, "Flows"), total(10, "Errors"), total(11, "Rejected-flows") },
        { graph(0, "Sessions"), graph(1, "New sessions"), graph(2, "Throughput in"),
          graph(3, "Throughput out"), graph(4, "Packet rate in"), graph(5, "Packet rate out"),
          graph(6, "Round trip (ms)"), graph(7, "Loss (%)"), graph(8, "Queue delay"),
          graph(9, "Retransmit rate"), graph(10, "Drop rate"), graph(11, "Utilisation"),
          graph(12, "Reserved"), graph(13, "Active hosts"), graph(14, "Bytes in (peak)"),
          graph(15, "Bytes out (peak)") },
    };
    static const FieldList channel = {
        { total(0, "Channel bytes"), total(1, "Channel packets"), total(2, "Queue drops"),
          total(3, "Shaped bytes"), total(4, "Delay (ms)"), total(5, "Jitter (ms)") },
        { graph(0, "Bytes"), graph(1, "Packets"), graph(2, "Utilisation (%)"),
          graph(3, "Queue length") },
    };
    static const FieldList nat = {
        { total(8, "Translations"), total(9, "Active mappings"), total(10, "Exhausted ports") },
        { graph(0, "New mappings"), graph(1, "Dropped mappings"), graph(2, "Mapping load (%)") },
    };
    switch (family) {
    case ChannelFamily:
        return channel;
    case NatFamily:
        return nat;
    case StatisticsFamily:
        break;
    }
    return statistics;
}

inline quint32 maskOf(const QVector<Field> &list)
{
    quint32 mask = 0;
    for (const Field &field : list)
        mask |= field.id;
    return mask;
}

inline quint32 totalFieldMask(Family family)
{
    return maskOf(fields(family).totals);
}

inline quint32 graphFieldMask(Family family)
{
    return maskOf(fields(family).graphs);
}

} // namespace TestModel

#endif
