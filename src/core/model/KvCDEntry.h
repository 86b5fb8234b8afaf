#pragma once

#include "KvCDEntryBase.h"

// A transaction of an account. Its date and account are those of its day balance.
class KvCDEntry : public KvCDEntryBase {
 public:
  using KvCDEntryBase::KvCDEntryBase;

  QDateTime date() const override;
  KvCDAccount* account() const override;

  // |amount| minus the sum of the splits' amounts (negative when the splits exceed it).
  kvp::Decimal remainderSplitAmount() const;
  // `flag` modulo 10 (0 without flag).
  qint64 flagColor() const;
  // True when `flag` is set and above 9.
  bool isNewImport() const;
  // HTML summary (amount, date, title, account) for the question whether a stored transaction
  // and a bank booking are the same; texts are HTML-escaped.
  QString localizedHTMLdescription() const override;

 protected:
  // Writes the delete log of kind "Entry".
  void prepareForDeletion() override;
};
