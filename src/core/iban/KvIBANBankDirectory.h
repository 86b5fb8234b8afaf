#pragma once

#include <QtCore/QString>

#include <memory>
#include <optional>

// What IBAN creation reads of the bank directory: the IBAN rule, check-digit method, deletion
// mark, change mark and follow-up bank code of a German bank code's main-office entry. The
// banking library implements it over its bank store and installs it at start-up; tests install an
// in-memory directory. Until then the least default answers: every answer is empty (no rule, no
// method), so every creation ends in the refusal error.
//
// Implementations must be safe to call from any thread; installing is atomic.
class KvIBANBankDirectory {
 public:
  // The main-office entry's change mark (2: the bank code was replaced) and follow-up code.
  struct MainBank {
    int change_mark = 0;
    QString follow_up_bank_id;
  };

  KvIBANBankDirectory() = default;
  virtual ~KvIBANBankDirectory() = default;
  KvIBANBankDirectory(const KvIBANBankDirectory&) = delete;
  KvIBANBankDirectory& operator=(const KvIBANBankDirectory&) = delete;

  // Rule number × 100 + version (503 is rule 0005 version 03); empty without an entry.
  virtual std::optional<int> ibanRuleForBankIDCountry(const QString& /*bankID*/,
                                                      int /*country*/) const {
    return std::nullopt;
  }
  // 0–99 for the method codes 00–99, 100 + 10 × letter index + digit for A0–J9; empty without one.
  virtual std::optional<int> pruefzifferMethodeForBankIDCountry(const QString& /*bankID*/,
                                                                int /*country*/) const {
    return std::nullopt;
  }
  // False without an entry.
  virtual bool isBankMarkedForDeletionForBankIDCountry(const QString& /*bankID*/,
                                                       int /*country*/) const {
    return false;
  }
  // Empty without an entry.
  virtual std::optional<MainBank> mainBankForBankIDCountry(const QString& /*bankID*/,
                                                           int /*country*/) const {
    return std::nullopt;
  }

  // The installed directory, or the least default (never null).
  static std::shared_ptr<const KvIBANBankDirectory> installed();
  // Replaces the installed directory; null brings back the least default.
  static void install(std::shared_ptr<const KvIBANBankDirectory> directory);
};
