#pragma once

#include <QtCore/QString>

// Converts texts into the DTAUS character set of domestic German orders (upper-case letters,
// digits, " .,&-+*%/$", and "[\]~" for Ä Ö Ü ß as in DIN 66003) and back. No state; all
// operations are class operations and safe from any thread.
class KvDTAUSConverter {
 public:
  // One output character per UTF-16 unit: letters in upper case, umlauts and ß in their DIN
  // 66003 codes, accented A, U, O and E folded, anything else "*". Empty gives empty.
  static QString stringToDTAUS(const QString& text);
  // "[\]~" back to Ä Ö Ü ß; null when the text cannot be written in ISO Latin-1.
  static QString dtausToString(const QString& text);
  // `dtausToString` of `stringToDTAUS`: what an order may carry, shown with real umlauts.
  static QString stringToValidDtausString(const QString& text);
  // The text in upper case with every character outside the set dropped (lower-case umlauts
  // stay); null when the text cannot be written in ISO Latin-1.
  static QString filterInvalidChars(const QString& text);
  // Whether the text already belongs to the set (`filterInvalidChars` leaves it unchanged).
  static bool isValidString(const QString& text);
};
