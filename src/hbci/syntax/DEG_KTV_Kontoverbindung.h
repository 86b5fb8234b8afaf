/*
 * Declares an account connection with sub-account that is set once at construction, directly or
 * through a factory, and then only read.
 */
#pragma once

#include "DEG_Kreditinstitutskennung.h"

#include <memory>
#include <optional>

class KvHBCIOnlineAccountSettings;
class KvHBCIUPDAccountObject;

// National account connection with sub-account feature: account ":" sub-account ":" country ":"
// bank code ("1234::280:10050000"; without bank identification it ends after the second ":").
class DEG_KTV_Kontoverbindung : public HBCI_Datenelementgruppe {
 public:
  DEG_KTV_Kontoverbindung(const std::optional<QString>& account,
                          const std::optional<QString>& subAcc,
                          std::shared_ptr<const DEG_Kreditinstitutskennung> institutskennung);

  static std::shared_ptr<DEG_KTV_Kontoverbindung> ktvFromUPDAccount(
      const KvHBCIUPDAccountObject& account);
  // The result is a new object with its own account text, so later changes to the settings do not
  // reach it.
  static std::shared_ptr<DEG_KTV_Kontoverbindung> ktvFromOnlineAccountSettings(
      const KvHBCIOnlineAccountSettings& settings);

  const QString& kontonummer() const { return kontonummer_; }
  const QString& unterkontomerkmal() const { return unterkontomerkmal_; }
  const std::shared_ptr<const DEG_Kreditinstitutskennung>& kreditinstitutskennung() const {
    return kik_;
  }

  // Forwards to the cleaning of the bank identification so that both follow one rule: trim the
  // ends, then remove every blank, so " 12 34 " gives "1234". A tab inside the text stays.
  static QString cleanFromUselessChars(const QString& text) {
    return DEG_Kreditinstitutskennung::cleanFromUselessChars(text);
  }

  const KvHBCIGroupDeclaration* declaration() const override;
  KvHBCIElement value(const char* key) const override;

 private:
  QString kontonummer_;
  QString unterkontomerkmal_;
  std::shared_ptr<const DEG_Kreditinstitutskennung> kik_;
};
