#ifndef SYSTEMKEYS_P_H
#define SYSTEMKEYS_P_H

#include <QLatin1String>

// Keys of a system's group in the tree of systems, shared by SystemStore and the system
// manager so that a system written by either reads back the same through the other.
namespace CVReportView {
namespace SystemKeys {

const QLatin1String address("Address");
const QLatin1String username("Username");
const QLatin1String password("Password");
const QLatin1String autoConnect("AutoConnect");
const QLatin1String lastSelected("LastSelected");
const QLatin1String defaultView("DefaultView");
const QLatin1String useCompression("UseCompression");
const QLatin1String syncedSystems("SyncedSystems");
const QLatin1String differentPasswords("DifferentPasswords");
const QLatin1String useProxy("UseProxy");
const QLatin1String folderOpen("FolderOpen");

// The word in front of the manager's titles.
const QLatin1String productWord("Corvane");

} // namespace SystemKeys
} // namespace CVReportView

#endif
