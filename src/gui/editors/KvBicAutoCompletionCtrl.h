#pragma once

#include "KvBankleitzahlAutocompletionCtrl.h"

// Completes a BIC: one entry per distinct BIC, BICs beginning with the typed text first, banks
// marked for deletion after the others; the choice writes the BIC.
class KvBicAutoCompletionCtrl : public KvBankleitzahlAutocompletionCtrl {
 public:
  using KvBankleitzahlAutocompletionCtrl::KvBankleitzahlAutocompletionCtrl;

  QVariantList entriesForText(const QString& text) override;
  void doAutocompletion() override;
  std::optional<QString> representedTextForTextfieldForAutocompletionObject(
      const QVariant& object) override;
  QWidget* autocompletionViewWantsViewForObject(KvAutocompletionView& list,
                                                const QVariant& object) override;
};
