#pragma once

#include <memory>

#include "KvPopoverDelegate.h"
#include "KvTableEntryIconCell.h"

class KvMediaObjectsGuiCtrl;
class KvPopover;

// The attachments column: the attachment symbol when the transaction or split has attachments;
// its button opens the cell's own attachments panel in a popover and a second click closes it.
class KvTableEntryMediaCell : public KvTableEntryIconCell, public KvPopoverDelegate {
 public:
  explicit KvTableEntryMediaCell(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvTableEntryMediaCell() override;

  void updateDataFromEntry() override;
  void updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries, const QString& keyPath) override;
  void removeFromSuperview() override;
  void showMedia();
  void removePopoverObjects();
  KvMediaObjectsGuiCtrl* mediaGuiCtrl() const { return mediaGuiCtrl_.get(); }
  const std::shared_ptr<KvPopover>& mediaObjectsPopOver() const { return popover_; }
  void popoverDidClose(KvPopover& popover) override;

 protected:
  void buttonAction() override { showMedia(); }
  void selectionStyleChanged() override { updateDataFromEntry(); }

 private:
  std::unique_ptr<KvMediaObjectsGuiCtrl> mediaGuiCtrl_;
  std::shared_ptr<KvPopover> popover_;
};
