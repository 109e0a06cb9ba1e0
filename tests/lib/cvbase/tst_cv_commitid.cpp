// Commit ids: clearing, text form, copying, the setters and the message form.
#include "cvtest_child.h"

#include "cv_commitid.h"
#include "cv_env.h"
#include "cv_init.h"
#include "cv_msg.h"

#include <QtTest>

#include <stdlib.h>
#include <string.h>

class tst_cv_commitid : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void clearedText();
    void copyCutsTexts();
    void nextCarries();
    void messageRoundTrip();
    void messageShort_data();
    void messageShort();
    void putClearedIsFatal();
    void putWithoutRoom();
};

void tst_cv_commitid::initTestCase()
{
    QVERIFY(cv_init(0));
    setenv("MACHINEID", "machine-7", 1);
    setenv("DISTVERSION", "15.1", 1);
    setenv("SYSTEM_MODEL", "model", 1);
    cv_getenv_init();
}

void tst_cv_commitid::clearedText()
{
    cv_commitid_t id;
    memset(&id, 0x41, sizeof id);
    cv_commitid_clear(&id);
    char buf[128];
    QCOMPARE(cv_commitid_snprintf(&id, buf, sizeof buf), buf);
    QCOMPARE(buf, "SeqNo=0 TimeStamp=0 SystemID='' Log=''");
    char small[10];
    cv_commitid_snprintf(&id, small, sizeof small);
    QCOMPARE(small, "SeqNo=0 T");
}

void tst_cv_commitid::copyCutsTexts()
{
    cv_commitid_t id;
    cv_commitid_clear(&id);
    const QByteArray log(600, 'L');
    cv_commitid_set(&id, 5, 6, log.constData());
    QCOMPARE(QByteArray(id.log), QByteArray(511, 'L'));
    QCOMPARE(id.systemid, "machine-7");
    cv_commitid_t copy;
    cv_commitid_copy(&copy, &id);
    QCOMPARE(copy.seqno, u64(5));
    QCOMPARE(copy.timestamp, u64(6));
    QCOMPARE(QByteArray(copy.log), QByteArray(511, 'L'));
}

void tst_cv_commitid::nextCarries()
{
    cv_commitid_t id;
    cv_commitid_clear(&id);
    id.seqno = 0xFFFFFFFFull;
    cv_commitid_next(&id, "next");
    QCOMPARE(id.seqno, u64(0x100000000ull));
    QVERIFY(id.timestamp > 1600000000000ull);
    QCOMPARE(id.log, "next");
}

void tst_cv_commitid::messageRoundTrip()
{
    cv_commitid_t id;
    cv_commitid_clear(&id);
    cv_commitid_set(&id, 0x0102030405060708ull, 1700000000123ull, "changed rules");
    cv_msg_t *msg = cv_msg_new(1);
    char *at = cv_commitid_msg_put(&id, msg);
    QCOMPARE(at, "changed rules");
    QCOMPARE((int)msg->len, 8 + 8 + 4 + 10 + 4 + 14);
    cv_commitid_t back;
    memset(&back, 0x7f, sizeof back);
    QVERIFY(cv_commitid_msg_get(&back, msg));
    QCOMPARE(back.seqno, id.seqno);
    QCOMPARE(back.timestamp, id.timestamp);
    QCOMPARE(back.systemid, "machine-7");
    QCOMPARE(back.log, "changed rules");
    QCOMPARE(cv_commitid_msg_put(&id, nullptr), nullptr);
    cv_msg_destroy(msg);
}

void tst_cv_commitid::messageShort_data()
{
    QTest::addColumn<int>("cut");
    QTest::newRow("log missing") << 14;
    QTest::newRow("half a seqno") << 40;
}

void tst_cv_commitid::messageShort()
{
    QFETCH(int, cut);
    cv_commitid_t id;
    cv_commitid_set(&id, 1, 2, "changed rules");
    cv_msg_t *msg = cv_msg_new(1);
    cv_commitid_msg_put(&id, msg);
    msg->len = (u16)(msg->len - cut);
    cv_commitid_t back;
    QVERIFY(!cv_commitid_msg_get(&back, msg));
    cv_msg_destroy(msg);
}

void tst_cv_commitid::putClearedIsFatal()
{
    const CvChildResult r = cvRunInChild([] {
        cv_log_set_stderr_level(CV_LOG_CRITICAL);
        cv_commitid_t id;
        cv_commitid_clear(&id);
        cv_commitid_msg_put(&id, nullptr);
    });
    QVERIFY(r.abortedBySignal());
    QVERIFY2(r.errLines().value(0).contains("/cv_commitid_msg_put(): commitid->systemid[0] == '\\0'  CommitID is cleared"),
             r.err.constData());
}

void tst_cv_commitid::putWithoutRoom()
{
    cv_commitid_t id;
    cv_commitid_set(&id, 1, 2, "log text");
    cv_msg_t *msg = cv_msg_new(1);
    cv_msg_put_bytes(msg, QByteArray(32768 - 30, 'x').constData(), 32768 - 30);
    QCOMPARE(cv_commitid_msg_put(&id, msg), nullptr);
    cv_msg_destroy(msg);
}

QTEST_APPLESS_MAIN(tst_cv_commitid)
#include "tst_cv_commitid.moc"
