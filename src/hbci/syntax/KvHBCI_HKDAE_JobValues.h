/*
 * Adds a schedule to the domestic transfer it derives from. validValues is not overridden, so the
 * schedule fields below change nothing in its result.
 */
#pragma once

#include "KvHBCI_HKUEB_JobValues.h"

// A new domestic standing order; its schedule is not checked.
class KvHBCI_HKDAE_JobValues : public KvHBCI_HKUEB_JobValues {
 public:
  using KvHBCI_HKUEB_JobValues::KvHBCI_HKUEB_JobValues;

  KvHBCIJobKind kind() const override { return KvHBCIJobKind::HKDAE; }
  QString jobCode() const override { return QStringLiteral("HKDAE"); }

  std::optional<QString> erstmalsAusfuehrenAm;
  std::optional<QString> letztmalsAusfuehrenAm;
  std::optional<QString> zeiteinheit;
  std::optional<qint64> turnus;
  std::optional<qint64> ausfuehrungstag;
};
