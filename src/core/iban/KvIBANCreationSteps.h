#pragma once

#include <QtCore/QString>

#include <memory>
#include <optional>
#include <span>

class KvError;
using KvErrorPtr = std::shared_ptr<KvError>;

// The steps the bank rules of KvIBANCreationManager share: directory look-ups for Germany, the
// two errors, the standard IBAN and the method path. Class functions only, no state.
struct KvIBANCreationSteps {
  // Constant tables of the rules: keyed by a text in its exact form (ten-digit form, or bank
  // code followed by it), or by an account number's value (so leading zeros don't matter).
  struct TextReplacement {
    const char* key;
    const char* replacement;
  };
  struct ValueReplacement {
    qint64 value;
    const char* replacement;
  };
  struct BankValueReplacement {
    const char* bankCode;
    qint64 value;
    const char* replacement;
  };
  // The replacement for `key`, or null.
  static QString replacementForText(std::span<const TextReplacement> table, const QString& key);
  static QString replacementForValue(std::span<const ValueReplacement> table, qint64 value);
  static QString replacementForBankValue(std::span<const BankValueReplacement> table,
                                         const QString& blz, qint64 value);

  static std::optional<int> ruleForBLZ(const QString& blz);
  static std::optional<int> methodForBLZ(const QString& blz);

  // True when `text` is `minimum` to `maximum` ASCII digits.
  static bool isDigits(const QString& text, int minimum, int maximum);
  // The account number (at most ten digits) read as an integer.
  static qint64 valueOfKTO(const QString& kto);

  // Chain the refusal or account error into `error`; both return a null string.
  static QString refusal(KvErrorPtr* error);
  static QString accountError(KvErrorPtr* error);

  // The standard IBAN without an error slot (inputs are digits already).
  static QString standardIBAN(const QString& blz, const QString& kto);

  // The check-digit method of `methodBLZ` runs on `kto`; a valid number gives the standard IBAN
  // with `ibanBLZ` and the number the method returned, anything else the account error.
  static QString methodPath(const QString& methodBLZ, const QString& kto, const QString& ibanBLZ,
                            KvErrorPtr* error);
  // As methodPath with the bank's own method, after reading the bank's rule again: none gives
  // the refusal error.
  static QString methodPathWithRuleTest(const QString& blz, const QString& kto,
                                        const QString& ibanBLZ, KvErrorPtr* error);
  // Runs `method` (empty: not implemented) on `kto`; the accepted number or null, `returnValue`
  // as the checker sets it.
  static QString checkedNumber(std::optional<int> method, const QString& kto, int* returnValue);
};
