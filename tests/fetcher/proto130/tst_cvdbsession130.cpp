// The session of the 13.0 fetcher: a broadcast commit passes the notice's reason text on, and
// asking about a command that is not pending is silent.
#include "connectiontest.h"

#include "cvdbclient.h"
#include "cvdbsession.h"

#include "cvdb_api.h"

#include "cv_init.h"

#include <QtTest>

using ConnectionTest::makeReply;

namespace {

// reasonPayload builds the body of a broadcast commit notice. The commit test registers pending
// command 601 with a Handler slot that does nothing and connects lambdas to the session's
// dataCommited and error signals. It then emits the client's cvdbReply with a notice made by
// makeReply. The unknown-command test temporarily swaps in collectWarnings, which stores Qt
// warning texts in this file-level list. The test clears the list first, so only warnings from its
// two queries are compared.
QStringList warnings;

void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    // Only warnings are kept; every other message type is dropped while this handler is installed.
    if (type == QtWarningMsg)
        warnings << text;
}

QByteArray reasonPayload(const QByteArray &text)
{
    // A null reason becomes a zero length word with no text after it, which is the "no reason"
    // row.
    if (text.isNull())
        return QByteArray(4, '\0');
    // The length counts the terminating null. "added new.rdx" is 13 bytes, so the length word is
    // 14, or 00 00 00 0e.
    const quint32 length = quint32(text.size() + 1);
    QByteArray payload;
    payload.append(char(length >> 24)).append(char(length >> 16)).append(char(length >> 8))
            .append(char(length));
    return payload.append(text).append('\0');
}

} // namespace

class Handler : public QObject
{
    Q_OBJECT

public slots:
    // The slot does nothing; it exists only so registerCommand has a real method matching the
    // signature string.
    void handle(cvdb_api_msg_t *, CVMessage &) {}
};

class tst_CVDBSession130 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void broadcastCommitCarriesItsReason_data();
    void broadcastCommitCarriesItsReason();
    void unknownCommandsAreSilent();
};

void tst_CVDBSession130::initTestCase()
{
    QVERIFY(cv_init(0));
}

void tst_CVDBSession130::broadcastCommitCarriesItsReason_data()
{
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("reason \"added new.rdx\"") << QByteArray("added new.rdx");
    QTest::newRow("no reason") << QByteArray();
}

void tst_CVDBSession130::broadcastCommitCarriesItsReason()
{
    QFETCH(QByteArray, reason);
    CVDB::Client client;
    CVDB::Session session(CVDB::Session::StatisticsKind, &client);
    Handler handler;
    // The leading "1" is the prefix Qt's SLOT() macro puts on slot signatures.
    session.registerCommand(601, &handler, "1handle(cvdb_api_msg_t*,CVMessage&)", CVMessage(0),
                            QStringLiteral("one"));
    QStringList commits;
    QList<cvdb_api_msg_cid_t> errors;
    connect(&session, &CVDB::Session::dataCommited, this,
            [&](const QString &text) { commits << text; });
    connect(&session, &CVDB::Session::error, this,
            [&](cvdb_api_msg_cid_t cid, const QString &) { errors << cid; });
    cvdb_api_msg_t *notice = makeReply(CVDB_MSG_REPLY_BCAST_COMMIT, 0, 0, reasonPayload(reason));
    // The checks follow at once, with no event loop run, so the session must handle the reply
    // while this emit is running.
    emit client.cvdbReply(notice);
    cvdb_api_msg_destroy(notice);
    // For the null row, QString::fromUtf8 gives an empty string, so exactly one commit with empty
    // text is expected.
    QCOMPARE(commits, QStringList(QString::fromUtf8(reason)));
    // Every pending command is forgotten.
    QCOMPARE(errors, QList<cvdb_api_msg_cid_t>({ 601 }));
    // -1 is what commandTime returns for an id that is no longer pending.
    QCOMPARE(session.commandTime(601), -1);
}

void tst_CVDBSession130::unknownCommandsAreSilent()
{
    CVDB::Client client;
    CVDB::Session session(CVDB::Session::StatisticsKind, &client);
    warnings.clear();
    // The handler is swapped in only around the two queries. The previous handler is restored
    // before the comparisons, so a failing QCOMPARE prints normally.
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    const int time = session.commandTime(77);
    const int bytes = session.commandByteCount(77);
    qInstallMessageHandler(previous);
    // For id 77, which was never registered, the expected answers are -1 for the time and 0 for
    // the byte count.
    QCOMPARE(time, -1);
    QCOMPARE(bytes, 0);
    QCOMPARE(warnings, QStringList());
}

QTEST_GUILESS_MAIN(tst_CVDBSession130)
#include "tst_cvdbsession130.moc"
