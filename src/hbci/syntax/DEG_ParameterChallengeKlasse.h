#pragma once

#include "HBCI_Datenelementgruppe.h"
#include "KvHBCILayout.h"

#include <QtCore/QStringList>

// Parameters of a TAN challenge class, joined by ":" and escaped like every text (the same bytes
// for every real parameter; a stray separator cannot cut the message).
class DEG_ParameterChallengeKlasse : public HBCI_Datenelementgruppe {
 public:
  // The creator appends the parameters to this list.
  QStringList& parameter() { return parameter_; }
  const QStringList& parameter() const { return parameter_; }

  // The parameters are one repeated element: written here as many as there are (the declaration
  // lists the positions a reader takes).
  KvHBCILayout layout() const override {
    KvHBCILayout l;
    for (const QString& p : parameter_) {
      l.add(KvHBCIElement::text(p));
    }
    return l;
  }

 private:
  QStringList parameter_;
};
