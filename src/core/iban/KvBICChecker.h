#pragma once

#include <QtCore/QSet>
#include <QtCore/QString>

#include "KvError.h"

// Syntax check of a bank identifier code (BIC): 8 or 11 characters read as bank code (0–3),
// country code (4–5), location code (6–7) and, for 11 characters, branch code (8–10). Letters
// are compared after conversion to upper case, so lower-case input passes; nothing is removed
// beforehand. Class functions only, no state: safe to call from any thread.
class KvBICChecker {
 public:
  static bool isValidBIC(const QString& bic);

  // True for a missing or empty BIC and for a valid one. For an invalid one answers false and,
  // when `error` is given, chains a warning naming the BIC into it (as a sub-error when the slot
  // already holds an error).
  static bool isBICValidError(const QString& bic, KvErrorPtr* error);

  // Characters 4–5 in upper case; null for a BIC shorter than 8 characters. Nothing else is tested.
  static QString countryCodeFromBIC(const QString& bic);

  // The steps of isValidBIC().
  static bool isValidBICLength(const QString& bic);
  static bool isValidBankCode(const QString& bic);
  static bool isValidCountryCode(const QString& bic);
  static bool isValidLocationCode(const QString& bic);
  static bool isValidBranchCode(const QString& bic);

  // The country codes a BIC may carry.
  static const QSet<QString>& getValidCountryCode();
};
