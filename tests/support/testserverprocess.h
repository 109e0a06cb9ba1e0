#ifndef CV_TESTSERVERPROCESS_H
#define CV_TESTSERVERPROCESS_H

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

// Runs cvdb-testserver (from CV_BIN_DIR) for one test: start() launches it on the test's own
// loopback address and returns once it prints "listening on"; stop(), or the destructor, ends
// it with SIGTERM. Every end-to-end test takes its own address (127.0.0.N) because clients
// always dial port 42000 and ctest runs test programs side by side.
//
//     TestServerProcess server(QStringLiteral("127.0.0.7"));
//     QVERIFY2(server.start({ QStringLiteral("--seed=7") }), qPrintable(server.errorString()));
//     ... talk to 127.0.0.7 port 42000 ...
//     QVERIFY2(server.stop(), qPrintable(server.errorString()));
class TestServerProcess
{
public:
    static const char *const defaultUser;      // the server's built-in "tester"
    static const char *const defaultPassword;  // and "tallyscope"

    explicit TestServerProcess(const QString &address);
    ~TestServerProcess();
    TestServerProcess(const TestServerProcess &) = delete;
    TestServerProcess &operator=(const TestServerProcess &) = delete;

    // The full path of the server program.
    static QString program();

    // Starts the server with --listen=address and the given further arguments and waits until
    // it is listening. When --print-fingerprint is among them, fingerprint() holds its output.
    // False, with errorString() and the server's standard error, when it does not come up.
    bool start(const QStringList &arguments = QStringList());
    // SIGTERM, then waits for the end. True when the server ended by itself with exit code 0
    // (a sanitizer report or a crash makes it false).
    bool stop();

    bool isRunning() const;
    QString address() const { return m_address; }
    QString fingerprint() const { return m_fingerprint; }
    QString errorString() const { return m_error; }
    // What the server wrote on standard error so far.
    QByteArray standardError();

private:
    QString m_address;
    std::unique_ptr<QProcess> m_process;
    QString m_fingerprint;
    QString m_error;
    QByteArray m_stderr;
};

#endif
