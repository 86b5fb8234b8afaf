#pragma once

#include <QtCore/QByteArrayView>
#include <QtCore/QStringView>

// Character checks the banking sources share. A digit is an ASCII digit only: bank data never
// means another script's digits.
class KvHBCICharacters {
 public:
  static constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

  // True when every character is a digit (also for an empty text).
  static bool allDigits(QStringView text) {
    for (const QChar c : text)
      if (c < u'0' || c > u'9') return false;
    return true;
  }
  static bool allDigits(QByteArrayView text) {
    for (const char c : text)
      if (!isDigit(c)) return false;
    return true;
  }

  // True when every character is in Latin-1 (one byte each in that encoding).
  static bool isLatin1(QStringView text) {
    for (const QChar c : text)
      if (c.unicode() > 0xFF) return false;
    return true;
  }
};
