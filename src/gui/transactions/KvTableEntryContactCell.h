#pragma once

#include <QtCore/QList>
#include <QtCore/QVariant>

#include <memory>

#include "KvTableEntryTextCell.h"

class KvButton;
class KvCDAccount;
class KvCOpenDatabaseManager;
class KvTransferPartnerAutoCompletionCtrl;

// The transfer-partner column of a transaction: the partner's description, with a button that
// jumps to a linked counter-booking or contact. Typed text replaces the partner; replacing a
// linked partner (account, contact or contact account) is never done silently: a question comes
// first and its cancel button leaves the transaction unchanged. While typing, the partner
// completion offers the database's accounts, contacts and earlier partner texts; a picked account,
// contact or contact account is linked at once.
class KvTableEntryContactCell : public KvTableEntryTextCell {
 public:
  explicit KvTableEntryContactCell(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvTableEntryContactCell() override;

  void setTransactionsManager(KvCTransactionsManager* manager) override;
  // A cell taken back by the table closes its completion list and stops a pending search.
  void removeFromSuperview() override;
  KvCOpenDatabaseManager* openDatabaseMgr() const { return openDatabase_; }
  KvButton* linkButton() const { return linkButton_; }
  KvTransferPartnerAutoCompletionCtrl* autocompletionCtrl() const { return autocompletion_.get(); }
  bool endTextField() const { return endTextField_; }
  // The account of the cell's transaction, which the partner completion leaves out.
  QList<KvCDAccount*> accountsOfSelectedEntries() const;
  void updateDataFromEntry() override;
  void updateDataFromSplitRemainderObject() override;
  void updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries, const QString& keyPath) override;
  // The confirming answer of the question: {"stringValue", "entry", "transactionsManager"}.
  void changeToTextValue(const QVariant& parameter);
  void cancelTextChange() { updateDataFromEntry(); }
  void jumpToAction();
  // The completion's choice: a contact, contact account or account is linked, a text is typed.
  void userDidSelectAutocompletionObject(const QVariant& object);

  // ---- KvTextFieldDelegate ----
  // A first Return with matching partners opens the list instead of ending the edit.
  bool controlTextShouldEndEditing(KvTextField& field) override;

 protected:
  QString entryText() const override;
  QString refreshKey() const override { return QStringLiteral("transfer_text"); }
  bool commitText(const QString& text) override;
  // Text typed over a linked partner replaces it only once the end of the edit has asked.
  bool canTakeInWithoutAsking() const override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void makeCorrectGuiElemntsAvailable();
  void place();
  void dropAutocompletion();
  KvCOpenDatabaseManager* openDatabase_ = nullptr;
  KvButton* linkButton_ = nullptr;
  std::unique_ptr<KvTransferPartnerAutoCompletionCtrl> autocompletion_;
  bool endTextField_ = false;
};
