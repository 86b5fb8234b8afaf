/*
 * Keeps what the constructor reads from the account, so that the base class can serialise the
 * request later without the account object; the subclass supplies only a declaration and the
 * element values.
 */
#pragma once

#include "KvHBCISegment.h"

#include <memory>

class DEG_KTV_Kontoverbindung;
class KvHBCI_DKKKS_JobValues;
class KvHBCIUPDAccountObject;

// Credit-card balance request DKKKS, version 3: account and card number.
class KvHBCISegmentDKKKS : public KvHBCISegment {
 public:
  KvHBCISegmentDKKKS(quint32 version, const KvHBCI_DKKKS_JobValues& jobValues,
                     const KvHBCIUPDAccountObject& updAccount);
  ~KvHBCISegmentDKKKS() override;

 protected:
  const KvHBCISegmentDeclaration* declaration() const override;
  KvHBCIElement value(const char* key) const override;

 private:
  std::shared_ptr<const DEG_KTV_Kontoverbindung> ktv_konto_;
  QString kreditkarten_nr_;
};
