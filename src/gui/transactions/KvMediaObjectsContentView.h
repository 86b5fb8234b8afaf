#pragma once

#include <QtCore/QPointer>

#include <set>

#include "KvButton.h"
#include "KvDragDropFileView.h"
#include "KvLabel.h"
#include "KvTableView.h"

class KvMediaObjectsGuiCtrl;

// The attachments panel: a top bar with the caption and the file-manager, export and preview
// buttons, the table of attachments (or a caption while there are none) and a bottom bar with
// the add and delete buttons. It lays itself out from its width and the row count; the
// controller is not owned.
class KvMediaObjectsContentView : public KvDragDropFileView {
 public:
  explicit KvMediaObjectsContentView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvMediaObjectsContentView() override;

  KvMediaObjectsGuiCtrl* guiCtrl() const { return guiCtrl_; }
  void setGuiCtrl(KvMediaObjectsGuiCtrl* ctrl);
  KvTableView* mediaObjectsTableView() const { return table_; }
  KvButton* finderButton() const { return finderButton_; }
  KvButton* exportButton() const { return exportButton_; }
  KvButton* quickLookButton() const { return quickLookButton_; }
  KvButton* deleteMediaButton() const { return deleteButton_; }
  KvButton* addMediaButton() const { return addButton_; }
  KvLabel* availableMediaObjectsLabel() const { return captionLabel_; }
  KvLabel* noMediaObjectsAvailableLabel() const { return emptyLabel_; }

  void reloadData();
  void reloadDataForRow(int row);
  int selectedRow() const;
  std::set<int> selectedRows() const;
  void removeSelection();
  void selectionDidChange();
  double neededHeightValue() const;
  std::optional<double> neededHeight() const override { return neededHeightValue(); }
  void showMediaTableView();
  void hideMediaTableView();
  void deleteMedia();
  void previewForMedia();
  void addMediaObject(QWidget* sender);
  void layoutSubviews() override;
  void setFrame(const QRectF& frame) override;

 protected:
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int rowCount() const;
  void tintButton(KvButton* button, bool enabled);

  KvMediaObjectsGuiCtrl* guiCtrl_ = nullptr;
  QPointer<KvTableView> table_;
  QPointer<KvLabel> captionLabel_;
  QPointer<KvLabel> emptyLabel_;
  QPointer<KvButton> finderButton_;
  QPointer<KvButton> exportButton_;
  QPointer<KvButton> quickLookButton_;
  QPointer<KvButton> deleteButton_;
  QPointer<KvButton> addButton_;
};
