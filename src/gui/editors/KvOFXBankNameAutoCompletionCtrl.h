#pragma once

#include "KvBasicAutocompletionCtrl.h"

class KvCOnlineManagerInterface;

// Completes the name of an OFX bank from the OFX bank directory (name, FID or ORG contain the
// text, ignoring case and diacritics), by name, at most 1000. The choice writes the name. The
// online manager is not owned. Main thread only.
class KvOFXBankNameAutoCompletionCtrl : public KvBasicAutocompletionCtrl {
 public:
  KvOFXBankNameAutoCompletionCtrl(KvTextField* field, KvTextFieldDelegate* initialDelegate,
                                  KvCOnlineManagerInterface* onlineManager, Callback callback,
                                  const QObject* callbackObject);

  KvCOnlineManagerInterface* onlineManager() const { return onlineManager_; }
  void setOnlineManager(KvCOnlineManagerInterface* manager) { onlineManager_ = manager; }
  QVariantList entriesForText(const QString& text);

  void doAutocompletion() override;
  std::optional<QString> representedTextForTextfieldForAutocompletionObject(
      const QVariant& object) override;
  QWidget* autocompletionViewWantsViewForObject(KvAutocompletionView& list,
                                                const QVariant& object) override;

 private:
  KvCOnlineManagerInterface* onlineManager_ = nullptr;
};
