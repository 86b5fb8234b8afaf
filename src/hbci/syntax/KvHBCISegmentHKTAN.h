#pragma once

#include "KvHBCISegment.h"

#include <QtCore/QByteArray>

#include <memory>
#include <optional>

class DEG_KTI_KontoverbindungInternational;
class DEG_ParameterChallengeKlasse;
struct KvHBCIElement;

// TAN request and submission HKTAN, versions 1-5 (any other version writes the TAN process
// alone). Each version lists which element is written when (TAN process 1: order code, account,
// hash, challenge; 2: job reference; 4: none of these); trailing empty elements are dropped.
// Texts are escaped when written.
class KvHBCISegmentHKTAN : public KvHBCISegment {
 private:
  struct Token {};

 public:
  explicit KvHBCISegmentHKTAN(Token) : KvHBCISegment(QStringLiteral("HKTAN")) {}
  ~KvHBCISegmentHKTAN() override;

  // The segment, or null for TAN process 2 or 3 without a job reference. The FinTS version is
  // accepted and not used.
  static std::shared_ptr<KvHBCISegmentHKTAN> create(
      qint64 hbciVersion, qint64 segmentVersion, const std::optional<QString>& segmentkennung,
      qint64 tanProzess, std::shared_ptr<const DEG_KTI_KontoverbindungInternational> auftraggeber,
      const std::optional<QByteArray>& auftragshash, const std::optional<QString>& auftragsreferenz,
      const std::optional<QString>& tanlistennummer, const std::optional<QString>& weitereTANfolgt,
      const std::optional<QString>& auftragStornieren,
      std::shared_ptr<const DEG_KTI_KontoverbindungInternational> smsAbbuchungskonto,
      const std::optional<QString>& challengeKlasse,
      std::shared_ptr<const DEG_ParameterChallengeKlasse> parameterChallengeKlasse,
      const std::optional<QString>& bezeichnungDesTANMediums);

  qint64 tanProzess() const { return tanProzess_; }

 protected:
  const KvHBCISegmentDeclaration* declaration() const override;
  KvHBCIElement value(const char* key) const override;

 private:
  qint64 tanProzess_ = 0;
  std::optional<QString> segmentKennung_;
  std::shared_ptr<const DEG_KTI_KontoverbindungInternational> ktiAuftraggeber_;
  std::optional<QByteArray> auftragshashwert_;
  std::optional<QString> auftragsreferenz_;  // raw; escaped when written
  std::optional<QString> tanlistennummer_;
  std::optional<QString> weitereTANfolgt_;
  std::optional<QString> auftragStornieren_;
  std::shared_ptr<const DEG_KTI_KontoverbindungInternational> smsAbbuchungskonto_;
  std::optional<QString> challengeKlasse_;
  std::shared_ptr<const DEG_ParameterChallengeKlasse> pck_;
  std::optional<QString> bezeichnungDesTANMediums_;  // raw; escaped when written
};
