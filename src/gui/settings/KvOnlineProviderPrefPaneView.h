#pragma once

#include "KvButton.h"
#include "KvLabel.h"

#include <QtCore/QPointer>

#include <memory>

#include "KvQuickSelectionMenuProtocol.h"
#include "KvView.h"
#include "KvWizardProtocol.h"

class KvCDOnlineProvider;
class KvCOnlineManager;
class KvQuickSelectionMenuCtrl;

// The view of the online-providers pane: two choices side by side (or stacked in a narrow, tall
// view), the set-up wizard and the manual creation of an empty FinTS or OFX provider. While the
// wizard runs its view takes the place of the two choices. The view is the wizard's delegate;
// the pane list may drop this view in the middle of the wizard's end or of a manual creation,
// so the view is freed after that turn and the wizard is released only once its own call has
// returned. The online manager is not owned. Main thread only.
class KvOnlineProviderPrefPaneView : public KvView,
                                     public KvWizardProtocol,
                                     public KvQuickSelectionMenuProtocol {
 public:
  explicit KvOnlineProviderPrefPaneView(const QRectF& frame);
  ~KvOnlineProviderPrefPaneView() override;

  KvCOnlineManager* onlineManager() const { return onlineManager_; }
  void setOnlineManager(KvCOnlineManager* manager) { onlineManager_ = manager; }

  void setFrame(const QRectF& frame) override;
  void layoutSubviews() override;
  // Side by side unless the view is at most 400 wide and at least 1.3 times as high as wide.
  static bool isStackedForSize(const QSizeF& size);

  // ---- Actions.
  void showNewWizard();
  void showQuickSelectionMenuForManuallyMode(KvButton* sender);
  void addNewHBCISettings();
  void addNewOFXSettings();
  void showOnlineProvider(KvCDOnlineProvider* provider);
  void showAccountsForOnlineProvider(kvp::ManagedObject* provider);

  // ---- KvQuickSelectionMenuProtocol.
  void menuDidClose(KvQuickSelectionMenuCtrl& controller) override;
  // ---- KvWizardProtocol.
  void wizardDidFinishWithObject(kvp::ManagedObject* provider) override;
  void wizardWasCanceled() override;
  void showWizardView(QWidget* view) override;

  // ---- Parts.
  KvView* choicesView() const { return contentView_; }
  KvButton* wizardButton() const { return wizardButton_; }
  KvButton* wizardImageView() const { return wizardImageView_; }
  KvLabel* wizardLabel() const { return wizardLabel_; }
  KvButton* addNewAccessManuallyButton() const { return addNewAccessManuallyButton_; }
  KvButton* manualImageView() const { return manualImageView_; }
  KvLabel* manualLabel() const { return manualLabel_; }
  QObject* wizardCtrl() const { return wizardCtrl_.get(); }
  QWidget* wizardView() const { return wizardView_; }
  std::shared_ptr<KvQuickSelectionMenuCtrl> menuCtrl() const { return menuCtrl_.lock(); }

 private:
  void closeMenuSilently();
  void putChoicesBack();
  void releaseWizardAfterThisTurn();

  KvCOnlineManager* onlineManager_ = nullptr;  // not owned
  QPointer<KvView> contentView_;
  QPointer<KvButton> wizardImageView_, wizardButton_, manualImageView_, addNewAccessManuallyButton_;
  QPointer<KvLabel> wizardLabel_, manualLabel_;
  std::unique_ptr<QObject> wizardCtrl_;
  QPointer<QWidget> wizardView_;
  QRectF wizardViewFrame_;
  std::weak_ptr<KvQuickSelectionMenuCtrl> menuCtrl_;
};
