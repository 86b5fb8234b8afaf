#pragma once

#include <QtCore/QByteArray>

#include <optional>

// How the banking cache files of one database are kept at rest. The cache writes and reads its
// files through the sealer its database installs; a password-protected database encrypts them
// like its other resource files. Implemented above the banking library, which knows no keys.
// Called on the main thread.
class KvHBCICacheFileSealer {
 public:
  virtual ~KvHBCICacheFileSealer() = default;

  // The bytes to store for `clear`: encrypted, or `clear` itself while the database has no key.
  // Empty when encrypting failed; nothing is written then.
  virtual QByteArray sealed(const QByteArray& clear) const = 0;
  // The clear bytes of a stored file; none when it does not open with the database's key. A
  // file stored before the database had a key is answered as it is.
  virtual std::optional<QByteArray> opened(const QByteArray& stored) const = 0;
};
