#ifndef CVREPORTVIEW_REPORTSETTINGSDIALOG_H
#define CVREPORTVIEW_REPORTSETTINGSDIALOG_H

#include "ui_reportsettingsdialog.h"

#include <QDialog>
#include <QFont>

namespace CVMainWindow {
class ProxySettings;
}

namespace CVReportView {

// The preferences: editor switches, language, start-up view, default template action, the
// query editor's Return key, the automatic view switches and the proxy. Every key is written
// on OK, none on Cancel; the parts that use a setting read it themselves (the language at the
// next start). Deletes itself when closed.
class ReportSettingsDialog : public QDialog, private Ui::PreferencesDialog
{
    Q_OBJECT

public:
    explicit ReportSettingsDialog(QWidget *parent = nullptr);

    void loadSettings();

    // For tests and callers that drive the form.
    QComboBox *languageList() const { return languagecombo; }
    QComboBox *externalModificationList() const { return m_externalcombo; }
    QComboBox *startupViewList() const { return m_starttab; }
    QComboBox *defaultActionList() const { return m_defaultaction; }
    QComboBox *returnKeyList() const { return m_querykey; }
    QCheckBox *lineNumbersCheck() const { return linenumberscheck; }
    QCheckBox *lineHighlightCheck() const { return highlightlinecheck; }
    QCheckBox *syntaxHighlightCheck() const { return syntaxhighlighcheck; }
    QCheckBox *autoSwitchReportCheck() const { return m_autoswitch; }
    QCheckBox *autoSwitchExecuteCheck() const { return m_autoswitchexecute; }
    QTabWidget *tabs() const { return tabwidget; }
    CVMainWindow::ProxySettings *proxySettings() const { return m_proxySettings; }
    // The codes of the translation files in the directory, as the language list offers them.
    static QList<QPair<QString, QString>> translationLanguages(const QString &directory);

signals:
    // Declared for listeners; the main window follows accepted() instead.
    void settingsChanged();

public slots:
    void accept() override;
    void changeTitleFont();
    void changeLabelFont();
    void changeFooterFont();

private:
    void fillLists();
    void chooseFont(QFont *font);

    QFont titleFont;
    QFont labelFont;
    QFont footerFont;
    CVMainWindow::ProxySettings *m_proxySettings;
};

} // namespace CVReportView

#endif
