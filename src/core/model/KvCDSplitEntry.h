#pragma once

#include "KvCDSplitEntryBase.h"

// A split of a transaction. Its date and account are those of its transaction; its amount is
// counted in the direction of the transaction.
class KvCDSplitEntry : public KvCDSplitEntryBase {
 public:
  using KvCDSplitEntryBase::KvCDSplitEntryBase;

  QDateTime date() const override;
  KvCDAccount* account() const override;
  // With a counter-booking: "to" the other account when the split's money leaves this account
  // (its sign differs from the transaction's), else "from"; otherwise as for a transaction.
  QString transfer_partner_description() const override;
  QString localizedHTMLdescription() const override { return QStringLiteral("SplitEntry"); }

 protected:
  // Writes the delete log of kind "SplitEntry".
  void prepareForDeletion() override;
};
