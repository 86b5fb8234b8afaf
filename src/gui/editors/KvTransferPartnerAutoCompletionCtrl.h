#pragma once

#include <QtCore/QList>
#include <QtCore/QPointer>

#include <functional>

#include "KvBasicAutocompletionCtrl.h"

class KvCDAccount;
class KvCOpenDatabaseManager;

// Completes the transfer partner of a transaction: the database's own accounts (a transfer), then
// each matching contact followed by all its bank accounts, then partner texts typed earlier; all
// matched ignoring case and diacritics, not capped. Entries are kvp::ManagedObject pointers
// (accounts, contacts, bank accounts) and texts. The choice goes to the callback only: the owner
// assigns it and writes the field. Shares the machinery of KvBasicAutocompletionCtrl, with a fixed
// delay of 0.3 s, rows of 40 points and a completion command that leaves a pending search alone.
// The database is not owned. Main thread only.
class KvTransferPartnerAutoCompletionCtrl : public KvBasicAutocompletionCtrl {
 public:
  KvTransferPartnerAutoCompletionCtrl(KvTextField* field, KvTextFieldDelegate* initialDelegate,
                                      KvCOpenDatabaseManager* database, Callback callback,
                                      const QObject* callbackObject);

  KvCOpenDatabaseManager* openDatabaseManager() const;
  void setOpenDatabaseManager(KvCOpenDatabaseManager* database);
  qint64 minWidth() const { return minWidth_; }
  void setMinWidth(qint64 width) { minWidth_ = width; }
  // The callback object's optional question: the accounts of the entries being edited, which are
  // not offered.
  void setAccountsOfSelectedEntries(std::function<QList<KvCDAccount*>()> question) {
    accountsOfSelectedEntries_ = std::move(question);
  }
  bool showsAutocompletionView() const { return autocompletionView() != nullptr; }

  // The entries for a text, in display order.
  QVariantList entriesForText(const QString& text);
  void autocompletion();
  void close() { closeList(); }

  void doAutocompletion() override { autocompletion(); }
  std::optional<QString> representedTextForTextfieldForAutocompletionObject(
      const QVariant& object) override;
  void autocompletionShouldShowForTextField(KvTextField& field) override;
  double rowHeightForObject(const QVariant& object) override;
  QWidget* autocompletionViewWantsViewForObject(KvAutocompletionView& list,
                                                const QVariant& object) override;

 private:
  // The database may close while a completion is pending.
  QPointer<KvCOpenDatabaseManager> database_;
  std::function<QList<KvCDAccount*>()> accountsOfSelectedEntries_;
  qint64 minWidth_ = 0;
};
