/*
 * Turns files, folders, byte runs and texts into lower-case hex digests through OpenSSL; the
 * methods named after an algorithm just pass it on to the general ones. A file is streamed chunk
 * by chunk while the delegate hears of the progress. A folder is walked recursively and reduced to
 * one text digest over the digests of its entries. The calls share the delegate pointer, which a
 * mutex guards.
 */
#include "KvCFileHashManager.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include "KvOpenSslContexts.h"
#include "ReadOnlyFile.h"

#include <openssl/evp.h>

#include <algorithm>

namespace {

// Folders nested deeper than this are not descended into (only a pathological tree gets there).
constexpr int kMaxFolderDepth = 256;
constexpr qint64 kChunkBytes = 65536;

const EVP_MD* digestOf(KvCFileHashManager::Algorithm algorithm) {
  switch (algorithm) {
    case KvCFileHashManager::Algorithm::MD5:
      return EVP_md5();
    case KvCFileHashManager::Algorithm::SHA1:
      return EVP_sha1();
    case KvCFileHashManager::Algorithm::SHA256:
      return EVP_sha256();
  }
  return EVP_sha256();
}

// Writes two characters per byte, so a 16-byte MD5 digest becomes 32 characters. `size` must be
// the length the digest call reported, because the callers' buffers are sized for the largest
// digest.
QString hexOf(const unsigned char* digest, unsigned int size) {
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(size)).toHex());
}

}  // namespace

void KvCFileHashManagerDelegate::MD5HashGeneratorProgressValue(KvCFileHashManager*, double) {}
void KvCFileHashManagerDelegate::SHA1HashGeneratorProgressValue(KvCFileHashManager*, double) {}

std::shared_ptr<KvCFileHashManagerDelegate> KvCFileHashManager::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_;
}

void KvCFileHashManager::setDelegate(const std::shared_ptr<KvCFileHashManagerDelegate>& delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = delegate;
}

qint64 KvCFileHashManager::sizeOfFileAtPath(const QString& path) {
  if (path.isEmpty()) return 0;
  const QFileInfo info(path);
  return info.exists() ? info.size() : 0;
}

QString KvCFileHashManager::hashOfData(Algorithm algorithm, const void* bytes, size_t size) const {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  static const char kNothing = 0;
  // A null pointer is hashed as empty input whatever `size` says, with the address of a dummy byte
  // in its place: null with size 5 gives the digest of no bytes.
  EVP_Digest(bytes ? bytes : &kNothing, bytes ? size : 0, digest, &length, digestOf(algorithm),
             nullptr);
  return hexOf(digest, length);
}

QString KvCFileHashManager::hashOfString(Algorithm algorithm, const QString& text) const {
  const QByteArray utf8 = text.toUtf8();
  // UTF-16 length never exceeds the UTF-8 length, so this stays inside the bytes.
  const size_t n = size_t(std::min<qsizetype>(text.size(), utf8.size()));
  // For example, "né" has 2 UTF-16 units but 3 UTF-8 bytes, so n is 2 and the digest covers the
  // "n" and the first byte of the "é".
  return hashOfData(algorithm, utf8.constData(), n);
}

QString KvCFileHashManager::hashOfFileAtPath(Algorithm algorithm, const QString& path) {
  // This copy keeps the delegate alive for the whole run, even if another one is set meanwhile,
  // and no lock is held while it is called.
  const std::shared_ptr<KvCFileHashManagerDelegate> listener = delegate();
  auto report = [&](double progress) {
    if (!listener) return;
    if (algorithm == Algorithm::MD5)
      listener->MD5HashGeneratorProgressValue(this, progress);
    else
      listener->SHA1HashGeneratorProgressValue(this, progress);
  };
  QFile file;
  if (path.isEmpty() || !kvp::openReadOnly(file, path)) return QStringLiteral("");
  KvEvpMdContext context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), digestOf(algorithm), nullptr) != 1)
    return QStringLiteral("");
  // The size only scales the progress. The loop reads until the end of the file, so bytes appended
  // before it gets there are hashed too and can take the progress past 1.
  const qint64 size = sizeOfFileAtPath(path);
  report(0.0);
  QByteArray buffer(kChunkBytes, Qt::Uninitialized);
  qint64 done = 0;
  for (;;) {
    const qint64 n = file.read(buffer.data(), kChunkBytes);
    // A file that cannot be read to its end has no digest: part of it would pass as all of it.
    if (n < 0) return QStringLiteral("");
    if (n == 0) break;
    EVP_DigestUpdate(context.get(), buffer.constData(), size_t(n));
    done += n;
    // A file of 100,000 bytes read in full chunks reports 0.0, then 0.65536, and 1.0 after the
    // remaining 34,464 bytes. An empty file reports only 0.0. The test avoids a division by zero
    // when the attributes give no size.
    report(size > 0 ? double(done) / double(size) : 1.0);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context.get(), digest, &length);
  return hexOf(digest, length);
}

QString KvCFileHashManager::hashOfFileOrBundleAtPath(Algorithm algorithm, const QString& path) {
  return hashOfFileOrBundle(algorithm, path, 0);
}

// Names do not enter the result: renaming a file inside a folder leaves the folder's digest
// unchanged. `depth` is 0 for the path asked for and grows by one per subfolder; at
// kMaxFolderDepth a folder yields null, which its parent treats like an empty subfolder and leaves
// out.
QString KvCFileHashManager::hashOfFileOrBundle(Algorithm algorithm, const QString& path,
                                               int depth) {
  const QFileInfo info(path);
  if (path.isEmpty() || !info.exists()) return QString();
  if (!info.isDir()) return hashOfFileAtPath(algorithm, path);
  if (depth >= kMaxFolderDepth) return QString();
  const QDir dir(path);
  QStringList digests;
  for (const QFileInfo& entry : dir.entryInfoList(
           QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name)) {
    // Links are not followed: they could lead anywhere, also into a cycle.
    if (entry.isSymLink()) continue;
    const QString digest = entry.isDir()
                               ? hashOfFileOrBundle(algorithm, entry.filePath(), depth + 1)
                               : hashOfFileAtPath(algorithm, entry.filePath());
    if (!digest.isEmpty()) digests.append(digest);
  }
  if (digests.isEmpty()) return QString();
  // Sorting makes the result independent of the order in which the entries were listed. The joined
  // text is ASCII hex, so hashOfString covers all of it: three MD5 digests give 96 characters and
  // 96 bytes.
  std::sort(digests.begin(), digests.end());
  return hashOfString(algorithm, digests.join(QString()));
}

QString KvCFileHashManager::MD5HashOfFileAtPath(const QString& path) {
  return hashOfFileAtPath(Algorithm::MD5, path);
}
QString KvCFileHashManager::SHA1HashOfFileAtPath(const QString& path) {
  return hashOfFileAtPath(Algorithm::SHA1, path);
}
QString KvCFileHashManager::SHA256HashOfFileAtPath(const QString& path) {
  return hashOfFileAtPath(Algorithm::SHA256, path);
}
QString KvCFileHashManager::MD5HashOfDataSize(const void* bytes, quint32 size) const {
  return hashOfData(Algorithm::MD5, bytes, size);
}
QString KvCFileHashManager::SHA1HashOfDataSize(const void* bytes, quint32 size) const {
  return hashOfData(Algorithm::SHA1, bytes, size);
}
QString KvCFileHashManager::SHA256HashOfDataSize(const void* bytes, quint32 size) const {
  return hashOfData(Algorithm::SHA256, bytes, size);
}
QString KvCFileHashManager::MD5HashOfString(const QString& text) const {
  return hashOfString(Algorithm::MD5, text);
}
QString KvCFileHashManager::SHA1HashOfString(const QString& text) const {
  return hashOfString(Algorithm::SHA1, text);
}
QString KvCFileHashManager::SHA256HashOfString(const QString& text) const {
  return hashOfString(Algorithm::SHA256, text);
}
QString KvCFileHashManager::MD5HashOfFileOrBundleAtPath(const QString& path) {
  return hashOfFileOrBundleAtPath(Algorithm::MD5, path);
}
QString KvCFileHashManager::SHA1HashOfFileOrBundleAtPath(const QString& path) {
  return hashOfFileOrBundleAtPath(Algorithm::SHA1, path);
}
QString KvCFileHashManager::SHA256HashOfFileOrBundleAtPath(const QString& path) {
  return hashOfFileOrBundleAtPath(Algorithm::SHA256, path);
}
