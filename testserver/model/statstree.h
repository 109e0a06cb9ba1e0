#ifndef TESTMODEL_STATSTREE_H
#define TESTMODEL_STATSTREE_H

// The tree of statistics objects that cvdb-testserver serves. Header-only, shared by the server
// and the tests (testserver/README.md, "Statistics model").

#include "statscatalogue.h"

#include <QByteArray>
#include <QList>
#include <QVector>

#include <cstdio>

namespace TestModel {

// Graph oddities of single objects, so that clients can be tested against them.
enum Quirk {
    NoQuirk,
    QuietQuirk,    // every third record empty (-1), the next one 0 in its first field only
    GapsQuirk,     // odd records: integers -1, doubles NaN
    EchoQuirk,     // the first record comes again after the last
    WideQuirk,     // every record carries x1 and x2
};

// Objects are numbered: 0 is the root "/", then the fixed tree in the order of its table, then,
// with a bulk size N > 0, the group "/Bulk?Group/" and its N hosts "h0000001" to "hN" (7 digits).
class Tree
{
public:
    static constexpr int MaxBulk = 9999999;

    explicit Tree(int bulk = 0)
        : m_bulk(qBound(0, bulk, MaxBulk))
    {
        const QVector<Entry> &table = entries();
        m_children.resize(table.size());
        for (int id = 1; id < table.size(); ++id)
            m_children[table[id].parent].append(id);
        if (m_bulk > 0)
            m_children[0].append(bulkGroup());
    }

    int bulk() const { return m_bulk; }
    int size() const { return bulkGroup() + (m_bulk > 0 ? 1 + m_bulk : 0); }
    bool isValid(int id) const { return id >= 0 && id < size(); }

    // The object a path names, or -1. Elements are "name" or "name?Type" separated by "/";
    // empty elements are skipped, so "", "/" and "//" name the root. A type, when given, must
    // be the object's type name; without one the first child of that name is taken.
    int find(const QByteArray &path) const
    {
        int id = 0;
        const QList<QByteArray> elements = path.split('/');
        for (const QByteArray &element : elements) {
            if (element.isEmpty())
                continue;
            const int mark = element.indexOf('?');
            const QByteArray name = mark < 0 ? element : element.left(mark);
            const bool typed = mark >= 0;
            const QByteArray typeName = typed ? element.mid(mark + 1) : QByteArray();
            id = childNamed(id, name, typed, typeName);
            if (id < 0)
                return -1;
        }
        return id;
    }

    QByteArray name(int id) const
    {
        if (id == bulkGroup())
            return QByteArray("Bulk");
        if (id > bulkGroup()) {
            char text[9];
            std::snprintf(text, sizeof text, "h%07d", id - bulkGroup());
            return QByteArray(text, 8);
        }
        return QByteArray(entries()[id].name);
    }

    quint16 type(int id) const
    {
        if (id == bulkGroup())
            return GroupType;
        if (id > bulkGroup())
            return HostType;
        return entries()[id].type;
    }

    QByteArray typeName(int id) const
    {
        const ValueType *known = valueType(type(id));
        return known ? QByteArray(known->name) : QByteArray();
    }

    int parent(int id) const
    {
        if (id == bulkGroup())
            return 0;
        if (id > bulkGroup())
            return bulkGroup();
        return entries()[id].parent;
    }

    int childCount(int id) const
    {
        if (id == bulkGroup())
            return m_bulk;
        return id > bulkGroup() ? 0 : m_children[id].size();
    }

    int child(int id, int index) const
    {
        return id == bulkGroup() ? bulkGroup() + 1 + index : m_children[id][index];
    }

    // 0 for the root, 1 for its children, ...
    int level(int id) const
    {
        int level = 0;
        for (; id > 0; id = parent(id))
            ++level;
        return level;
    }

    // "/" for the root, else "/" + element(id) per element, for example "/Sales?Group/Web?Host/".
    QByteArray path(int id) const
    {
        QByteArray text;
        for (; id > 0; id = parent(id))
            text.prepend(element(id));
        return '/' + text;
    }

    // An object's part of its path: "name?Type/".
    QByteArray element(int id) const
    {
        return name(id) + '?' + typeName(id) + '/';
    }

    Quirk quirk(int id) const
    {
        return id < bulkGroup() ? entries()[id].quirk : NoQuirk;
    }

    // The object carries only the first four total fields of a family.
    bool partialTotals(int id) const
    {
        return id < bulkGroup() && entries()[id].partial;
    }

    // Value-type bits (0 to 21) of the children's types.
    quint32 childTypeBits(int id) const
    {
        if (id == bulkGroup())
            return m_bulk > 0 ? 1u << valueTypeBit(HostType) : 0u;
        quint32 bits = 0;
        for (int k = 0; k < childCount(id); ++k) {
            const int bit = valueTypeBit(type(child(id, k)));
            if (bit >= 0)
                bits |= 1u << bit;
        }
        return bits;
    }

    int childrenOfTypeBit(int id, int bit) const
    {
        if (id == bulkGroup())
            return bit == valueTypeBit(HostType) ? m_bulk : 0;
        int count = 0;
        for (int k = 0; k < childCount(id); ++k)
            count += valueTypeBit(type(child(id, k))) == bit ? 1 : 0;
        return count;
    }

private:
    struct Entry
    {
        const char *name;
        quint16 type;
        int parent;
        Quirk quirk;
        bool partial;
    };

    static const QVector<Entry> &entries()
    {
        static const QVector<Entry> table = {
            { "", StatisticsObjectType, -1, NoQuirk, false },        // 0 /
            { "Sales", GroupType, 0, NoQuirk, false },               // 1
            { "Web", HostType, 1, NoQuirk, false },                  // 2
            { "http", ServiceType, 2, NoQuirk, false },              // 3
            { "https", ServiceType, 2, NoQuirk, false },             // 4
            { "dns", ServiceType, 2, NoQuirk, false },               // 5
            { "Mail", HostType, 1, NoQuirk, false },                 // 6
            { "smtp", ServiceType, 6, NoQuirk, false },              // 7
            { "imap", ServiceType, 6, NoQuirk, false },              // 8
            { "dns", ServiceType, 6, NoQuirk, false },               // 9
            { "Files", HostType, 1, NoQuirk, true },                 // 10
            { "Shop", ServiceType, 1, NoQuirk, false },              // 11
            { "Lab", GroupType, 0, NoQuirk, false },                 // 12
            { "Web", HostType, 12, NoQuirk, false },                 // 13
            { "http", ServiceType, 13, NoQuirk, false },             // 14
            { "ssh", ServiceType, 13, NoQuirk, false },              // 15
            { "O'Brien", HostType, 12, NoQuirk, false },             // 16
            { "tcp", ProtocolType, 16, NoQuirk, false },             // 17
            { "udp", ProtocolType, 16, NoQuirk, false },             // 18
            { "Z\xc3\xbcrich", HostType, 12, NoQuirk, false },       // 19 (UTF-8)
            { "http", ServiceType, 19, NoQuirk, false },             // 20
            { "Quiet", HostType, 12, QuietQuirk, false },            // 21
            { "Gaps", HostType, 12, GapsQuirk, false },              // 22
            { "Echo", HostType, 12, EchoQuirk, false },              // 23
            { "Wide", HostType, 12, WideQuirk, false },              // 24
            { "mail.1", HostType, 12, NoQuirk, false },              // 25
            { "mail+1", HostType, 12, NoQuirk, false },              // 26
            { "mailx1", HostType, 12, NoQuirk, false },              // 27
            { "Subscribers", GroupType, 0, NoQuirk, false },         // 28
            { "alice", SubscriberType, 28, NoQuirk, false },         // 29
            { "bob", SubscriberType, 28, NoQuirk, false },           // 30
            { "carol", SubscriberType, 28, NoQuirk, false },         // 31
            { "Links", ChannelGroupType, 0, NoQuirk, false },        // 32
            { "Uplink", ChannelType, 32, NoQuirk, false },           // 33
            { "Backup", ChannelType, 32, NoQuirk, false },           // 34
            { "Nat", NatPoolType, 0, NoQuirk, false },               // 35
            { "Outbound", NatRuleType, 35, NoQuirk, false },         // 36
            { "Inbound", NatRuleType, 35, NoQuirk, false },          // 37
            { "192.0.2.1", NatAddressType, 36, NoQuirk, false },     // 38
        };
        return table;
    }

    int bulkGroup() const { return entries().size(); }

    int childNamed(int id, const QByteArray &name, bool typed, const QByteArray &typeName) const
    {
        if (id == bulkGroup())
            return bulkChildNamed(name, typed, typeName);
        if (id > bulkGroup())
            return -1;
        for (int candidate : m_children[id]) {
            if (this->name(candidate) == name && (!typed || this->typeName(candidate) == typeName))
                return candidate;
        }
        return -1;
    }

    int bulkChildNamed(const QByteArray &name, bool typed, const QByteArray &typeName) const
    {
        if (name.size() != 8 || name[0] != 'h' || (typed && typeName != "Host"))
            return -1;
        bool ok = false;
        const int index = name.mid(1).toInt(&ok);
        if (!ok || index < 1 || index > m_bulk || this->name(bulkGroup() + index) != name)
            return -1;
        return bulkGroup() + index;
    }

    int m_bulk;
    QVector<QVector<int>> m_children;
};

} // namespace TestModel

#endif
