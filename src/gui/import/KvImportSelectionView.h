#pragma once

#include "KvView.h"

#include <QtCore/QPointer>

class KvButton;
class KvLabel;
class KvTableView;

// The content of an import selection sheet: an explanatory text, a one-column list and the
// buttons Select (enabled exactly while a row is selected) and Cancel. It grows taller for a
// long text, never wider. Main thread only.
class KvImportSelectionView : public KvView {
 public:
  explicit KvImportSelectionView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvImportSelectionView() override;

  KvTableView* tableView() const;
  KvButton* okButton() const;
  KvButton* cancelButton() const;
  QString selectionInfoText() const;
  void setSelectionInfoText(const QString& text);
  void updateButtonsEnableState();
  // The selected row, -1 for none.
  int selectedRow() const;

  void setFrame(const QRectF& frame) override;
  void layoutSubviews() override;
  std::optional<double> neededHeight() const override;
  std::optional<double> neededHeightForWidth(double width) const override;

 private:
  double textHeightForWidth(double width) const;

  QPointer<KvLabel> selectionInfoLabel_;
  QPointer<KvTableView> tableView_;
  QPointer<KvButton> okButton_;
  QPointer<KvButton> cancelButton_;
};
