// The 14.0 allocator's failed system allocation: the bare fatal line, then the stack trace.
#include "cvtest_child.h"

#include "cv_init.h"
#include "cv_malloc.h"

#include <QtTest>

class tst_cv_malloc140 : public QObject
{
    Q_OBJECT

private slots:
    void failedAllocationIsFatalWithoutText();
};

void tst_cv_malloc140::failedAllocationIsFatalWithoutText()
{
    const CvChildResult r = cvRunInChild([] {
        cv_init(0);
        cv_log_set_stderr_level(CV_LOG_CRITICAL);
        cv_malloc("tst-huge", ~(size_t)0 - 1);
    });
    QVERIFY(r.abortedBySignal());
    const QStringList lines = r.errLines();
    QVERIFY2(lines.size() > 1, r.err.constData());
    QCOMPARE(lines.first(),
             QStringLiteral("[General:Critical] CV-BUG at malloc:129/cv_malloc(): "));
    for (const QString &frame : lines.mid(1))
        QVERIFY2(frame.startsWith(QLatin1String("[General:Critical]       ")), r.err.constData());
}

QTEST_APPLESS_MAIN(tst_cv_malloc140)
#include "tst_cv_malloc140.moc"
