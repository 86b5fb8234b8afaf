/*
 * Names the transfer to delete by its identification and a shared SEPA message. validValues
 * returns true even when both are unset, and writes no error.
 */
#pragma once

#include "KvHBCIJobValues.h"

class SepaPainMessage;

// A deletion of a scheduled SEPA transfer; the bank decides.
class KvHBCI_HKCSL_JobValues : public KvHBCIJobValues {
 public:
  using KvHBCIJobValues::KvHBCIJobValues;

  KvHBCIJobKind kind() const override { return KvHBCIJobKind::HKCSL; }
  QString jobCode() const override { return QStringLiteral("HKCSL"); }
  bool isSepaJob() const override { return true; }
  bool validValues(KvHBCIErrorPtr*) const override { return true; }

  std::shared_ptr<SepaPainMessage> sepaPainMessage;
  std::optional<QString> auftragsidentifikation;
};
