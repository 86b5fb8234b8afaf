/*
 * Derives from the new standing order and so carries its transfer and schedule fields too;
 * overriding validValues keeps incomplete ones from refusing a deletion.
 */
#pragma once

#include "KvHBCI_HKDAE_JobValues.h"

// A deletion of a standing order; the bank decides.
class KvHBCI_HKDAL_JobValues : public KvHBCI_HKDAE_JobValues {
 public:
  using KvHBCI_HKDAE_JobValues::KvHBCI_HKDAE_JobValues;

  KvHBCIJobKind kind() const override { return KvHBCIJobKind::HKDAL; }
  QString jobCode() const override { return QStringLiteral("HKDAL"); }
  bool validValues(KvHBCIErrorPtr*) const override { return true; }

  std::optional<QString> auftragsidentifikation;
  std::optional<QString> ausfuehrungsdatum;
};
