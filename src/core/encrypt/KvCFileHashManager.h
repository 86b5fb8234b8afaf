#pragma once

#include <QtCore/QString>

#include <memory>
#include <mutex>

class KvCFileHashManager;

// Receives progress reports while a file is hashed; both methods do nothing unless overridden.
// SHA-256 reports through the SHA-1 method.
class KvCFileHashManagerDelegate {
 public:
  virtual ~KvCFileHashManagerDelegate() = default;
  virtual void MD5HashGeneratorProgressValue(KvCFileHashManager* manager, double progress);
  virtual void SHA1HashGeneratorProgressValue(KvCFileHashManager* manager, double progress);
};

// MD5, SHA-1 and SHA-256 digests of files, folders, byte runs and texts as lower-case hex text
// (OpenSSL's digests). Files are read in chunks of 65,536 bytes. Folder digests do not follow
// links: a link inside a folder is not part of its digest.
//
// Thread-safety: the delegate is read and written under a lock; a manager may be used from one
// thread at a time.
class KvCFileHashManager {
 public:
  enum class Algorithm { MD5, SHA1, SHA256 };

  KvCFileHashManager() = default;

  std::shared_ptr<KvCFileHashManagerDelegate> delegate() const;
  void setDelegate(const std::shared_ptr<KvCFileHashManagerDelegate>& delegate);

  // Digest of the file's bytes; "" when it cannot be opened or read to its end.
  QString MD5HashOfFileAtPath(const QString& path);
  QString SHA1HashOfFileAtPath(const QString& path);
  QString SHA256HashOfFileAtPath(const QString& path);
  // Digest of `size` bytes.
  QString MD5HashOfDataSize(const void* bytes, quint32 size) const;
  QString SHA1HashOfDataSize(const void* bytes, quint32 size) const;
  QString SHA256HashOfDataSize(const void* bytes, quint32 size) const;
  // Digest of the first n bytes of the text's UTF-8 form, n being its length in UTF-16 units
  // (the whole UTF-8 form for ASCII text). Stored password test strings depend on exactly this.
  QString MD5HashOfString(const QString& text) const;
  QString SHA1HashOfString(const QString& text) const;
  QString SHA256HashOfString(const QString& text) const;
  // The file digest of a file; for a folder, the text digest of the sorted, joined digests of
  // its entries (recursively); null when the path does not exist or a folder yields nothing.
  QString MD5HashOfFileOrBundleAtPath(const QString& path);
  QString SHA1HashOfFileOrBundleAtPath(const QString& path);
  QString SHA256HashOfFileOrBundleAtPath(const QString& path);

  // Size from the file's attributes; 0 when there is no path or they cannot be read.
  static qint64 sizeOfFileAtPath(const QString& path);

  QString hashOfFileAtPath(Algorithm algorithm, const QString& path);
  QString hashOfData(Algorithm algorithm, const void* bytes, size_t size) const;
  QString hashOfString(Algorithm algorithm, const QString& text) const;
  QString hashOfFileOrBundleAtPath(Algorithm algorithm, const QString& path);

 private:
  QString hashOfFileOrBundle(Algorithm algorithm, const QString& path, int depth);

  mutable std::mutex mutex_;
  std::shared_ptr<KvCFileHashManagerDelegate> delegate_;
};
