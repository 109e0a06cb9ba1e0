#ifndef CVTESTSERVER_DIALECT_H
#define CVTESTSERVER_DIALECT_H

#include <QByteArray>
#include <QStringList>
#include <QVector>

namespace CVTestServer {

class CommandTable;
class StatisticsCodec;
struct CommitId;

// A file-server store kind: the id a client sends and the store directory behind it.
struct StoreKind
{
    quint32 id;
    const char *directory;
};

// The permission words of the authentication reply.
struct AuthInfo
{
    quint64 permissions1 = 0;
    quint64 permissions2 = 0;
    quint64 permissions3 = 0;
    quint32 extra = 0;
};

// One protocol version as the server speaks it: its version word, the commands it answers and
// the layouts of the payloads that differ between versions. The 15.x layouts are the defaults;
// an older version derives from this class and overrides what it encodes differently.
class Dialect
{
public:
    virtual ~Dialect();

    // "15.1", ... ; null for a version the server does not speak.
    static const Dialect *find(const QString &name);
    static QStringList names();

    QString name() const;
    quint16 versionWord() const { return m_versionWord; }
    // major.minor.patch as decoded from the word.
    QByteArray versionText() const;
    const QVector<StoreKind> &storeKinds() const { return m_storeKinds; }
    const StoreKind *storeKind(quint32 id) const;

    // Registers the handler of every command this version answers.
    virtual void addCommands(CommandTable &table) const;

    // Payloads after the reply header. Notices and the authentication reply have no header.
    virtual QByteArray authReply(bool accepted, const AuthInfo &info) const;
    virtual QByteArray systemInformation(const QByteArray &systemId) const;
    // Empty in a version without commit ids (13.x): begin and commit answer ok alone.
    virtual QByteArray commitId(const CommitId &commit) const;
    // The broadcast of a commit to the other connections: [u32 0] and the commit id, or in
    // 13.x the commit's log as the reason text.
    virtual QByteArray commitNotice(const CommitId &commit) const;
    virtual QByteArray sessionVersion(const QByteArray &systemId) const;
    // The statistics requests this version answers, their layouts and those of their replies.
    virtual const StatisticsCodec &statisticsCodec() const;

protected:
    Dialect(int major, int minor, quint16 versionWord, QVector<StoreKind> storeKinds);

private:
    int m_major;
    int m_minor;
    quint16 m_versionWord;
    QVector<StoreKind> m_storeKinds;
};

// Decodes a protocol version word into major, minor and patch as the clients do.
void decodeVersionWord(quint16 word, int *major, int *minor, int *patch);

} // namespace CVTestServer

#endif
