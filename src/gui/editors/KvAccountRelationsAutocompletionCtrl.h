#pragma once

#include <QtCore/QPointer>

#include <functional>

#include "KvBasicAutocompletionCtrl.h"

class KvCContactManagerInterface;
class KvCDAccount;

// Completes the payee of a payment order: the accounts the banks reported for the user's online
// logins (KvDummyAccountRelationObject entries, shared) followed by the contacts' bank accounts
// (kvp::ManagedObject pointers); two characters open the list. In transfer-account mode only the
// other accounts of the source account's login are offered, from one character on. The choice
// leaves the field alone: the callback fills the form. The contact manager is not owned; the
// source account is held while the mode lasts. Main thread only.
class KvAccountRelationsAutocompletionCtrl : public KvBasicAutocompletionCtrl {
 public:
  KvAccountRelationsAutocompletionCtrl(KvTextField* field, KvTextFieldDelegate* initialDelegate,
                                       KvCContactManagerInterface* contactManager,
                                       Callback callback, const QObject* callbackObject);

  KvCContactManagerInterface* contactManager() const {
    return contactManagerSource_ ? contactManagerSource_() : contactManager_;
  }
  void setContactManager(KvCContactManagerInterface* manager) { contactManager_ = manager; }
  // Asked at each search instead of the manager given: a completion may still be pending when
  // the database, and its contact manager with it, closes.
  void setContactManagerSource(std::function<KvCContactManagerInterface*()> source) {
    contactManagerSource_ = std::move(source);
  }
  void activateSupportForTransferAccoutsWithAccount(KvCDAccount* account);
  void deactivateSupportForTransferAccouts();
  bool isSupportForTransferAccountsActive() const { return transferMode_; }

  // The offered accounts of the online logins that match the text; empty when none.
  QVariantList autoCompletionObjectsForTransfersForString(const QString& text);
  // The entries for a text and the least text length that opens the list.
  QVariantList entriesForText(const QString& text, int* minimumLength);

  void doAutocompletion() override;
  std::optional<QString> representedTextForTextfieldForAutocompletionObject(
      const QVariant& object) override;
  QWidget* autocompletionViewWantsViewForObject(KvAutocompletionView& list,
                                                const QVariant& object) override;

 private:
  KvCContactManagerInterface* contactManager_ = nullptr;
  std::function<KvCContactManagerInterface*()> contactManagerSource_;
  KvCDAccount* accountToCheck_ = nullptr;
  bool transferMode_ = false;
};
