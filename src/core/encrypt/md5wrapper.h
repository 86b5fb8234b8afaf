#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

// MD5 (RFC 1321) of byte runs, texts and files, as 16 bytes or 32 lower-case hex digits.
// Stateless; safe from any thread.
class md5wrapper {
 public:
  // The 16-byte digest of `length` bytes into `output` (16 bytes).
  static void hashitAsBytesForBytes(const unsigned char* bytes, size_t length,
                                    unsigned char* output);
  static QString hashitForBytes(const unsigned char* bytes, size_t length);
  static QString getHashFromBytes(const unsigned char* bytes, size_t length);
  // The digest of the text's UTF-8 bytes.
  static QString hashit(const QString& text);
  static QString getHashFromString(const QString& text);
  // The digest of a file read in chunks of 1,024 bytes; "-1" when it cannot be opened.
  static QString getHashFromFile(const QString& path);
};
