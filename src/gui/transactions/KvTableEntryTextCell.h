#pragma once

#include "KvTableBasisEntryCell.h"
#include "KvTextFieldDelegate.h"

class KvTextField;

// The cells that edit one text of their entry in a borderless field filling the cell (title,
// comment, check number, amount): typing marks the text changed, and only a changed text of a
// cell with entry and manager is handed to the manager when editing ends, so leaving a field
// without typing writes nothing. The cell never writes the attribute: it shows the new value
// when the manager reports it, and shows the stored value again when the manager refuses. Text
// the field's reader refuses (an amount it cannot read) stays in the field, marked, and is never
// handed to the manager.
class KvTableEntryTextCell : public KvTableBasisEntryCell, public KvTextFieldDelegate {
 public:
  explicit KvTableEntryTextCell(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

  KvTextField* textField() const { return field_; }
  bool textChanged() const { return textChanged_; }

  void updateDataFromEntry() override;
  void updateDataFromSplitRemainderObject() override;
  void updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries, const QString& keyPath) override;

  // ---- KvTextFieldDelegate ----
  void controlTextDidChange(KvTextField& field) override;

  // The field's action when editing ends (public for the tests, as a click would send it).
  void changeAction(KvTextField& sender);

 protected:
  // The text of the entry, and of a remainder row.
  virtual QString entryText() const = 0;
  virtual QString remainderText() const { return QString(); }
  // The key path besides nil whose change refreshes the cell.
  virtual QString refreshKey() const = 0;
  // Hands the text to the manager; false when it refused.
  virtual bool commitText(const QString& text) = 0;
  // Recolours after a refresh (the amount kind).
  virtual void textShown() {}
  // Whether a save on its own may hand the typed text to the manager: never where the manager
  // would ask a question (an entry of a recurring rule).
  virtual bool canTakeInWithoutAsking() const;
  // Shows the stored value after every commit (a typed expression becomes its value even when
  // the value did not change).
  virtual bool refreshAfterCommit() const { return false; }

  KvTextField* field_ = nullptr;
  bool textChanged_ = false;

 private:
  const KvCDBasisEntry* shownEntry_ = nullptr;  // compared only, never followed
};
