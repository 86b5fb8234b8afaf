#pragma once

#include "KvView.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <optional>

class KvButton;
class KvImportCSVGuiCtrl;
class KvImportCSVTableHeaderView;
class KvImportCSVTableModel;
class KvLabel;
class QTableView;

// The preview of the CSV import sheet: the parsed file as a table with a column-type pop-up in
// every column header and a check box in front of every row. Checked rows the importer cannot
// interpret are red, rows already in the account yellow, an unreadable value date orange. The
// check marks, validity and the duplicate test are the importer's, asked through the sheet
// controller; every change goes straight to it. Cells show the file's text as plain text, cut
// for display when very long. Main thread only; the controller is not owned.
class KvImportCSVDataView : public KvView {
 public:
  // The column types of the header menu, in menu order (-1 ignore, then 0 to 21).
  static const QList<qint64>& menuColumnTypes();
  // The localisation key of a column type's menu title, also of 22 and 23.
  static QString titleKeyForColumnType(qint64 type);

  explicit KvImportCSVDataView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvImportCSVDataView() override;

  KvImportCSVGuiCtrl* guiCtrl() const;
  void setGuiCtrl(KvImportCSVGuiCtrl* ctrl) { guiCtrl_ = ctrl; }

  // Takes a new preview ("ImportDataArray", "ImportDataColumnsCount", "ColumnSelections",
  // "ValuteDateNotCorrect"); the columns are rebuilt only when their number changed.
  void updateImportDataWithData(const QVariantMap& data);
  // The type chosen in every file column's header, in order; none without columns.
  std::optional<QList<qint64>> columnSelections() const;
  void reloadData();
  // The first column whose chosen type is `type`, or -1.
  qint64 columnForType(qint64 type) const;
  bool isValutaDateIncorrect() const { return valutaDateIncorrect_; }
  bool isRowMarkedForImport(qint64 row) const;
  bool isRowValid(qint64 row) const;
  bool isRowAtIndexAlreadyImported(qint64 row) const;
  qint64 columnsCount() const { return columnsCount_; }
  qint64 numberOfRows() const { return rows_.size(); }
  // The importer's answers for a row (mark, validity, duplicate), asked once per row between
  // two changes, so drawing does not ask the importer for every cell.
  struct RowState {
    bool checked = false;
    bool valid = false;
    bool imported = false;
  };
  const RowState& rowState(qint64 row) const;
  // The text a cell shows (file column `column`, 0-based); empty past a short row's end.
  QString displayTextAt(qint64 row, qint64 column) const;

  // Actions.
  void toggleMarking();
  void markAllSelectedRowsOfTableView();
  void unmarkAllSelectedRowsOfTableView();
  // A header menu chose `type` for file column `column`.
  void chooseColumnType(qint64 column, qint64 type);
  void checkForCorrectDefinitions();

  QTableView* importDataTableView() const;
  KvImportCSVTableHeaderView* headerView() const;
  KvButton* toggleButton() const;
  KvButton* checkSelectedRowsButton() const;
  KvButton* uncheckSelectedRowsButton() const;

  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;
  void layoutSubviews() override;
  std::optional<double> neededHeightForWidth(double width) const override;
  // The least height at `width` at which the preview still shows its header and
  // kLeastVisibleRows rows: where the column types are chosen and rows are picked.
  double leastHeightForWidth(double width) const;
  static constexpr int kLeastVisibleRows = 5;

 private:
  friend class KvImportCSVTableModel;
  QList<qint64> selectedRows() const;
  void rebuildColumns();

  QPointer<KvLabel> importTitleLabel_;
  QPointer<QTableView> table_;
  QPointer<KvImportCSVTableHeaderView> header_;
  QPointer<KvButton> toggleButton_;
  QPointer<KvButton> checkSelectedRowsButton_;
  QPointer<KvButton> uncheckSelectedRowsButton_;
  QPointer<KvLabel> checkButtonsDescLabel_;
  KvImportCSVTableModel* model_ = nullptr;  // owned by the view (Qt parent)
  qint64 columnsCount_ = 0;
  // The importer's rows as it sent them (shared, not copied).
  QVariantList rows_;
  mutable QHash<qint64, RowState> rowStates_;
  QList<qint64> managerSelections_;
  bool valutaDateIncorrect_ = false;
  KvImportCSVGuiCtrl* guiCtrl_ = nullptr;
};
