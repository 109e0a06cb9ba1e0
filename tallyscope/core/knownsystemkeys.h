#ifndef CVREPORTVIEW_KNOWNSYSTEMKEYS_H
#define CVREPORTVIEW_KNOWNSYSTEMKEYS_H

#include <QCoreApplication>
#include <QString>

namespace CVReportView {

// The keys of the systems Tallyscope has logged in to, trusted on first use: the first
// successful log-in to an address (by a connection of the program or by a fetcher it started)
// records the SHA-256 fingerprint of the server's key; every later connection to that address
// expects that key and sends no log-in to a server that shows another one.
//
// The owner-only file known_systems of the user's configuration directory holds one line per
// system, its address and its fingerprint (64 lowercase hex digits) separated by a blank:
//     127.0.0.5 3f0c...e9
// Lines starting with "#" and blank lines are skipped, and kept when a line is added; any other
// line that is not an address and a fingerprint makes the file unusable. A line is never
// replaced: a system whose key was changed on purpose is forgotten by removing its line.
// Addresses are compared without regard to case.
class KnownSystemKeys
{
    Q_DECLARE_TR_FUNCTIONS(CVReportView::KnownSystemKeys)

public:
    enum Outcome {
        Remembered,    // the line was added
        AlreadyKnown,  // the address has that fingerprint already
        Differs,       // the address has another fingerprint, which stays
        Failed         // nothing could be written (logged)
    };

    // ~/.Valmora/known_systems
    static QString filePath();

    // The fingerprint remembered for the address, lowercase hex; empty when none is. A file
    // that is there but cannot be used (a link, not a regular file, not the user's, larger
    // than 1 MiB, unreadable, a damaged line) gives an empty result too, and problem then says
    // what is wrong with it: a connection that asks must then send no log-in (unusableText),
    // as it cannot check the key.
    static QString fingerprint(const QString &address, QString *problem = nullptr);

    // What the user is told when the file cannot be used: it names the file and the problem.
    static QString unusableText(const QString &address, const QString &problem);

    // Records the fingerprint (64 hex digits) of a system logged in to, unless its address
    // has one already.
    static Outcome remember(const QString &address, const QString &fingerprint);

    // What the user is told when a system shows a key other than the remembered one.
    static QString mismatchText(const QString &address, const QString &remembered,
                                const QString &offered);

    // Whether the text is a fingerprint: 64 hex digits.
    static bool isFingerprint(const QString &text);
};

} // namespace CVReportView

#endif
