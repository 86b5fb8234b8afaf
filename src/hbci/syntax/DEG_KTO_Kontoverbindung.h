/*
 * Declares an account connection whose contents are fixed at construction: each factory call
 * returns a new shared object, and the getters and value() only read it.
 */
#pragma once

#include "DEG_Kreditinstitutskennung.h"

#include <memory>
#include <optional>

// Used here only by reference, so the headers with the full types are needed just in the .cpp.
class KvHBCIOnlineAccountSettings;
class KvHBCIUPDAccountObject;

// National account connection without sub-account feature (older versions): account ":"
// country ":" bank code.
class DEG_KTO_Kontoverbindung : public HBCI_Datenelementgruppe {
 public:
  DEG_KTO_Kontoverbindung(const std::optional<QString>& kontoNummer,
                          std::shared_ptr<const DEG_Kreditinstitutskennung> institutskennung);

  static std::shared_ptr<DEG_KTO_Kontoverbindung> ktoFromUPDAccount(
      const KvHBCIUPDAccountObject& account);
  static std::shared_ptr<DEG_KTO_Kontoverbindung> ktoFromOnlineAccountSettings(
      const KvHBCIOnlineAccountSettings& settings);

  const QString& kontonummer() const { return kontonummer_; }
  const std::shared_ptr<const DEG_Kreditinstitutskennung>& kreditinstitutskennung() const {
    return kik_;
  }

  const KvHBCIGroupDeclaration* declaration() const override;
  KvHBCIElement value(const char* key) const override;

 private:
  QString kontonummer_;
  // Const through this pointer, so several groups can hold the same bank identification.
  std::shared_ptr<const DEG_Kreditinstitutskennung> kik_;
};
