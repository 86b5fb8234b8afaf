#pragma once

#include "KvHBCIDomesticTransferValues.h"
#include "KvHBCIJobValues.h"

class KvHBCIError;

// A domestic single transfer.
class KvHBCI_HKUEB_JobValues : public KvHBCIJobValues, public KvHBCIDomesticTransferValues {
 public:
  using KvHBCIJobValues::KvHBCIJobValues;

  KvHBCIJobKind kind() const override { return KvHBCIJobKind::HKUEB; }
  QString jobCode() const override { return QStringLiteral("HKUEB"); }
  bool validValues(KvHBCIErrorPtr* errorSlot) const override;

  // The value checks of every domestic transfer (payee, account, bank code, amount, currency,
  // country, purpose lines against the bank's limit, text key against the allowed ones), each
  // fault one sub-error of `collector`.
  static void checkTransferFields(const KvHBCIDomesticTransferValues& values,
                                  const KvHBCIParameterObject* parameters, KvHBCIError& collector);
};
