#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include "SecureBuffer.h"

#include <memory>
#include <optional>

class KvCCountry;
class KvHBCICardDDV;
class KvHBCIUPDAccountObject;
class KvOFXAccount;

// What one run of the set-up wizard has gathered: one member per datum, each absent until a
// step or the controller writes it, so that no step can store a value of the wrong kind. The
// controller owns it and every step shares it. It holds the PIN of the last test while that test
// counts, only masked, and it is never logged, archived or copied into an error. Main thread only.
struct KvWizardInformations {
  std::shared_ptr<KvCCountry> country;  // null while none is chosen
  std::optional<QString> blz;
  std::optional<QString> bic;
  std::optional<qint64> medium;  // 0 PIN/TAN, 1 chip card
  // The DDV card taken from the chosen reader (shared with the chip-card controller).
  std::shared_ptr<KvHBCICardDDV> hbciCard;
  // The card's bank record chosen; absent: a new record is written at the end.
  std::optional<QVariantMap> ddvBankRecord;
  std::optional<QString> userID;
  std::optional<QString> customerID;
  std::optional<QString> filialnummer;
  std::optional<QString> kontonummerDeutscheBankFormat;
  std::optional<qint64> bankType;
  std::optional<QString> serverURL;
  std::optional<bool> serverByUser;
  std::optional<qint64> hbciVersion;             // 220 or 300
  std::optional<qint64> bankDatabaseIdentifier;  // -1: no directory entry
  std::optional<QString> bankName;
  std::optional<QString> bankFID;
  std::optional<QString> bankORG;
  std::optional<qint64> ofxVersion;
  std::optional<QStringList> ofxAppIDArray;
  std::optional<QString> ofxAppID;
  std::optional<QVariantMap> importSettings;
  std::optional<qint64> reloadInterval;
  // The chosen bank accounts: FinTS accounts in FinTS mode, OFX accounts in OFX mode.
  std::optional<QList<std::shared_ptr<KvHBCIUPDAccountObject>>> accountObjects;
  std::optional<QList<std::shared_ptr<KvOFXAccount>>> ofxAccountObjects;
  std::optional<kvp::SecureBuffer> cachedPIN;

  KvWizardInformations() = default;
  ~KvWizardInformations() { removeCachedPIN(); }
  // Copies would spread the cached PIN.
  KvWizardInformations(const KvWizardInformations&) = delete;
  KvWizardInformations& operator=(const KvWizardInformations&) = delete;

  // Wipes the cached PIN.
  void removeCachedPIN();
  // The country's banking code (280, 840, …), none without a country.
  std::optional<qint64> countryCode() const;
};
