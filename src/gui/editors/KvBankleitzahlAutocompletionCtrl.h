#pragma once

#include <functional>

#include "KvBasicAutocompletionCtrl.h"

class KvCOnlineManagerInterface;

// Completes a German bank code: digits as a bank-code prefix, any other text by bank name, city
// and BIC prefix, lowest code first, at most 1000 banks. Entries are the directory's
// KvBankInfoBank records; the choice writes the bank code. The online manager is not owned; none
// disables the completion. Main thread only.
class KvBankleitzahlAutocompletionCtrl : public KvBasicAutocompletionCtrl {
 public:
  static constexpr int kGermany = 280;
  static constexpr int kCap = 1000;

  KvBankleitzahlAutocompletionCtrl(KvTextField* field, KvTextFieldDelegate* initialDelegate,
                                   KvCOnlineManagerInterface* onlineManager, Callback callback,
                                   const QObject* callbackObject);

  KvCOnlineManagerInterface* onlineManager() const {
    return managerSource_ ? managerSource_() : onlineManager_;
  }
  void setOnlineManager(KvCOnlineManagerInterface* manager) { onlineManager_ = manager; }
  // Asked at every completion instead of the manager given: a completion still pending when the
  // database closes finds none, not the closed database's freed manager.
  void setOnlineManagerSource(std::function<KvCOnlineManagerInterface*()> source) {
    managerSource_ = std::move(source);
  }

  // Only the digits 0 to 9 (the empty text too).
  static bool isNumeric(const QString& text);
  // The entries the text gives, in display order and capped.
  virtual QVariantList entriesForText(const QString& text);

  void doAutocompletion() override;
  std::optional<QString> representedTextForTextfieldForAutocompletionObject(
      const QVariant& object) override;
  QWidget* autocompletionViewWantsViewForObject(KvAutocompletionView& list,
                                                const QVariant& object) override;

 protected:
  KvCOnlineManagerInterface* onlineManager_ = nullptr;
  std::function<KvCOnlineManagerInterface*()> managerSource_;
};
