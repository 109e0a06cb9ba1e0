#ifndef CVTESTSERVER_SCENARIO_H
#define CVTESTSERVER_SCENARIO_H

#include <QString>
#include <QStringList>

namespace CVTestServer {

// Misbehaviour on demand, for tests of what a client does when the server is odd or hostile.
// Every connection plays the same scenario.
struct Scenario
{
    bool badGreeting = false;
    bool shortKey = false;
    bool splitGreeting = false;
    bool splitKey = false;
    bool splitStreamKey = false;
    int closeAfterFrames = 0;      // 0: never
    bool malformedReply = false;
    bool unknownReply = false;
    bool truncatedReply = false;
    int delayMs = 0;
    bool noticeRestart = false;
    bool noticeReload = false;
    bool sessionDetached = false;
    bool sessionDestroyed = false;
    bool errorAfterData = false;
    bool criticalAfterData = false;
    QStringList failPaths;         // statistics requests naming these objects fail
    int replyBytes = 0;            // 0: statistics data replies are filled up to 32,760 bytes
    // How the first data reply of the first list (or sub-item count list) command of a
    // connection is spoiled; empty: never.
    QString corruptData;
    // The request (by its 15.x code) whose first data reply corruptData spoils.
    quint32 corruptedRequest() const;
    // The body of that reply spoiled as corruptData says; levelWords: the records carry the
    // 15.x level word; graphLead: the bytes that open a graph reply.
    QByteArray corrupted(const QByteArray &body, bool levelWords, int graphLead = 12) const;
    // corruptData graph-overrun: the first graph command is answered with far more records
    // than it asked for (its handler does it, not corrupted()).
    bool graphOverrun() const;
    static constexpr int overrunRecords = 4096;
    // From the N-th frame a connection receives on, nothing is answered and the connection
    // stays open; 0: never.
    int muteAfterFrames = 0;
    // Right after accepting: nothing is sent, not even the greeting.
    bool silent = false;
    // The greeting is sent, and nothing after it.
    bool greetingOnly = false;
    // The log-in is answered with bytes that are no frame.
    bool garbage = false;

    // Replies that come together and the short forms of the older protocols.
    // A restarting notice between the system information and the log-in reply, one write.
    bool loginNotice = false;
    // The reply of an accepted log-in ends after the first permission word.
    bool shortLogin = false;
    // 13.x: a transaction begin is answered with an empty data reply before its ok.
    bool beginData = false;
    // Between the system information and the log-in reply: a broadcast commit of the session
    // id 0 alone, without commit id or reason text.
    bool bareCommit = false;
    // The N-th frame a connection receives is answered, then the connection closes; 0: never.
    int closeAfterAnswerFrames = 0;

    // Pause between the pieces of a split handshake message.
    static constexpr int splitPauseMs = 200;
    static constexpr int defaultDelayMs = 30000;
    static constexpr int maxReplyBytes = 32760;

    // A comma-separated list of the names that help() explains.
    bool parse(const QString &list, QString *error);
    static QString help();
};

} // namespace CVTestServer

#endif
