#pragma once

#include "KvHBCISegment.h"

#include <memory>
#include <optional>

class DEG_Hashalgorithmus;
class DEG_Kreditinstitutskennung;
class DEG_Schluesselname;
class DEG_SicherheitsDatumUhrzeit;
class DEG_Sicherheitsidentifikation;
class DEG_Sicherheitsprofil;
class DEG_Signaturalgorithmus;
class KvHBCIKeyObject;
class KvHBCISecurityProfile;

// Signature head HNSHK (version 3 for 220, 4 for 300). PIN/TAN: security function = the
// profile's default TAN method, party ID = customer system ID, 6:10:16. DDV: function 2, no
// party ID, 6:1:999. The security profile element exists for 300 only.
class HNSHK_Signaturkopf : public KvHBCISegment {
 public:
  HNSHK_Signaturkopf(qint64 hbciVersion, const KvHBCISecurityProfile& profile,
                     const KvHBCIKeyObject* signKey, const std::optional<QByteArray>& cid,
                     const QString& secControlRef,
                     const std::optional<QString>& identifizierungDerPartei,
                     std::shared_ptr<const DEG_Kreditinstitutskennung> institutskennung,
                     const QString& benutzerkennung);
  ~HNSHK_Signaturkopf() override;

  qint64 sicherheitsreferenznummer() const { return sicherheitsreferenznummer_; }
  void setSicherheitsreferenznummer(qint64 number) { sicherheitsreferenznummer_ = number; }
  const QString& sicherheitsfunktion() const { return sicherheitsfunktion_; }
  const QString& sicherheitskontrollreferenz() const { return sicherheitskontrollreferenz_; }

 protected:
  const KvHBCISegmentDeclaration* declaration() const override;
  KvHBCIElement value(const char* key) const override;

 private:
  std::shared_ptr<const DEG_Sicherheitsprofil> sicherheitsprofil_;
  QString sicherheitsfunktion_;
  QString sicherheitskontrollreferenz_;  // raw; escaped when written
  qint64 bereich_der_sicherheitsapplikation_ = 1;
  qint64 rolle_des_sicherheitslieferanten_ = 1;
  std::shared_ptr<const DEG_Sicherheitsidentifikation> sicherheitsidentifikation_;
  qint64 sicherheitsreferenznummer_ = 1;
  std::shared_ptr<const DEG_SicherheitsDatumUhrzeit> sicherheitsdatumuhrzeit_;
  std::shared_ptr<const DEG_Hashalgorithmus> hashalgorithmus_;
  std::shared_ptr<const DEG_Signaturalgorithmus> signatursalgorithmus_;
  std::shared_ptr<const DEG_Schluesselname> schluesselname_;
  quint32 hbci_version_;
};
