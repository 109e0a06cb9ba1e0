#include "testserverprocess.h"

#include <QDir>
#include <QElapsedTimer>

#include <csignal>
#include <sys/prctl.h>

namespace {

// A test that crashes must not leave its server holding the address for the next run: the
// server gets SIGTERM when the test process dies.
class ChildOfTest : public QProcess
{
protected:
    void setupChildProcess() override { prctl(PR_SET_PDEATHSIG, SIGTERM); }
};

// Generous: the sanitizer build under a loaded machine starts slowly. Not a speed check.
const int startLimitMs = 60000;
const int stopLimitMs = 30000;

} // namespace

const char *const TestServerProcess::defaultUser = "tester";
const char *const TestServerProcess::defaultPassword = "tallyscope";

TestServerProcess::TestServerProcess(const QString &address)
    : m_address(address)
{
}

TestServerProcess::~TestServerProcess()
{
    if (isRunning())
        stop();
}

QString TestServerProcess::program()
{
    return QDir(QString::fromLocal8Bit(qgetenv("CV_BIN_DIR"))).filePath(
            QStringLiteral("cvdb-testserver"));
}

bool TestServerProcess::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

QByteArray TestServerProcess::standardError()
{
    if (m_process)
        m_stderr += m_process->readAllStandardError();
    return m_stderr;
}

bool TestServerProcess::start(const QStringList &arguments)
{
    if (isRunning())
        stop();
    m_error.clear();
    m_fingerprint.clear();
    m_stderr.clear();
    m_process = std::make_unique<ChildOfTest>();
    m_process->setProgram(program());
    m_process->setArguments(QStringList { QStringLiteral("--listen=") + m_address } + arguments);
    m_process->start(QIODevice::ReadOnly);
    if (!m_process->waitForStarted(startLimitMs)) {
        m_error = QStringLiteral("%1 did not start: %2").arg(program(), m_process->errorString());
        return false;
    }

    const QByteArray ready = "listening on ";
    const bool wantsFingerprint = arguments.contains(QStringLiteral("--print-fingerprint"));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < startLimitMs) {
        while (m_process->canReadLine()) {
            const QByteArray line = m_process->readLine().trimmed();
            if (line.startsWith(ready))
                return true;
            if (wantsFingerprint && m_fingerprint.isEmpty())
                m_fingerprint = QString::fromLatin1(line);
        }
        if (m_process->state() == QProcess::NotRunning)
            break;
        m_process->waitForReadyRead(100);
    }
    m_error = QStringLiteral("cvdb-testserver on %1 did not come up: %2")
            .arg(m_address, QString::fromLocal8Bit(standardError()).trimmed());
    m_process->kill();
    m_process->waitForFinished(stopLimitMs);
    return false;
}

bool TestServerProcess::stop()
{
    if (!m_process)
        return false;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(stopLimitMs)) {
            m_process->kill();
            m_process->waitForFinished(stopLimitMs);
            m_error = QStringLiteral("cvdb-testserver on %1 ignored SIGTERM").arg(m_address);
            return false;
        }
    }
    standardError();
    if (m_process->exitStatus() != QProcess::NormalExit) {
        m_error = QStringLiteral("cvdb-testserver on %1 crashed: %2")
                .arg(m_address, QString::fromLocal8Bit(m_stderr).trimmed());
        return false;
    }
    if (m_process->exitCode() != 0) {
        m_error = QStringLiteral("cvdb-testserver on %1 ended with exit code %2: %3")
                .arg(m_address)
                .arg(m_process->exitCode())
                .arg(QString::fromLocal8Bit(m_stderr).trimmed());
        return false;
    }
    return true;
}
