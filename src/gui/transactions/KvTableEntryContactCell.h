#pragma once

#include <QtCore/QList>
#include <QtCore/QVariant>

#include "KvTableEntryTextCell.h"

class KvButton;
class KvCDAccount;
class KvCOpenDatabaseManager;

// The transfer-partner column of a transaction: the partner's description, with a button that
// jumps to a linked counter-booking or contact. Typed text replaces the partner; replacing a
// linked partner (account, contact or contact account) is never done silently: a question comes
// first and its cancel button leaves the transaction unchanged.
class KvTableEntryContactCell : public KvTableEntryTextCell {
 public:
  explicit KvTableEntryContactCell(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

  void setTransactionsManager(KvCTransactionsManager* manager) override;
  KvCOpenDatabaseManager* openDatabaseMgr() const { return openDatabase_; }
  KvButton* linkButton() const { return linkButton_; }
  // The account of the cell's transaction, which the partner completion leaves out.
  QList<KvCDAccount*> accountsOfSelectedEntries() const;
  void updateDataFromEntry() override;
  void updateDataFromSplitRemainderObject() override;
  void updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries, const QString& keyPath) override;
  // The confirming answer of the question: {"stringValue", "entry", "transactionsManager"}.
  void changeToTextValue(const QVariant& parameter);
  void cancelTextChange() { updateDataFromEntry(); }
  void jumpToAction();

 protected:
  QString entryText() const override;
  QString refreshKey() const override { return QStringLiteral("transfer_text"); }
  bool commitText(const QString& text) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void makeCorrectGuiElemntsAvailable();
  void place();
  KvCOpenDatabaseManager* openDatabase_ = nullptr;
  KvButton* linkButton_ = nullptr;
};
