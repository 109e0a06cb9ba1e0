// What the Template's tests share: its messages and the program log as text, stand-ins for
// the page builder and for a connected system, and files written for a test.
#ifndef TEMPLATETESTING_H
#define TEMPLATETESTING_H

#include "cvsingleton.h"
#include "fallbackserver.h"
#include "log.h"
#include "template.h"
#include "templatepage.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QSignalSpy>
#include <QSourceLocation>
#include <QStringList>
#include <QTemporaryFile>

// How long a run may take to hand out its pages.
const int eventTimeout = 60000;

// Runs the event loop until the run has handed out its pages.
inline bool waitForPages(CVReportView::Template *tpl)
{
    QSignalSpy finished(tpl, &CVReportView::Template::finishedLoading);
    return finished.wait(eventTimeout);
}

// Makes home the home directory, with the style sheet that every run looks for, so that runs
// neither touch the user's ~/.Valmora nor report a missing style sheet.
inline bool useTestHome(const QString &home)
{
    qputenv("HOME", home.toLocal8Bit());
    const QString path = home + QStringLiteral("/.Valmora/templates/default.css");
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("p {}") == 4;
}

// Every message of a Template, in order.
class MessageLog : public QObject
{
public:
    struct Message
    {
        QString text;
        CVReportView::Log::LogLevel level;
        QSourceLocation location;
    };

    explicit MessageLog(CVReportView::Template *tpl)
    {
        connect(tpl, &CVReportView::Template::message, this,
                [this](const QString &text, CVReportView::Log::LogLevel level,
                       const QSourceLocation &location) {
                    messages.append({ text, level, location });
                });
    }

    QStringList texts() const
    {
        QStringList list;
        for (const Message &message : messages)
            list << message.text;
        return list;
    }
    // Texts of one level.
    QStringList texts(CVReportView::Log::LogLevel level) const
    {
        QStringList list;
        for (const Message &message : messages) {
            if (message.level == level)
                list << message.text;
        }
        return list;
    }
    // The first message with the text, or null.
    const Message *find(const QString &text) const
    {
        for (const Message &message : messages) {
            if (message.text == text)
                return &message;
        }
        return nullptr;
    }
    bool contains(const QString &text) const { return find(text) != nullptr; }
    // Whether any message holds the text anywhere.
    bool mentions(const QString &part) const
    {
        for (const Message &message : messages) {
            if (message.text.contains(part))
                return true;
        }
        return false;
    }
    void clear() { messages.clear(); }

    QList<Message> messages;
};

// The program log, written to a file at level Debug while an object of this type lives.
class ProgramLog
{
public:
    ProgramLog()
    {
        file.open();
        log()->setLogFile(file.fileName());
        log()->setLevel(CVReportView::Log::Debug);
    }
    ~ProgramLog() { log()->setLevel(CVReportView::Log::Error); }

    QString text() const
    {
        QFile read(file.fileName());
        return read.open(QIODevice::ReadOnly) ? QString::fromUtf8(read.readAll()) : QString();
    }

    // Writes the Template's messages to the program log too, as the main window does.
    static void follow(CVReportView::Template *tpl)
    {
        QObject::connect(tpl, &CVReportView::Template::message, log(),
                         qOverload<const QString &, CVReportView::Log::LogLevel,
                                   const QSourceLocation &>(&CVReportView::Log::addMsg));
    }

private:
    static CVReportView::Log *log() { return CVSingleton<CVReportView::Log>::instance(); }

    QTemporaryFile file;
};

// A page that records what the Template asks of it.
class FakePage : public CVReportView::TemplatePage
{
public:
    void setMargins(qreal l, qreal r, qreal t, qreal b) override
    {
        left = l;
        right = r;
        top = t;
        bottom = b;
    }
    void parsePage(const QDomNode &page, const QPersistentModelIndex &pageTask) override
    {
        id = page.toElement().attribute(QStringLiteral("id"));
        task = pageTask;
        if (onParse)
            onParse(page);
    }
    // A fake page queues no work.
    void settle() override {}

    qreal left = -1, right = -1, top = -1, bottom = -1;
    QString id;
    QPersistentModelIndex task;
    std::function<void(const QDomNode &)> onParse;
};

// Makes FakePages; margins "top,right,bottom,left" in plain device pixels when given.
class FakePageFactory : public CVReportView::PageFactory
{
public:
    CVReportView::TemplatePage *createPage(CVReportView::Template *tpl) override
    {
        creator = tpl;
        auto *page = new FakePage;
        page->onParse = onParse;
        return page;
    }
    void parseMargins(const QDomElement &element, qreal *left, qreal *right, qreal *top,
                      qreal *bottom) override
    {
        const QStringList parts = element.attribute(QStringLiteral("margins")).split(',');
        if (parts.size() == 4) {
            *top = parts.at(0).toDouble();
            *right = parts.at(1).toDouble();
            *bottom = parts.at(2).toDouble();
            *left = parts.at(3).toDouble();
        }
    }

    CVReportView::Template *creator = nullptr;
    std::function<void(const QDomNode &)> onParse;
};

class FakeServer : public CVReportView::FallbackServer
{
public:
    QString address() const override { return m_address; }
    QString username() const override { return m_username; }
    QString password() const override { return m_password; }
    int protocolMajor() const override { return major; }
    int protocolMinor() const override { return minor; }

    QString m_address = QStringLiteral("fallback.example");
    QString m_username = QStringLiteral("fallbackuser");
    QString m_password = QStringLiteral("fallback-secret");
    int major = 15;
    int minor = 1;
};

inline bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(content) == content.size();
}

// What the sqlite3 program prints for the statements, as a user would look at the file.
inline QString sqlite3(const QString &file, const QString &sql,
                       const QStringList &options = QStringList())
{
    QProcess process;
    process.start(QStringLiteral("sqlite3"),
                  QStringList{ QStringLiteral("-batch") } + options + QStringList{ file, sql });
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("sqlite3 failed: ") + QString::fromUtf8(process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

inline QDomElement parseElement(const QString &xml, QDomDocument *document)
{
    document->setContent(xml);
    return document->documentElement();
}

#endif
