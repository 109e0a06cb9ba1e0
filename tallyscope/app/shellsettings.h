#ifndef CVREPORTVIEW_SHELLSETTINGS_H
#define CVREPORTVIEW_SHELLSETTINGS_H

// Settings keys of the application shell, in the program's own settings scope.
namespace CVReportView {

constexpr const char languageSettingsKey[] = "language";
constexpr const char editorAutoReloadSettingsKey[] = "Reports/EditorAutoReload";
constexpr const char startupViewSettingsKey[] = "Reports/StartupView";
constexpr const char defaultActionSettingsKey[] = "Reports/DefaultAction";
constexpr const char sqlEditorReturnActionSettingsKey[] = "Reports/SqlEditorReturnAction";
constexpr const char autoSwitchReportTabSettingsKey[] = "Reports/AutoSwitchReportTab";
constexpr const char autoSwitchExecuteTabSettingsKey[] = "Reports/AutoSwitchExecuteTab";

} // namespace CVReportView

#endif
