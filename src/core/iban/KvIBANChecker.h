#pragma once

#include <QtCore/QMap>
#include <QtCore/QString>

#include "KvError.h"

// Syntax and check-sum test of an international bank account number (IBAN, ISO 13616), and the
// German bank code and account number inside a German IBAN. Class functions only, no state: safe
// to call from any thread.
class KvIBANChecker {
 public:
  // Filtering, format, conversion and the modulo-97 check sum.
  static bool isValidIBAN(const QString& iban);

  // True for a missing or empty IBAN and for a valid one. For an invalid one answers false and,
  // when `error` is given, chains a warning quoting the IBAN as given into it (as a sub-error
  // when the slot already holds an error).
  static bool isIBANValidError(const QString& iban, KvErrorPtr* error);

  // The splitting functions work on the string as given: they neither remove blanks nor check.
  // The first two characters unchanged; null for fewer than 3 characters.
  static QString ibanCountryStringFromIBAN(const QString& iban);
  // Characters 4–11 of a German IBAN of more than 11 characters; null otherwise.
  static QString bankIDFromIBAN(const QString& iban);
  // Characters 12–21 of a German IBAN of more than 21 characters; null otherwise.
  static QString accountIDFromIBAN(const QString& iban);

  // The steps of isValidIBAN().
  // Removes every white-space, line-break and control (or invisible format) character.
  static QString filteredString(const QString& iban);
  // "countryCode" (0–1), "checkSum" (2–3), "accountIdentifier" (4 to the end); empty for fewer
  // than 4 characters.
  static QMap<QString, QString> ibanParts(const QString& iban);
  // 5 to 34 characters, and exactly the registered length for the countries that have one.
  static bool isValidIBANLengthForCountryCode(const QString& iban, const QString& countryCode);
  static bool isValidIBANFormat(const QString& iban);
  // The digit string whose remainder modulo 97 must be 1.
  static QString convertIBAN(const QString& iban);
  static bool isValidModuloValue(const QString& digits);
};
