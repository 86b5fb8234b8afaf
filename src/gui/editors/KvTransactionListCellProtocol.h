#pragma once

// What the list's row view and controller tell every cell of a transaction list row: the
// background style (1 dark while the row is selected, 0 light) and whether the cell draws the
// border towards the inspector. Main thread only.
class KvTransactionListCellProtocol {
 public:
  virtual ~KvTransactionListCellProtocol() = default;
  virtual void setBackgroundStyle(int style) = 0;
  virtual int backgroundStyle() const = 0;
  virtual void setDrawInspectorBorder(bool on) = 0;
};
