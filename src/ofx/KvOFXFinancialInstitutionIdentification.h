#pragma once

#include "KvOFXAggregate.h"

// The FI aggregate: the institution's organisation (ORG) and ID (FID). FID is read only when
// ORG is present and non-empty.
class KvOFXFinancialInstitutionIdentification : public KvOFXAggregate {
 public:
  KvOFXFinancialInstitutionIdentification() = default;
  explicit KvOFXFinancialInstitutionIdentification(const QVariantMap& parseDict);

  QString className() const override {
    return QStringLiteral("KvOFXFinancialInstitutionIdentification");
  }
  // "KvOFXFinancialInstitutionIdentification = <fid>/<org>".
  QString description() const override;
  // "<FI>\n", ORG and FID when non-empty, "</FI>\n".
  QString ofxString() const override;

  const QString& organization() const { return organization_; }
  void setOrganization(const QString& value) { organization_ = value; }
  const QString& fid() const { return fid_; }
  void setFid(const QString& value) { fid_ = value; }

 private:
  QString organization_;
  QString fid_;
};
