#ifndef CVREPORTVIEW_EDITORSETTINGS_H
#define CVREPORTVIEW_EDITORSETTINGS_H

// Keys of the template editor in the settings group "Reports" (settingskeys.h); the preferences
// dialog writes the three switches. "::" in the splitter and recent-file keys is part of the key
// name, not a group.
namespace CVReportView {

constexpr const char editorFontSettingsKey[] = "EditorFont";
constexpr const char editorSyntaxHighlightSettingsKey[] = "EditorSyntaxHighlight";
constexpr const char editorLineHighlightSettingsKey[] = "EditorLineHighlight";
constexpr const char editorLineNumbersVisibleSettingsKey[] = "EditorLineNumbersVisible";
constexpr const char editorWrapModeSettingsKey[] = "EditorWrapMode";

constexpr const char editorSplitLayoutSettingsKey[] = "Reports::EditorSplitLayout";
constexpr const char executionSplitterSettingsKey[] = "Reports::ExecutionSplitter";
constexpr const char recentFilesSettingsKey[] = "Reports::RecentFiles";

} // namespace CVReportView

#endif
