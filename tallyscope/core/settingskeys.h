#ifndef SETTINGSKEYS_H
#define SETTINGSKEYS_H

// Settings keys and groups that several parts of Tallyscope share.
namespace CVReportView {

constexpr const char recentSystemsSettingsKey[] = "RecentSystems";
constexpr const char fileDialogDirSettingsKey[] = "FileDialogDir";
constexpr const char reportsSettingsGroup[] = "Reports";

} // namespace CVReportView

#endif
