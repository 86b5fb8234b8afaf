#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <optional>

// Base64 (RFC 4648 alphabet, "=" padding) for the Base64 transport of PIN/TAN messages and for
// stored data of other subsystems. Stateless; safe from any thread.
class KvBase64 {
 public:
  KvBase64() = delete;

  // Decodes leniently: characters outside the alphabet are skipped, the first "=" ends the
  // data (a partial group before it still yields its whole bytes), an unfinished group at the
  // end without "=" is dropped. No text, or a text with a non-ASCII character, gives an empty
  // buffer.
  static QByteArray dataWithBase64EncodedString(const std::optional<QString>& text);
  // The Base64 text without line breaks; empty for an empty buffer.
  static QString base64Encoding(const QByteArray& data);
  // The Base64 text with a line feed after each group that brings the line to `lineLength`
  // characters or more (so the text may end in one); 0 means no breaks.
  static QString base64EncodingWithLineLength(const QByteArray& data, std::uint32_t lineLength);
};
