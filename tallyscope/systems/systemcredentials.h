#ifndef SYSTEMCREDENTIALS_H
#define SYSTEMCREDENTIALS_H

#include <QByteArray>
#include <QString>

namespace CVReportView {

// How system passwords are kept outside memory: in the settings ("Password") and in system
// connection URLs. Both hold the password sealed (ChaCha20-Poly1305) with a key of the user's
// own, kept in the owner-only file systems.key of the user's configuration directory. Whoever
// reads the settings or a stored URL alone learns nothing of the password.
//
// Older settings hold qCompress of the UTF-8 bytes; those are still read. When the key file
// can neither be read nor made, passwords are written in that older form (and it is logged).
// Sealing is deterministic (the nonce comes from a keyed hash of the password), so the same
// password gives the same URL every time.
class SystemCredentials
{
public:
    // For the settings value "Password".
    static QByteArray storedPassword(const QString &password);
    // Reads both forms; a missing value gives a null string, data that does not open an
    // empty one.
    static QString passwordFromStored(const QByteArray &stored);

    // The password component of a system URL: the stored form, percent-encoded.
    static QString urlPassword(const QString &password);
    // The reverse, from QUrl::password(QUrl::FullyDecoded).
    static QString passwordFromUrl(const QString &component);

    // ~/.Valmora/systems.key
    static QString keyFilePath();
};

} // namespace CVReportView

#endif
