/*
 * Asks for a list, with the answer code HITAB. validValues accepts the job without looking at its
 * parameters, so both selection values may stay unset.
 */
#pragma once

#include "KvHBCIJobValues.h"

// A request of the TAN media.
class KvHBCI_HKTAB_JobValues : public KvHBCIJobValues {
 public:
  using KvHBCIJobValues::KvHBCIJobValues;

  KvHBCIJobKind kind() const override { return KvHBCIJobKind::HKTAB; }
  QString jobCode() const override { return QStringLiteral("HKTAB"); }
  std::optional<QString> jobResultCode() const override { return QStringLiteral("HITAB"); }
  bool isGetterJob() const override { return true; }
  bool validValues(KvHBCIErrorPtr*) const override { return true; }

  std::optional<QString> tanMediumArt;
  std::optional<QString> tanMediumKlasse;
};
