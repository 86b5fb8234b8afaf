#pragma once

#include "HBCI_Datenelementgruppe.h"

#include <QtCore/QStringList>

// Parameters of a TAN challenge class, joined by ":" and escaped like every text (the same bytes
// for every real parameter; a stray separator cannot cut the message).
class DEG_ParameterChallengeKlasse : public HBCI_Datenelementgruppe {
 public:
  // The creator appends the parameters to this list.
  QStringList& parameter() { return parameter_; }
  const QStringList& parameter() const { return parameter_; }

  // Written from the parameter declaration, one parameter in each of its positions; the
  // positions after the last parameter are not written at all.
  const KvHBCIGroupDeclaration* declaration() const override;
  KvHBCIElement value(const char* key) const override;

 private:
  QStringList parameter_;
};
