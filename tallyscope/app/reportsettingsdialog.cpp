/*
 * Shows the preferences dialog and keeps it in step with QSettings. fillLists first fills each
 * combo box with visible text and a stored value. loadSettings then selects the items that match
 * the saved values, and accept writes the current choices back and closes the dialog. That order
 * matters, because selectValue can only find items that already exist. A proxy page is added as a
 * tab and loads and saves its own settings, and three font choosers edit the dialog's font members
 * through QFontDialog.
 */
#include "reportsettingsdialog.h"

#include "branding.h"
#include "editorsettings.h"
#include "proxysettings.h"
#include "settingskeys.h"
#include "shellsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDialog>
#include <QLocale>
#include <QSettings>

namespace CVReportView {

namespace {

// Joins the reports group and the key with a slash, so the setting lives inside that group rather
// than at the top level.
QString reportsKey(const char *key)
{
    return QLatin1String(reportsSettingsGroup) + QLatin1Char('/') + QLatin1String(key);
}

// The first item whose stored value equals the value; none is current when nothing matches.
void selectValue(QComboBox *list, const QVariant &value)
{
    // Setting -1 first means a stored value with no matching item leaves nothing selected.
    // Comparing as strings lets an unsigned 2 match item data 2u.
    list->setCurrentIndex(-1);
    for (int i = 0; i < list->count(); ++i) {
        if (list->itemData(i).toString() == value.toString()) {
            list->setCurrentIndex(i);
            return;
        }
    }
}

QVariant currentValue(const QComboBox *list)
{
    // With nothing selected, an empty string is stored; read back through toUInt, that empty
    // string becomes 0.
    return list->currentIndex() < 0 ? QVariant(QString()) : list->currentData();
}

} // namespace

ReportSettingsDialog::ReportSettingsDialog(QWidget *parent)
    : QDialog(parent), m_proxySettings(nullptr)
{
    // The dialog frees itself when closed, so a caller must not keep a pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    setupUi(this);
    setWindowTitle(tr("%1 - Preferences").arg(brandWord()));
    fillLists();
    m_proxySettings = new CVMainWindow::ProxySettings(tabwidget);
    tabwidget->addTab(m_proxySettings, tr("Proxy"));
    // Runs last, because it needs both the filled lists and the proxy page.
    loadSettings();
}

// Turns each .qm file in the directory, sorted by name, into a pair of language name and code. For
// example, cvtallyscope_de.qm becomes the code de and the name German. A file without the prefix
// keeps its whole name minus .qm.
QList<QPair<QString, QString>> ReportSettingsDialog::translationLanguages(const QString &directory)
{
    QList<QPair<QString, QString>> languages;
    const QStringList files = QDir(directory).entryList(
        QStringList() << QStringLiteral("*.qm"), QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (QString code : files) {
        code.remove(QStringLiteral("cvtallyscope_"));
        code.remove(QStringLiteral(".qm"));
        languages.append(qMakePair(QLocale::languageToString(QLocale(code).language()), code));
    }
    return languages;
}

void ReportSettingsDialog::fillLists()
{
    // An empty value stands for the system language.
    languagecombo->addItem(tr("System Language"), QString());
    languagecombo->addItem(QStringLiteral("English"), QStringLiteral("en"));
    const auto languages = translationLanguages(QCoreApplication::applicationDirPath());
    for (const auto &language : languages)
        languagecombo->addItem(language.first, language.second);

    // The stored numbers 0, 2 and 1 do not follow the display order; only the values are saved.
    m_externalcombo->addItem(tr("Prompt user"), 0u);
    m_externalcombo->addItem(tr("Always reload"), 2u);
    m_externalcombo->addItem(tr("Ignore changes"), 1u);

    // The English names are stored and their translations are shown, so the saved start view does
    // not depend on the interface language.
    static const char *const views[] = { QT_TR_NOOP("Templates"), QT_TR_NOOP("Editor"),
                                         QT_TR_NOOP("Execute"), QT_TR_NOOP("Database"),
                                         QT_TR_NOOP("Viewer") };
    for (const char *view : views)
        m_starttab->addItem(tr(view), QString::fromLatin1(view));

    m_querykey->addItem(tr("New line"), QStringLiteral("newline"));
    m_querykey->addItem(tr("Execute"), QStringLiteral("execute"));

    m_defaultaction->addItem(tr("Run template"), 2u);
    m_defaultaction->addItem(tr("Edit template"), 1u);
}

void ReportSettingsDialog::loadSettings()
{
    QSettings settings;
    selectValue(languagecombo, settings.value(QLatin1String(languageSettingsKey)).toString());
    // The defaults apply when nothing is stored: auto-reload value 0 ("Prompt user"), default
    // action 1 ("Edit template"), the Editor start view and the execute return action.
    selectValue(m_externalcombo,
                settings.value(QLatin1String(editorAutoReloadSettingsKey), 0u).toUInt());
    selectValue(m_defaultaction,
                settings.value(QLatin1String(defaultActionSettingsKey), 1u).toUInt());
    selectValue(m_starttab,
                settings.value(QLatin1String(startupViewSettingsKey), QStringLiteral("Editor"))
                    .toString());
    selectValue(m_querykey, settings.value(QLatin1String(sqlEditorReturnActionSettingsKey),
                                           QStringLiteral("execute")));

    // The editor's display switches are read from the reports group, while the other settings are
    // top-level keys.
    linenumberscheck->setChecked(
        settings.value(reportsKey(editorLineNumbersVisibleSettingsKey), true).toBool());
    highlightlinecheck->setChecked(
        settings.value(reportsKey(editorLineHighlightSettingsKey), true).toBool());
    syntaxhighlighcheck->setChecked(
        settings.value(reportsKey(editorSyntaxHighlightSettingsKey), true).toBool());
    m_autoswitch->setChecked(
        settings.value(QLatin1String(autoSwitchReportTabSettingsKey), true).toBool());
    m_autoswitchexecute->setChecked(
        settings.value(QLatin1String(autoSwitchExecuteTabSettingsKey), false).toBool());

    m_proxySettings->loadSettings();
}

void ReportSettingsDialog::accept()
{
    QSettings settings;
    settings.setValue(QLatin1String(languageSettingsKey), currentValue(languagecombo).toString());
    settings.setValue(QLatin1String(editorAutoReloadSettingsKey),
                      currentValue(m_externalcombo).toUInt());
    settings.setValue(reportsKey(editorLineHighlightSettingsKey), highlightlinecheck->isChecked());
    settings.setValue(reportsKey(editorLineNumbersVisibleSettingsKey),
                      linenumberscheck->isChecked());
    settings.setValue(reportsKey(editorSyntaxHighlightSettingsKey),
                      syntaxhighlighcheck->isChecked());
    settings.setValue(QLatin1String(startupViewSettingsKey), currentValue(m_starttab).toString());
    settings.setValue(QLatin1String(autoSwitchReportTabSettingsKey), m_autoswitch->isChecked());
    settings.setValue(QLatin1String(autoSwitchExecuteTabSettingsKey),
                      m_autoswitchexecute->isChecked());
    settings.setValue(QLatin1String(defaultActionSettingsKey),
                      currentValue(m_defaultaction).toUInt());
    settings.setValue(QLatin1String(sqlEditorReturnActionSettingsKey),
                      currentValue(m_querykey).toString());
    m_proxySettings->saveSettings();
    // Saves before closing, because the base accept closes the dialog and the close attribute then
    // deletes it.
    QDialog::accept();
}

// Replaces the font only when the user confirms; cancelling leaves it as it was.
void ReportSettingsDialog::chooseFont(QFont *font)
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, *font, this);
    if (ok)
        *font = chosen;
}

void ReportSettingsDialog::changeTitleFont()
{
    chooseFont(&titleFont);
}

void ReportSettingsDialog::changeLabelFont()
{
    chooseFont(&labelFont);
}

void ReportSettingsDialog::changeFooterFont()
{
    chooseFont(&footerFont);
}

} // namespace CVReportView
