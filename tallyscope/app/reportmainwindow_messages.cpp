// The run's messages, the report's links into the template, quick connect and the system
// manager, server notices, the about box, the support page and the debug switch.
#include "reportmainwindow.h"

#include "branding.h"
#include "buttonselector.h"
#include "cachedicon.h"
#include "cvdb_api_version.h"
#include "cvsingleton.h"
#include "shelllog_p.h"
#include "mainwidget.h"
#include "messagewidget.h"
#include "quickconnectdialog.h"
#include "reportsystemmanager.h"
#include "systemhandler.h"
#include "templateeditor.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QStatusBar>
#include <QUrl>

namespace CVReportView {

namespace {

MessageItem::MessageTypes messageType(Log::LogLevel level)
{
    switch (level) {
    case Log::Info:
        return MessageItem::Info;
    case Log::CriticalError:
        return MessageItem::Error;
    case Log::Error:
        return MessageItem::Warning;
    default:
        return MessageItem::Verbose;
    }
}

} // namespace

void ReportMainWindow::handleMessage(const QString &message, Log::LogLevel level,
                                     const QSourceLocation &location)
{
    const QTime time = QTime::currentTime();
    CVSingleton<Log>::instance()->addMsg(message, level, location, time);
    // An export whose run reported an error would write a file that lacks something.
    if (level == Log::CriticalError && m_exportMode != NoExport)
        m_runErrors << message;
    else if (level == Log::Error && m_exportMode != NoExport)
        m_lastRunError = message;
    editorHost()->messageWidget->add(message, messageType(level), time, location);
}

void ReportMainWindow::onReportItemActivated(const QSourceLocation &location)
{
    m_viewSelector->setCurrentIndex(EditorViewIndex);
    shellLog(QStringLiteral("Activated item at location: %1:%2")
            .arg(location.uri().toString(), QString::number(location.line())),
        Log::Debug);
    // The report counts the template's lines from 0, the editor from 1.
    if (TemplateEditor *editor = editorHost()->editorForUrl(location.uri()))
        editor->setCursorPosition(int(location.line()) + 1, int(location.column()));
}

void ReportMainWindow::systemQuickConnect(const QString &address, const QString &user,
                                          const QString &password)
{
    CVMainWindow::QuickConnectDialog dialog(window());
    dialog.setAddress(address);
    dialog.setUsername(user);
    dialog.setPassword(password);
    if (dialog.exec() == QDialog::Accepted) {
        m_systemHandler->systemConnect(dialog.address(), dialog.username(), dialog.password(),
                                       false, false, QString());
        dialog.close();
    }
}

void ReportMainWindow::onSystemManager()
{
    ReportSystemManager *manager = CVSingleton<ReportSystemManager>::instance();
    if (manager->isVisible()) {
        manager->raise();
        manager->activateWindow();
    } else {
        manager->show();
    }
    if (manager->exec() == QDialog::Accepted)
        m_systemHandler->systemConnect(manager->selectedSystem().toUrl(), false);
}

void ReportMainWindow::onAbout()
{
    unsigned major = 0, minor = 0, patch = 0;
    cvdb_api_version_decode(CVDB_API_PROTOCOL_VERSION, &major, &minor, &patch);
    const QString protocol = QStringLiteral("%1.%2").arg(major).arg(minor);
    const QString text =
        tr("<b>%1 Tallyscope v%2</b>").arg(brandWord(), programVersion()) + aboutNotice()
        + tr("<br><br>Build date: %1 %2<br>Protocol version: %3")
              .arg(QStringLiteral(__DATE__), QStringLiteral(__TIME__), protocol);
    QMessageBox box(QMessageBox::NoIcon, tr("About %1 Tallyscope").arg(brandWord()), text,
                    QMessageBox::Ok, this, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.setTextFormat(Qt::RichText);
    box.setDefaultButton(QMessageBox::Ok);
    box.setIconPixmap(cachedIcon(QStringLiteral("about.png")).pixmap(48, 48));
    box.exec();
}

void ReportMainWindow::onRequestSupport()
{
    QDesktopServices::openUrl(QUrl(supportUrl()));
}

void ReportMainWindow::debugToggle()
{
    const bool enabled = !m_templateEngine->debugMode;
    m_templateEngine->debugMode = enabled;
    m_systemHandler->setDebugMode(enabled);
    const QString word = enabled ? QStringLiteral("enabled") : QStringLiteral("disabled");
    shellLog(QStringLiteral("Debug mode %1 from GUI.").arg(word), Log::Debug);
    editorHost()->messageWidget->add(tr("Debug mode %1.").arg(word), MessageItem::Info);
}

void ReportMainWindow::showNotice(const QString &text, Log::LogLevel level,
                                  const QString &system, const QString &boxTitle)
{
    // Never in an export: nobody is there to click it away.
    if (m_exportMode == NoExport) {
        // The panel and the status bar keep the notice after the box is gone.
        const QString line = QString(text)
                                 .replace(QLatin1String(".\n"), QLatin1String(". "))
                                 .replace(QLatin1Char('\n'), QLatin1String(". "));
        editorHost()->messageWidget->add(line, messageType(level), QTime::currentTime());
        statusBar()->showMessage(line);
        m_statusNotice = line;
        m_statusNoticeSystem = system;
        m_statusNoticeTemplate.clear();
        // Shown without a loop of its own: the connection's handling and a run go on while
        // it waits for its OK. A critical error reaches every command the system had pending:
        // while its box is open, the others are lines of the panel, not boxes on top of it.
        if (!boxTitle.isEmpty()) {
            QPointer<QMessageBox> &open = m_noticeBoxes[qMakePair(system, boxTitle)];
            if (!open) {
                open = new QMessageBox(QMessageBox::Critical, boxTitle, text, QMessageBox::Ok,
                                       this);
                open->setAttribute(Qt::WA_DeleteOnClose);
                open->show();
            }
        }
    }
    shellLog(text, level);
}

void ReportMainWindow::onSystemStatusChanged(const QString &system,
                                             CVDBServer::ServerStatus status)
{
    // A log-in that succeeded makes the system's earlier failure on the status bar untrue;
    // the messages panel keeps it as history.
    if (status != CVDBServer::Connected || m_statusNoticeSystem.isEmpty()
        || system != m_statusNoticeSystem)
        return;
    if (statusBar()->currentMessage() == m_statusNotice)
        statusBar()->clearMessage();
    m_statusNotice.clear();
    m_statusNoticeSystem.clear();
}

QString ReportMainWindow::systemTitle(const QString &address) const
{
    const CVDBServer *server = m_systemHandler->server(address);
    const QString name = server ? server->name() : QString();
    return name.isEmpty() || name == address ? address
                                             : QStringLiteral("%1 (%2)").arg(name, address);
}

void ReportMainWindow::onSystemRestartInProgress(const QString &system, const QString &reason)
{
    showNotice(tr("System %1 is going to reboot.\nReason: %2").arg(systemTitle(system), reason),
               Log::Info, system, tr("%1 - System Reboot").arg(brandWord()));
}

void ReportMainWindow::onConfigurationReloadInProgress(const QString &system,
                                                       const QString &reason)
{
    showNotice(tr("System %1 is going to reload its configuration.\nReason: %2")
                       .arg(systemTitle(system), reason),
               Log::Info, system, tr("%1 - Configuration Reload").arg(brandWord()));
}

void ReportMainWindow::onSystemCriticalError(const QString &system, cvdb_api_msg_cid_t cid,
                                             const QString &reason)
{
    QString text = tr("A critical error occured for system %1").arg(systemTitle(system));
    if (cid != 0)
        text += tr(", command %1").arg(cid);
    text += tr("\nReason: %1").arg(reason);
    showNotice(text, Log::CriticalError, system, tr("%1 - Critical Error").arg(brandWord()));
    m_systemHandler->systemRemove(system);
}

void ReportMainWindow::setErrorState(int state)
{
    // A plain error after a critical one does not make the export write its file again.
    m_exportStatus = qMax(m_exportStatus, state);
}

} // namespace CVReportView
