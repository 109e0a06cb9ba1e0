// The 13.1 allocator: the base library's accounting with the 13.1 failure line and the source
// lines its complaints name, and no stack trace after a fatal line.
#include "cvtest_child.h"

#include "cv_init.h"
#include "cv_malloc.h"

#include <QtTest>

// Each slot runs with the library set up once by initTestCase. The complaint and failure tests run
// their bad calls in a child process through cvRunInChild, so the parent keeps a sound heap and
// checks only the child's exit and stderr lines.
class tst_cv_malloc131 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void accountsByUsageName();
    void complaintsNameTheirLines_data();
    void complaintsNameTheirLines();
    void failedAllocationIsFatalWithoutText();
};

void tst_cv_malloc131::initTestCase()
{
    QVERIFY(cv_init(0));
}

void tst_cv_malloc131::cleanupTestCase()
{
    cv_exit();
}

void tst_cv_malloc131::accountsByUsageName()
{
    // The usage name is the key of the accounting. The byte count includes CV_MALLOC_OVERHEAD for
    // each block, so 100 bytes are counted as 100 + CV_MALLOC_OVERHEAD.
    void *p = cv_malloc("tst-named", 100);
    u64 current = 0, bytes = 0;
    QVERIFY(cv_malloc_usage_of("tst-named", &current, &bytes));
    QCOMPARE(current, u64(1));
    QCOMPARE(bytes, u64(100 + CV_MALLOC_OVERHEAD));
    cv_free(p);
    // After the last free the name is still known, and the lookup succeeds with both counts at 0.
    QVERIFY(cv_malloc_usage_of("tst-named", &current, &bytes));
    QCOMPARE(current, u64(0));
    QCOMPARE(bytes, u64(0));
}

void tst_cv_malloc131::complaintsNameTheirLines_data()
{
    QTest::addColumn<int>("complaint");
    QTest::addColumn<QString>("pattern");
    // The first column picks the branch the child runs. The patterns are regular expressions, so
    // parentheses are escaped and the pointer matches any hex digits, while the source line of
    // each complaint is fixed.
    QTest::newRow("already freed") << 0 << "malloc:191/cv_free\\(\\): FREE: pointer 0x[0-9a-f]+ "
                                          "is already freed";
    QTest::newRow("not allocated") << 1 << "malloc:193/cv_free\\(\\): FREE: pointer 0x[0-9a-f]+ "
                                          "is not allocated, flags: 0";
    QTest::newRow("overwritten") << 2 << "malloc:212/cv_free\\(\\): FREE: pointer 0x[0-9a-f]+ "
                                        "has been overwritten \\(id: \\d+, size: 8, "
                                        "name: tst-over\\)";
}

void tst_cv_malloc131::complaintsNameTheirLines()
{
    QFETCH(int, complaint);
    QFETCH(QString, pattern);
    // The buffer is static, so the child can reach it without a capture. foreign + 16 is a pointer
    // the allocator never handed out.
    static char foreign[32];
    const CvChildResult r = cvRunInChild([complaint] {
        // Warnings must reach stderr for the one complaint line to be seen.
        cv_log_set_stderr_level(CV_LOG_WARNING);
        if (complaint == 0) {
            void *p = cv_malloc("tst-twice", 8);
            cv_free(p);
            cv_free(p);
        } else if (complaint == 1) {
            cv_free(foreign + 16);
        } else {
            char *p = static_cast<char *>(cv_malloc("tst-over", 8));
            // One byte past the 8 requested, at index 8, so the free finds the block overwritten
            // and reports size 8 and the name tst-over.
            p[8] = 'x';
            cv_free(p);
        }
    });
    // A complaint is a warning, not fatal: the child still exits with 0.
    QCOMPARE(r.exitCode, 0);
    const QStringList lines = r.errLines();
    QCOMPARE(lines.size(), 1);
    // The match is anchored at both ends, so anything else printed on the line fails it. The
    // child's whole stderr is shown on failure.
    QVERIFY2(QRegularExpression("^\\[General:Warning\\] CV-BADNESS at " + pattern + "$")
                 .match(lines[0])
                 .hasMatch(),
             r.err.constData());
}

void tst_cv_malloc131::failedAllocationIsFatalWithoutText()
{
    const CvChildResult r = cvRunInChild([] {
        cv_log_set_stderr_level(CV_LOG_CRITICAL);
        // A size just below the largest size_t, which the allocator cannot satisfy. Only critical
        // lines reach stderr.
        cv_malloc("tst-huge", ~(size_t)0 - 1);
    });
    QVERIFY(r.abortedBySignal());
    // The whole stderr is this single line, whose text ends right after "cv_malloc(): ".
    QCOMPARE(r.errLines(), QStringList{"[General:Critical] CV-BUG at malloc:129/cv_malloc(): "});
}

QTEST_APPLESS_MAIN(tst_cv_malloc131)
#include "tst_cv_malloc131.moc"
