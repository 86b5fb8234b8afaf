/*
 * Computes MD5 through OpenSSL. The calls for bytes and texts end in hashitAsBytesForBytes, texts
 * after conversion to UTF-8, while files are fed piece by piece to a digest context, so their size
 * does not matter for memory.
 */
#include "md5wrapper.h"

#include <QtCore/QFile>

#include "KvOpenSslContexts.h"
#include "ReadOnlyFile.h"

#include <openssl/evp.h>

#include <memory>

namespace {

// Reads exactly 16 bytes, which become 32 digits.
QString hex(const unsigned char* digest) {
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), 16).toHex());
}

}  // namespace

void md5wrapper::hashitAsBytesForBytes(const unsigned char* bytes, size_t length,
                                       unsigned char* output) {
  unsigned int size = 0;
  EVP_Digest(bytes, length, output, &size, EVP_md5(), nullptr);
}

QString md5wrapper::hashitForBytes(const unsigned char* bytes, size_t length) {
  unsigned char digest[16];
  hashitAsBytesForBytes(bytes, length, digest);
  return hex(digest);
}

QString md5wrapper::getHashFromBytes(const unsigned char* bytes, size_t length) {
  return hashitForBytes(bytes, length);
}

QString md5wrapper::hashit(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return hashitForBytes(reinterpret_cast<const unsigned char*>(utf8.constData()),
                        size_t(utf8.size()));
}

QString md5wrapper::getHashFromString(const QString& text) { return hashit(text); }

QString md5wrapper::getHashFromFile(const QString& path) {
  QFile file;
  // No digest can equal "-1", so callers can tell failure from a hash.
  if (!kvp::openReadOnly(file, path)) return QStringLiteral("-1");
  KvEvpMdContext context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1)
    return QStringLiteral("-1");
  char buffer[1024];
  qint64 n = 0;
  // read() gives 0 at the end and a negative value on an error; the check after the loop keeps a
  // partly read file from yielding a hash. An empty file gives the MD5 of no bytes.
  while ((n = file.read(buffer, sizeof buffer)) > 0)
    EVP_DigestUpdate(context.get(), buffer, size_t(n));
  if (n < 0) return QStringLiteral("-1");
  unsigned char digest[16];
  unsigned int size = 0;
  EVP_DigestFinal_ex(context.get(), digest, &size);
  return hex(digest);
}
