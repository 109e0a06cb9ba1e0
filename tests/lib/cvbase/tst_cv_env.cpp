// Host environment values: reading, cutting, and the errors for missing values.
#include "cvtest_child.h"

#include "cv_env.h"
#include "cv_init.h"

#include <QtTest>

#include <stdlib.h>
#include <string.h>

class tst_cv_env : public QObject
{
    Q_OBJECT

private slots:
    void readAndCut();
    void missingOrEmpty_data();
    void missingOrEmpty();
    void accessorBeforeInitIsFatal();
};

void tst_cv_env::readAndCut()
{
    const CvChildResult r = cvRunInChild([] {
        setenv("MACHINEID", "ABCDEFGHIJKLMNOPQRSTUVWXY", 1);
        setenv("DISTVERSION", "15.1.0", 1);
        setenv("SYSTEM_MODEL", "CV-9000", 1);
        cv_getenv_init();
        fprintf(stderr, "%s|%s|%s\n", cv_env_machineid(), cv_env_distversion(), cv_env_system_model());
    });
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QByteArray("ABCDEFGHIJKLMNOPQRS|15.1.0|CV-9000\n"));
}

void tst_cv_env::missingOrEmpty_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("unset") << false << QByteArray("ERROR: Environment variable DISTVERSION is not set.\n");
    QTest::newRow("empty") << true << QByteArray("ERROR: Environment variable DISTVERSION is empty string.\n");
}

void tst_cv_env::missingOrEmpty()
{
    QFETCH(bool, set);
    QFETCH(QByteArray, message);
    // The library ends the process with exit(), so it runs in a freshly started image of this
    // program: a forked copy would be leak-checked with the parent's threads gone.
    const CvChildResult r = cvRunInChild([set] {
        setenv("MACHINEID", "m1", 1);
        if (set)
            setenv("DISTVERSION", "", 1);
        else
            unsetenv("DISTVERSION");
        execl("/proc/self/exe", "tst_cv_env", "--getenv-init", static_cast<char *>(nullptr));
    });
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, message);
}

void tst_cv_env::accessorBeforeInitIsFatal()
{
    const CvChildResult r = cvRunInChild([] {
        cv_log_set_stderr_level(CV_LOG_CRITICAL);
        cv_env_system_model();
    });
    QVERIFY(r.abortedBySignal());
    QVERIFY2(QRegularExpression("^\\[General:Critical\\] CV-BUG at cv_env\\.cpp:\\d+/cv_env_system_model\\(\\): "
                                "_cv_env_system_model\\[0\\] == '\\\\0'  cv_getenv_init \\(\\) isn't executed\\.$")
                 .match(r.errLines().value(0))
                 .hasMatch(),
             r.err.constData());
}

int main(int argc, char **argv)
{
    if (argc == 2 && strcmp(argv[1], "--getenv-init") == 0) {
        cv_getenv_init();
        return 0;
    }
    tst_cv_env test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_cv_env.moc"
