#include "systemcredentials.h"

#include "systemslog_p.h"
#include "templatepaths.h"

#include <QFile>
#include <QRandomGenerator>

#include <nettle/chacha-poly1305.h>
#include <nettle/hmac.h>
#include <nettle/memops.h>

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CVReportView {

namespace {

// Sealed form: magic, nonce, cipher text, tag. A qCompress value would need an uncompressed
// length of about 1.1 GB to begin with these bytes.
const QByteArray sealMagic = QByteArrayLiteral("CVS1");
const int keySize = CHACHA_POLY1305_KEY_SIZE;
const int nonceSize = CHACHA_POLY1305_NONCE_SIZE;
const int tagSize = CHACHA_POLY1305_DIGEST_SIZE;
const char associatedData[] = "cvtallyscope system password";

// The key of the file at path, or empty. The file must be a regular file of the user's own
// holding exactly the key; looser permissions are tightened.
QByteArray readKey(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    char bytes[keySize];
    struct stat info;
    bool fine = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid()
                && info.st_size == keySize;
    if (fine && (info.st_mode & 077))
        fine = fchmod(fd, 0600) == 0;
    if (fine)
        fine = ::read(fd, bytes, sizeof bytes) == keySize;
    ::close(fd);
    const QByteArray key = fine ? QByteArray(bytes, keySize) : QByteArray();
    explicit_bzero(bytes, sizeof bytes);
    return key;
}

// Writes a new random key beside path and links it into place, so that a second program
// making its key at the same moment keeps the first one.
void createKey(const QString &path)
{
    QByteArray pattern = QFile::encodeName(path) + ".XXXXXX";
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return;
    quint32 words[keySize / 4];
    QRandomGenerator::system()->fillRange(words);
    const bool written = ::write(fd, words, sizeof words) == ssize_t(sizeof words)
                         && fsync(fd) == 0;
    explicit_bzero(words, sizeof words);
    ::close(fd);
    if (written)
        link(pattern.constData(), QFile::encodeName(path).constData());
    unlink(pattern.constData());
}

QByteArray userKey()
{
    static QString cachedPath;
    static QByteArray cachedKey;
    const QString path = SystemCredentials::keyFilePath();
    if (path == cachedPath)
        return cachedKey;
    QByteArray key = readKey(path);
    if (key.isEmpty() && !QFile::exists(path)) {
        createKey(path);
        key = readKey(path);
    }
    if (key.isEmpty())
        systemsLogError(QStringLiteral("SystemCredentials: No usable key in %1: system passwords "
                                       "are stored compressed only.")
                                .arg(path));
    cachedPath = path;
    cachedKey = key;
    return key;
}

QByteArray subkey(const QByteArray &key, const char *purpose)
{
    struct hmac_sha256_ctx hmac;
    hmac_sha256_set_key(&hmac, size_t(key.size()), reinterpret_cast<const uint8_t *>(key.data()));
    hmac_sha256_update(&hmac, strlen(purpose), reinterpret_cast<const uint8_t *>(purpose));
    QByteArray result(SHA256_DIGEST_SIZE, '\0');
    hmac_sha256_digest(&hmac, SHA256_DIGEST_SIZE, reinterpret_cast<uint8_t *>(result.data()));
    return result;
}

void startCipher(struct chacha_poly1305_ctx *ctx, const QByteArray &key, const uint8_t *nonce)
{
    const QByteArray cipherKey = subkey(key, "encrypt");
    chacha_poly1305_set_key(ctx, reinterpret_cast<const uint8_t *>(cipherKey.constData()));
    chacha_poly1305_set_nonce(ctx, nonce);
    chacha_poly1305_update(ctx, sizeof associatedData - 1,
                           reinterpret_cast<const uint8_t *>(associatedData));
}

QByteArray seal(const QByteArray &plain, const QByteArray &key)
{
    // A synthetic nonce: different passwords get different nonces, equal ones equal output.
    const QByteArray nonceKey = subkey(key, "nonce");
    struct hmac_sha256_ctx hmac;
    hmac_sha256_set_key(&hmac, size_t(nonceKey.size()),
                        reinterpret_cast<const uint8_t *>(nonceKey.constData()));
    hmac_sha256_update(&hmac, size_t(plain.size()),
                       reinterpret_cast<const uint8_t *>(plain.constData()));
    uint8_t nonce[SHA256_DIGEST_SIZE];
    hmac_sha256_digest(&hmac, sizeof nonce, nonce);

    QByteArray sealed = sealMagic;
    sealed.append(reinterpret_cast<const char *>(nonce), nonceSize);
    const int textAt = sealed.size();
    sealed.resize(textAt + plain.size() + tagSize);
    uint8_t *out = reinterpret_cast<uint8_t *>(sealed.data());
    struct chacha_poly1305_ctx ctx;
    startCipher(&ctx, key, nonce);
    chacha_poly1305_encrypt(&ctx, size_t(plain.size()), out + textAt,
                            reinterpret_cast<const uint8_t *>(plain.constData()));
    chacha_poly1305_digest(&ctx, tagSize, out + textAt + plain.size());
    return sealed;
}

bool isSealed(const QByteArray &stored)
{
    return stored.size() >= sealMagic.size() + nonceSize + tagSize && stored.startsWith(sealMagic);
}

bool open(const QByteArray &sealed, const QByteArray &key, QByteArray *plain)
{
    const uint8_t *in = reinterpret_cast<const uint8_t *>(sealed.constData());
    const uint8_t *nonce = in + sealMagic.size();
    const int textAt = sealMagic.size() + nonceSize;
    const int textSize = sealed.size() - textAt - tagSize;
    plain->resize(textSize);
    struct chacha_poly1305_ctx ctx;
    startCipher(&ctx, key, nonce);
    chacha_poly1305_decrypt(&ctx, size_t(textSize), reinterpret_cast<uint8_t *>(plain->data()),
                            in + textAt);
    uint8_t tag[tagSize];
    chacha_poly1305_digest(&ctx, tagSize, tag);
    if (!memeql_sec(tag, in + textAt + textSize, tagSize)) {
        explicit_bzero(plain->data(), size_t(plain->size()));
        plain->clear();
        return false;
    }
    return true;
}

} // namespace

QString SystemCredentials::keyFilePath()
{
    return userConfigDirectory() + QStringLiteral("/systems.key");
}

QByteArray SystemCredentials::storedPassword(const QString &password)
{
    const QByteArray plain = password.toUtf8();
    const QByteArray key = userKey();
    if (key.isEmpty())
        return qCompress(plain);
    return seal(plain, key);
}

QString SystemCredentials::passwordFromStored(const QByteArray &stored)
{
    if (stored.isEmpty())
        return QString();
    if (!isSealed(stored))
        return QString::fromUtf8(qUncompress(stored));
    const QByteArray key = userKey();
    QByteArray plain;
    if (key.isEmpty() || !open(stored, key, &plain)) {
        systemsLogError(QStringLiteral("SystemCredentials: A stored system password does not open "
                                "with the key in %1.").arg(keyFilePath()));
        return QString();
    }
    const QString password = QString::fromUtf8(plain);
    explicit_bzero(plain.data(), size_t(plain.size()));
    return password;
}

QString SystemCredentials::urlPassword(const QString &password)
{
    return QString::fromLatin1(storedPassword(password).toPercentEncoding());
}

QString SystemCredentials::passwordFromUrl(const QString &component)
{
    return passwordFromStored(QByteArray::fromPercentEncoding(component.toUtf8()));
}

} // namespace CVReportView
