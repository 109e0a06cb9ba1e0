#include "protocol/dialect.h"

#include "handlers/handlers.h"
#include "model/serverstate.h"
#include "protocol/commandtable.h"
#include "protocol/statisticscodec.h"
#include "protocol/statisticscodec14.h"
#include "protocol/statisticscodec140.h"
#include "protocol/statisticscodec131.h"
#include "protocol/statisticscodec130.h"
#include "wire/wirewriter.h"

namespace CVTestServer {

namespace {

// Store directory ids of servers of protocol 14.1 and newer.
const QVector<StoreKind> storeKindsSince141 = {
    { 12, "Bookmarks" },
    { 16, "Stock" },
    { 17, "Custom" },
};

// Store directory ids of servers older than 14.1.
const QVector<StoreKind> storeKindsBefore141 = {
    { 13, "Bookmarks" },
    { 17, "Stock" },
    { 18, "Custom" },
};

// 15.0 and 15.1 differ only in their version word.
class Dialect15 : public Dialect
{
public:
    Dialect15(int minor, quint16 versionWord)
        : Dialect(15, minor, versionWord, storeKindsSince141)
    {
    }
};

// 14.1 answers the statistics requests in their 14.x layouts.
class Dialect141 : public Dialect
{
public:
    Dialect141()
        : Dialect(14, 1, 0x3082, storeKindsSince141)
    {
    }

    const StatisticsCodec &statisticsCodec() const override
    {
        static const StatisticsCodec14 codec14;
        return codec14;
    }
};

// 14.0 answers in the 14.0 statistics layouts, keeps its older store ids, and its
// authentication reply ends after the second permission word.
class Dialect140 : public Dialect
{
public:
    Dialect140()
        : Dialect140(14, 0, 0x3003)
    {
    }

    QByteArray authReply(bool accepted, const AuthInfo &info) const override
    {
        WireWriter out;
        out.u8(accepted ? 1 : 0);
        if (accepted)
            out.u64(info.permissions1).u64(info.permissions2);
        return out.data();
    }

    const StatisticsCodec &statisticsCodec() const override
    {
        static const StatisticsCodec140 codec140;
        return codec140;
    }

protected:
    // The older versions that answer as 14.0 where they do not say otherwise.
    Dialect140(int major, int minor, quint16 versionWord)
        : Dialect(major, minor, versionWord, storeKindsBefore141)
    {
    }
};

// 13.1 answers as 14.0 in the 13.1 statistics layouts, and has no commit ids: begin and commit
// answer ok alone, and a commit is broadcast with its log as the reason text.
class Dialect131 : public Dialect140
{
public:
    Dialect131()
        : Dialect131(13, 1, 0x2089)
    {
    }

    QByteArray commitId(const CommitId &) const override
    {
        return QByteArray();
    }

    QByteArray commitNotice(const CommitId &commit) const override
    {
        return WireWriter().u32(0).string(commit.log).data();
    }

    const StatisticsCodec &statisticsCodec() const override
    {
        static const StatisticsCodec131 codec131;
        return codec131;
    }

protected:
    Dialect131(int major, int minor, quint16 versionWord)
        : Dialect140(major, minor, versionWord)
    {
    }
};

// 13.0 answers as 13.1 in the 13.0 statistics layouts: values as 32-bit floats, no sub-item
// counts.
class Dialect130 : public Dialect131
{
public:
    Dialect130()
        : Dialect131(13, 0, 0x2007)
    {
    }

    const StatisticsCodec &statisticsCodec() const override
    {
        static const StatisticsCodec130 codec130;
        return codec130;
    }
};

const Dialect15 dialect151(1, 0x4080);
const Dialect15 dialect150(0, 0x4003);
const Dialect141 dialect141;
const Dialect140 dialect140;
const Dialect131 dialect131;
const Dialect130 dialect130;

const Dialect *const dialects[] = { &dialect151, &dialect150, &dialect141, &dialect140,
                                    &dialect131, &dialect130 };

} // namespace

void decodeVersionWord(quint16 word, int *major, int *minor, int *patch)
{
    if (word <= 11) {
        *major = word;
        *minor = 0;
        *patch = 0;
    } else if (word <= 124) {
        *major = word / 10;
        *minor = word % 10;
        *patch = 0;
    } else {
        const int top = word >> 12;
        *major = top != 0 ? top + 11 : 0;
        *minor = (word >> 7) & 31;
        *patch = word & 127;
    }
}

Dialect::Dialect(int major, int minor, quint16 versionWord, QVector<StoreKind> storeKinds)
    : m_major(major), m_minor(minor), m_versionWord(versionWord),
      m_storeKinds(std::move(storeKinds))
{
}

Dialect::~Dialect() = default;

const Dialect *Dialect::find(const QString &name)
{
    for (const Dialect *dialect : dialects) {
        if (dialect->name() == name)
            return dialect;
    }
    return nullptr;
}

QStringList Dialect::names()
{
    QStringList result;
    for (const Dialect *dialect : dialects)
        result.append(dialect->name());
    return result;
}

QString Dialect::name() const
{
    return QStringLiteral("%1.%2").arg(m_major).arg(m_minor);
}

QByteArray Dialect::versionText() const
{
    int major = 0, minor = 0, patch = 0;
    decodeVersionWord(m_versionWord, &major, &minor, &patch);
    return QByteArray::number(major) + '.' + QByteArray::number(minor) + '.'
            + QByteArray::number(patch);
}

const StoreKind *Dialect::storeKind(quint32 id) const
{
    for (const StoreKind &kind : m_storeKinds) {
        if (kind.id == id)
            return &kind;
    }
    return nullptr;
}

void Dialect::addCommands(CommandTable &table) const
{
    addSessionCommands(table);
    addFileStoreCommands(table);
    addStatisticsCommands(table, statisticsCodec());
}

QByteArray Dialect::authReply(bool accepted, const AuthInfo &info) const
{
    WireWriter out;
    out.u8(accepted ? 1 : 0);
    if (accepted)
        out.u64(info.permissions1).u64(info.permissions2).u64(info.permissions3).u32(info.extra);
    return out.data();
}

QByteArray Dialect::systemInformation(const QByteArray &systemId) const
{
    WireWriter out;
    out.u32(m_versionWord).string(versionText()).string(systemId);
    return out.data();
}

QByteArray Dialect::commitId(const CommitId &commit) const
{
    WireWriter out;
    out.u64(commit.seqno).u64(commit.timestampMs).string(commit.systemId).string(commit.log);
    return out.data();
}

QByteArray Dialect::commitNotice(const CommitId &commit) const
{
    return WireWriter().u32(0).bytes(commitId(commit)).data();
}

QByteArray Dialect::sessionVersion(const QByteArray &systemId) const
{
    // The same three fields as the system information: word, version text, system id.
    return systemInformation(systemId);
}

const StatisticsCodec &Dialect::statisticsCodec() const
{
    static const StatisticsCodec codec15;
    return codec15;
}

} // namespace CVTestServer
