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
