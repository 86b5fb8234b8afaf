/*
 * Carries what identifies the order to delete. validValues accepts every content and leaves the
 * error slot untouched.
 */
#pragma once

#include "KvHBCIJobValues.h"

// Declared only: a shared_ptr member needs no complete type, but code that looks inside these
// objects must include their headers.
class DEG_Dauerauftragdetails;
class SepaPainMessage;

// A deletion of a SEPA standing order; the bank decides.
class KvHBCI_HKCDL_JobValues : public KvHBCIJobValues {
 public:
  using KvHBCIJobValues::KvHBCIJobValues;

  KvHBCIJobKind kind() const override { return KvHBCIJobKind::HKCDL; }
  QString jobCode() const override { return QStringLiteral("HKCDL"); }
  bool isSepaJob() const override { return true; }
  bool validValues(KvHBCIErrorPtr*) const override { return true; }

  std::shared_ptr<SepaPainMessage> sepaPainMessage;
  std::optional<QString> auftragsidentifikation;
  std::optional<QString> ausfuehrungsdatum;
  std::shared_ptr<const DEG_Dauerauftragdetails> dauerauftragdetails;
};
