// Tallyscope's entry point: log options, branding, language, the client library and the
// source of key material, then the main window, shown or running a command-line export.
#include "branding.h"
#include "cachedicon.h"
#include "cv_init.h"
#include "cv_log.h"
#include "cvsingleton.h"
#include "shelllog_p.h"
#include "log.h"
#include "reportmainwindow.h"
#include "startup.h"
#include "terminationsignals.h"
#include "verndal_random.h"

#include <QApplication>
#include <QDateTime>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QStyle>
#include <QStyleFactory>
#include <QTextStream>
#include <QTranslator>

#include <csignal>
#include <cstdlib>
#include <memory>

using namespace CVReportView;

namespace {

// The Motif look is replaced by Cleanlooks, or by Fusion, its successor, where Cleanlooks is
// not installed.
void replaceMotifStyle()
{
    if (qstrcmp(QApplication::style()->metaObject()->className(), "QMotifStyle") != 0)
        return;
    QStyle *style = QStyleFactory::create(QStringLiteral("Cleanlooks"));
    if (!style)
        style = QStyleFactory::create(QStringLiteral("Fusion"));
    if (style)
        QApplication::setStyle(style);
}

} // namespace

int main(int argc, char *argv[])
{
    // A scheduled export on a server has no display: the command-line modes then draw
    // offscreen. The fetchers started later need no platform, so they inherit none.
    const bool display = hasDisplay(argc, argv);
    if (!display)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!display)
        qunsetenv("QT_QPA_PLATFORM");

    QStringList arguments = QCoreApplication::arguments();
    const QStringList received = arguments;
    const LogOptions logOptions = takeLogOptions(arguments);
    Log *programLog = CVSingleton<Log>::instance();
    programLog->setLogFile(logOptions.logFile);
    programLog->setLevel(logOptions.level);

    shellLog(QStringLiteral("Starting %1 Tallyscope version %2").arg(brandWord(), programVersion()),
        Log::Debug);
    // Passwords given on the command line stay out of the log.
    shellLog(QStringLiteral("Program arguments: %1")
            .arg(ReportMainWindow::maskedArguments(received).join(QLatin1Char(' '))),
        Log::Debug);

    std::srand(unsigned(QDateTime::currentSecsSinceEpoch()));
    registerCompiledIcons();
    replaceMotifStyle();

    QCoreApplication::setOrganizationName(organisationName());
    QCoreApplication::setOrganizationDomain(organisationDomain());
    QCoreApplication::setApplicationName(applicationName());
    // String literals are UTF-8 throughout Qt 5; nothing to set for them.

    const QString language = chosenLanguage();
    const QString directory = QCoreApplication::applicationDirPath();
    QTranslator toolkitTranslator;
    toolkitTranslator.load(QStringLiteral("qt_") + language, directory);
    app.installTranslator(&toolkitTranslator);
    QTranslator programTranslator;
    programTranslator.load(QStringLiteral("cvtallyscope_") + language, directory);
    app.installTranslator(&programTranslator);

    QApplication::setWindowIcon(QIcon(windowIconPath()));
    QCoreApplication::addLibraryPath(directory + QStringLiteral("/plugins"));

    cv_log_set_all_levels(4);
    cv_init(0);

    if (!verndal_random_open()) {
        QMessageBox::critical(nullptr, brandWord(), QObject::tr("Failed to generate crypto keys"),
                              QMessageBox::Ok);
        return 1;
    }
    std::signal(SIGPIPE, SIG_IGN);

    arguments.removeFirst();
    auto window = std::make_unique<ReportMainWindow>();
    // From here on the end of the program ends the fetchers and removes their files; a closed
    // terminal (SIGHUP) ends it the same way.
    CV::TerminationSignals terminationSignals({ SIGTERM, SIGINT, SIGHUP });
    QObject::connect(&terminationSignals, &CV::TerminationSignals::received, window.get(),
                     &ReportMainWindow::onTerminationSignal);
    if (!window->parseCommandLine(arguments))
        return 1;

    int status = 1;
    if (window->exportMode() == ReportMainWindow::NoExport && !display) {
        // Offscreen, a window would run on unseen.
        QTextStream(stderr) << QObject::tr("No display is available for the window: set "
                                           "DISPLAY, or export with --create-pdf or "
                                           "--create-csv.")
                            << '\n';
    } else if (window->exportMode() == ReportMainWindow::NoExport) {
        window->show();
        status = app.exec();
    } else if (window->startCommandLineExport()) {
        status = app.exec();
    }
    shellLog(QStringLiteral("Exited main event loop."), Log::Debug);
    window.reset();
    return status;
}
