#pragma once

#include "KvHBCISegment.h"

#include <memory>
#include <optional>

class DEG_Kreditinstitutskennung;
class DEG_Schluesselname;
class DEG_SicherheitsDatumUhrzeit;
class DEG_Sicherheitsidentifikation;
class DEG_Sicherheitsprofil;
class DEG_Verschluesselungsalgorithmus;
class KvHBCIKeyObject;
class KvHBCISecurityProfile;

// Encryption head HNVSK (number 998; version 2 for 220, 3 for 300). PIN/TAN: function 998,
// keyless algorithm, key name V:0:0. DDV: function 4, no party ID, the bank key's modulus (later
// the card's encrypted message key) and the bank key's name (V:3:1 without a key).
class HNVSK_Verschluesselungskopf : public KvHBCISegment {
 public:
  HNVSK_Verschluesselungskopf(qint64 hbciVersion, const KvHBCISecurityProfile& profile,
                              const KvHBCIKeyObject* key, const std::optional<QByteArray>& cid,
                              const std::optional<QString>& clientSystemID,
                              std::shared_ptr<const DEG_Kreditinstitutskennung> kik,
                              const QString& benutzerkennung);
  ~HNVSK_Verschluesselungskopf() override;

  // Replaces the key value of the encryption-algorithm group.
  void setCryptedKey(const QByteArray& key);
  qint64 sicherheitsfunktion() const { return sicherheitsfunktion_; }

 protected:
  const KvHBCISegmentDeclaration* declaration() const override;
  KvHBCIElement value(const char* key) const override;

 private:
  std::shared_ptr<const DEG_Sicherheitsprofil> sicherheitsprofil_;  // 300 only
  qint64 sicherheitsfunktion_;
  qint64 rolle_des_sicherheitslieferanten_ = 1;
  std::shared_ptr<const DEG_Sicherheitsidentifikation> sicherheitsidentifikation_;
  std::shared_ptr<const DEG_SicherheitsDatumUhrzeit> sicherheitsdatumuhrzeit_;
  std::shared_ptr<DEG_Verschluesselungsalgorithmus> verschluesselungsalgorithmus_;
  std::shared_ptr<const DEG_Schluesselname> schluesselname_;
  qint64 komprimierungsfunktion_ = 0;
  quint32 hbci_version_;
};
