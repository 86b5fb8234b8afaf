#pragma once

#include "KvOsxTableViewDelegateProtocol.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <memory>
#include <set>

class KvImportSelectionCellView;
class KvImportSelectionView;
class KvImportSheetWindow;

// What the account, database and file selection sheets share: the selection view as a 300-wide
// sheet on the window given, rows 20 high, Select (button, Return or a double click on a row)
// and Cancel (button or Escape). A shown controller deletes itself once its sheet has ended and
// its result went out; one never shown stays with its QObject parent. Main thread only.
class KvImportSelectionGuiCtrl : public QObject, public KvTableViewDataSource {
 public:
  static constexpr double kSheetWidth = 300;
  static constexpr double kRowHeight = 20;

  ~KvImportSelectionGuiCtrl() override;

  QWidget* windowToShowIn() const { return windowToShowIn_; }
  void setWindowToShowIn(QWidget* window) { windowToShowIn_ = window; }
  KvImportSelectionView* selectionView() const;
  // The sheet window while the sheet shows, else null.
  KvImportSheetWindow* sheetWindow() const;
  // Shows the sheet (once).
  void show();
  void userDidSelect();
  void userDidCancelSelection();
  // Selects one row (-1: none) as a click would.
  void selectRow(int row);

  int numberOfRowsInTableView(KvTableView& table) override;
  std::optional<double> heightOfRow(KvTableView& table, int row) override;
  QWidget* viewForRow(KvTableView& table, int row) override;

 protected:
  explicit KvImportSelectionGuiCtrl(QObject* parent);
  // Reads the rows again and reloads the list.
  void reloadRows();
  virtual int rowCount() const = 0;
  virtual void fillCell(KvImportSelectionCellView& cell, int row) const = 0;
  // The user chose `row`; runs after the sheet has ended.
  virtual void deliverRow(int row) = 0;
  // The user cancelled; runs before the sheet ends.
  virtual void canceled() {}

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void selectionDidChange();

  std::unique_ptr<KvImportSelectionView> view_;
  QPointer<QWidget> windowToShowIn_;
  QPointer<KvImportSheetWindow> window_;
  bool shown_ = false;
  std::set<int> lastSelection_;
};
