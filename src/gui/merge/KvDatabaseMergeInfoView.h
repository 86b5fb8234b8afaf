#pragma once

#include <memory>

#include "KvView.h"

class KvButton;
class KvDatabaseMergeGuiCtrl;
class KvDatabaseMergeInfoDatabaseView;
class SVGData;

// The strip at the top of the merge window: database A (left) and B (right), or the one
// database of an initial synchronisation, and the Cancel button, which works once per window.
// Main thread only; the controller is not owned.
class KvDatabaseMergeInfoView : public KvView {
 public:
  explicit KvDatabaseMergeInfoView(const QRectF& frame = QRectF(), bool initialSync = false,
                                   QWidget* parent = nullptr);

  void setDatabaseInformationWithNameForInitialSync(const QString& name,
                                                    const std::shared_ptr<SVGData>& svg);
  void setServerDatabaseNameAndDatabaseSVG(const QString& name,
                                           const std::shared_ptr<SVGData>& svg);
  void setClientDatabaseNameAndDatabaseSVG(const QString& name,
                                           const std::shared_ptr<SVGData>& svg);
  // Cancel: tells the controller, then stays disabled.
  void cancelAction();

  KvDatabaseMergeGuiCtrl* guiCtrl() const { return guiCtrl_; }
  void setGuiCtrl(KvDatabaseMergeGuiCtrl* ctrl) { guiCtrl_ = ctrl; }
  bool isInitialSync() const { return isInitialSync_; }
  KvButton* cancelButton() const { return cancelButton_; }
  KvDatabaseMergeInfoDatabaseView* serverDatabaseView() const { return serverView_; }
  KvDatabaseMergeInfoDatabaseView* clientDatabaseView() const { return clientView_; }
  KvDatabaseMergeInfoDatabaseView* initialSyncDatabaseView() const { return initialSyncView_; }
  KvView* borderView() const { return borderView_; }

  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;
  void layoutSubviews() override;

 private:
  KvDatabaseMergeGuiCtrl* guiCtrl_ = nullptr;
  KvView* borderView_ = nullptr;
  KvDatabaseMergeInfoDatabaseView* serverView_ = nullptr;
  KvDatabaseMergeInfoDatabaseView* clientView_ = nullptr;
  KvDatabaseMergeInfoDatabaseView* initialSyncView_ = nullptr;
  KvButton* cancelButton_ = nullptr;
  bool isInitialSync_ = false;
};
