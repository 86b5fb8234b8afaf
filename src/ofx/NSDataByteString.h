#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>

// The byte-string form of a byte buffer: its bytes as unsigned decimal numbers separated by
// single spaces ("<OFX>" is "60 79 70 88 62"), and back. Stateless.
class NSDataByteString {
 public:
  // The byte-string form; the empty text for no bytes.
  static QString byteString(const QByteArray& data);
  // The bytes of a byte-string text, or none when a piece is longer than 3 characters, negative
  // or above 255. Each piece is read as the platform reads an integer from text (leading
  // white space, sign and digits; no digits read as 0). The empty text gives no bytes.
  static std::optional<QByteArray> dataFromByteString(const QString& text);
};
