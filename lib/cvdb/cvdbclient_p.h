// The protocol-version comparison of CVDB::Client, on its own for testing.
#ifndef CVDBCLIENT_P_H
#define CVDBCLIENT_P_H

#include <QString>
#include <QtGlobal>

namespace CVDB {
namespace Internal {

enum class VersionCheck {
    Compatible,      // majors and minors equal; patch levels are never compared
    ClientUnchecked, // the client's word decodes to 0.0.0
    ServerUnchecked, // the server's word decodes to 0.0.0
    Incompatible
};

VersionCheck compareProtocolVersions(quint32 client, quint32 server);
// "major.minor" of a version word.
QString majorMinorText(quint32 word);

} // namespace Internal
} // namespace CVDB

#endif
