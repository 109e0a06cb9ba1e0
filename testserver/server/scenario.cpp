#include "server/scenario.h"

#include <QHash>
#include <QStringList>

namespace CVTestServer {

namespace {

struct ScenarioFlag {
    const char *name;
    bool Scenario::*flag;
    const char *help;
};

const ScenarioFlag flags[] = {
    { "bad-greeting", &Scenario::badGreeting,
      "the 4-byte greeting has other bytes than the protocol's" },
    { "short-key", &Scenario::shortKey,
      "only the first 128 of the 256 public-key bytes are sent,\n"
      "then the connection closes" },
    { "split-greeting", &Scenario::splitGreeting,
      "the greeting arrives as 2 + 2 bytes" },
    { "split-key", &Scenario::splitKey,
      "the public key arrives as 1 + 127 + 128 bytes (a valid\n"
      "key that clients must accept)" },
    { "split-stream-key", &Scenario::splitStreamKey,
      "the encrypted 64-byte stream key arrives as 32 + 32 bytes" },
    { "malformed-reply", &Scenario::malformedReply,
      "before the first reply after log-in comes a broken frame:\n"
      "type 0x21000, length field 32769, 32769 zero bytes" },
    { "unknown-reply", &Scenario::unknownReply,
      "before the first reply after log-in comes a frame of the\n"
      "unknown type 0x20011 with 4 zero bytes" },
    { "truncated-reply", &Scenario::truncatedReply,
      "the first data reply after log-in keeps only half of the\n"
      "bytes after its header (its frame length says so)" },
    { "silent", &Scenario::silent,
      "the connection is accepted and nothing is ever sent" },
    { "greeting-only", &Scenario::greetingOnly,
      "the greeting is sent, and nothing after it" },
    { "garbage", &Scenario::garbage,
      "the log-in is answered with 64 bytes that are no frame,\n"
      "then nothing" },
    { "notice-restart", &Scenario::noticeRestart,
      "after the first transaction begun on a connection: a\n"
      "restarting notice, reason \"Scheduled restart\"" },
    { "notice-reload", &Scenario::noticeReload,
      "the same with a reloading notice, reason\n"
      "\"Configuration changed\"" },
    { "session-detached", &Scenario::sessionDetached,
      "the same with a session-detached notice for that session,\n"
      "reason \"Session detached\"; its transaction ends" },
    { "session-destroyed", &Scenario::sessionDestroyed,
      "the same with a session-destroyed notice, reason\n"
      "\"Session destroyed\"; the session is gone" },
    { "error-after-data", &Scenario::errorAfterData,
      "a file listing or session diagnostics sends its data\n"
      "replies, then the error \"Simulated failure after data\"\n"
      "in place of its ok" },
    { "critical-after-data", &Scenario::criticalAfterData,
      "the same with a critical error" },
    { "login-notice", &Scenario::loginNotice,
      "the log-in is answered with the system information, a\n"
      "restarting notice (reason \"Scheduled restart\") and the\n"
      "log-in reply, in one write" },
    { "short-login", &Scenario::shortLogin,
      "an accepted log-in's reply ends after the first\n"
      "permission word (9 bytes)" },
    { "begin-data", &Scenario::beginData,
      "13.x: a transaction begin is answered with an empty data\n"
      "reply before its ok (the later versions send their commit\n"
      "id there anyway)" },
    { "bare-commit", &Scenario::bareCommit,
      "before the log-in reply: a broadcast commit of session 0\n"
      "alone, without commit id or reason text (a 13.x form)" },
};

const char *const corruptions[] = {
    "name-past-end", "name-count-huge", "name-cut", "list-pairs", "header-cut",
    "subitem-counts",
    // Replies of other commands that lose records or definitions, or send more than asked.
    "fields-cut", "valuetypes-cut", "graph-header-only", "subscriber-graph-cut",
    "subitem-high-bits", "graph-overrun",
};

quint32 u32At(const QByteArray &bytes, int at)
{
    if (at < 0 || at + 4 > bytes.size())
        return 0;
    return quint32(quint8(bytes[at])) << 24 | quint32(quint8(bytes[at + 1])) << 16
            | quint32(quint8(bytes[at + 2])) << 8 | quint32(quint8(bytes[at + 3]));
}

void putU32(QByteArray *bytes, int at, quint32 value)
{
    if (at < 0 || at + 4 > bytes->size())
        return;
    for (int i = 0; i < 4; ++i)
        (*bytes)[at + i] = char(value >> (24 - 8 * i));
}

bool parseCount(const QString &text, int *value)
{
    bool ok = false;
    const int parsed = text.toInt(&ok);
    if (!ok || parsed <= 0)
        return false;
    *value = parsed;
    return true;
}

} // namespace

bool Scenario::parse(const QString &list, QString *error)
{
    const QStringList names = list.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &entry : names) {
        const QString name = entry.section(QLatin1Char('='), 0, 0);
        const bool hasValue = entry.contains(QLatin1Char('='));
        const QString value = entry.section(QLatin1Char('='), 1);
        bool known = false;
        for (const ScenarioFlag &flag : flags) {
            if (name == QLatin1String(flag.name) && !hasValue) {
                this->*flag.flag = true;
                known = true;
            }
        }
        if (name == QLatin1String("close-after") && hasValue)
            known = parseCount(value, &closeAfterFrames);
        else if (name == QLatin1String("close-after-answer") && hasValue)
            known = parseCount(value, &closeAfterAnswerFrames);
        else if (name == QLatin1String("reply-size") && hasValue)
            known = parseCount(value, &replyBytes) && replyBytes <= maxReplyBytes;
        else if (name == QLatin1String("fail-path") && hasValue && !value.isEmpty())
            known = (failPaths.append(value), true);
        else if (name == QLatin1String("corrupt-data") && hasValue) {
            for (const char *kind : corruptions)
                known |= value == QLatin1String(kind);
            if (known)
                corruptData = value;
        } else if (name == QLatin1String("mute-after") && hasValue)
            known = parseCount(value, &muteAfterFrames);
        else if (name == QLatin1String("delay"))
            known = hasValue ? parseCount(value, &delayMs) : (delayMs = defaultDelayMs, true);
        if (!known) {
            *error = QStringLiteral("unknown scenario \"%1\" (see --help)").arg(entry);
            return false;
        }
    }
    return true;
}

QString Scenario::help()
{
    // Names in a column of 18 after 4 blanks, so the texts line up with those of --help.
    const QString indent = QLatin1Char('\n') + QString(22, QLatin1Char(' '));
    auto entry = [&indent](const QString &name, const QString &text) {
        return QStringLiteral("    %1").arg(name, -18)
                + QString(text).replace(QLatin1Char('\n'), indent) + QLatin1Char('\n');
    };
    QString help;
    for (const ScenarioFlag &flag : flags)
        help += entry(QLatin1String(flag.name), QLatin1String(flag.help));
    help += entry(QStringLiteral("close-after=N"),
                  QStringLiteral("the N-th frame a connection receives is not answered:\n"
                                 "the connection closes when it arrives (the log-in is\n"
                                 "frame 1)"));
    help += entry(QStringLiteral("close-after-answer=N"),
                  QStringLiteral("the N-th frame a connection receives is answered, then\n"
                                 "the connection closes"));
    help += entry(QStringLiteral("reply-size=N"),
                  QStringLiteral("statistics data replies carry at most N bytes after\n"
                                 "their header (1 to %1), so that small answers come\n"
                                 "in several replies").arg(maxReplyBytes));
    help += entry(QStringLiteral("fail-path=PATH"),
                  QStringLiteral("every statistics request whose path (or one of whose\n"
                                 "merged paths) names the object PATH fails with\n"
                                 "\"Simulated failure for \"PATH\"\"; may be repeated"));
    help += entry(QStringLiteral("corrupt-data=KIND"),
                  QStringLiteral("the first data reply of the first list command of a\n"
                                 "connection is spoiled: name-past-end (the first name's\n"
                                 "count runs one byte past the payload), name-count-huge\n"
                                 "(that count is 0xFFFFFFF0), name-cut (the reply ends 2\n"
                                 "bytes into the first name), list-pairs (the header\n"
                                 "claims 255 pairs), header-cut (the reply ends after 2\n"
                                 "bytes); subitem-counts: the first record of the first\n"
                                 "sub-item count list gets mask 0xFFFFFFFF and 255 counts;\n"
                                 "fields-cut, valuetypes-cut: the statistics field list or\n"
                                 "the value types lose their second half or their last 2\n"
                                 "bytes; graph-header-only, subscriber-graph-cut: the first\n"
                                 "graph or subscriber count graph reply keeps only what\n"
                                 "opens it; subitem-high-bits: the first sub-item count list\n"
                                 "record also counts mask bits 29 to 31; graph-overrun: the\n"
                                 "first graph announces 0xFFFFFFFF records and sends 4096"));
    help += entry(QStringLiteral("mute-after=N"),
                  QStringLiteral("from the N-th frame a connection receives on nothing is\n"
                                 "answered; the connection stays open (the log-in is\n"
                                 "frame 1)"));
    help += entry(QStringLiteral("delay[=MS]"),
                  QStringLiteral("every frame after the handshake is sent MS\n"
                                 "milliseconds late, in order (default %1)")
                          .arg(defaultDelayMs));
    return help;
}

quint32 Scenario::corruptedRequest() const
{
    if (corruptData.isEmpty() || graphOverrun())
        return 0;
    static const QHash<QString, quint32> requests = {
        { QStringLiteral("subitem-counts"), 0x19a16 },
        { QStringLiteral("fields-cut"), 0x19a07 },
        { QStringLiteral("valuetypes-cut"), 0x19a08 },
        { QStringLiteral("graph-header-only"), 0x19a03 },
        { QStringLiteral("subscriber-graph-cut"), 0x19a10 },
        { QStringLiteral("subitem-high-bits"), 0x19a16 },
    };
    return requests.value(corruptData, 0x19a02);
}

bool Scenario::graphOverrun() const
{
    return corruptData == QLatin1String("graph-overrun");
}

QByteArray Scenario::corrupted(const QByteArray &body, bool levelWords, int graphLead) const
{
    QByteArray spoiled = body;
    if (corruptData == QLatin1String("fields-cut")) {
        spoiled.truncate(2 + (body.size() - 2) / 2);
        return spoiled;
    }
    if (corruptData == QLatin1String("valuetypes-cut")) {
        spoiled.chop(2);
        return spoiled;
    }
    if (corruptData == QLatin1String("graph-header-only")) {
        spoiled.truncate(graphLead);
        return spoiled;
    }
    if (corruptData == QLatin1String("subscriber-graph-cut")) {
        spoiled.truncate(4);
        return spoiled;
    }
    if (corruptData == QLatin1String("subitem-high-bits")) {
        // [string name][u16 split type]([u16 level])[u32 mask][u8 n][n x u32]: bits 29 to 31
        // join the mask, each with a count behind the others.
        const int mask = 4 + int(u32At(body, 0)) + 2 + (levelWords ? 2 : 0);
        if (mask + 5 > body.size())
            return spoiled;
        const int counts = quint8(body[mask + 4]);
        putU32(&spoiled, mask, u32At(body, mask) | 0xE0000000u);
        spoiled[mask + 4] = char(counts + 3);
        spoiled.insert(mask + 5 + 4 * counts, QByteArray("\0\0\0\x1d\0\0\0\x1e\0\0\0\x1f", 12));
        return spoiled;
    }
    // A list reply opens with [u8 kind][u32 pair mask][u8 pair count] and its pairs.
    const int firstName = 6 + 8 * (body.size() > 5 ? quint8(body[5]) : 0);
    if (corruptData == QLatin1String("name-past-end"))
        putU32(&spoiled, firstName, quint32(body.size() - firstName - 4 + 1));
    else if (corruptData == QLatin1String("name-count-huge"))
        putU32(&spoiled, firstName, 0xFFFFFFF0u);
    else if (corruptData == QLatin1String("name-cut"))
        spoiled.truncate(firstName + 4 + 2);
    else if (corruptData == QLatin1String("list-pairs") && spoiled.size() > 5)
        spoiled[5] = char(255);
    else if (corruptData == QLatin1String("header-cut"))
        spoiled.truncate(2);
    else if (corruptData == QLatin1String("subitem-counts")) {
        // [string name][u16 split type]([u16 level])[u32 mask][u8 n][n x u32]
        const int mask = 4 + int(u32At(body, 0)) + 2 + (levelWords ? 2 : 0);
        if (mask + 5 > body.size())
            return spoiled;
        const int counts = quint8(body[mask + 4]);
        putU32(&spoiled, mask, 0xFFFFFFFFu);
        spoiled[mask + 4] = char(255);
        QByteArray many;
        for (int i = 0; i < 255; ++i)
            many.append("\0\0\0\1", 4);
        spoiled.replace(mask + 5, 4 * counts, many);
    }
    return spoiled;
}

} // namespace CVTestServer
