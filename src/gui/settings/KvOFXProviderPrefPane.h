#pragma once

#include "KvScrollView.h"
#include "KvOFXProviderPrefPaneView.h"

#include <QtCore/QPointer>

#include "KvCOnlineGuiProtocol.h"
#include "KvPreferencePane.h"
#include "KvViewDelegateProtocol.h"

class KvCDOFXProvider;
class KvCOnlineManager;
class KvOFXBankInfoBank;

// The pane of one OFX provider: its name, subtitle and symbol in the list, and its settings view
// in a scroll view while selected; the view stores the edits and runs the connection test. The
// online manager is not owned; the pane is registered with it while its controls are loaded. Main
// thread only.
class KvOFXProviderPrefPane : public KvPreferencePane,
                              public KvCOnlineGuiProtocol,
                              public KvViewDelegateProtocol {
 public:
  KvOFXProviderPrefPane();
  ~KvOFXProviderPrefPane() override;

  Kind kind() const override { return Kind::OFXProvider; }
  kvp::ManagedObject* provider() const override;
  bool paneIsDeletable() const override { return true; }
  QString paneName() const override;
  std::shared_ptr<SVGData> svgIcon() override;
  void loadGuiElements() override;
  void unloadGuiElements() override;
  void addAsSubViewToContainerView(QWidget* container) override;

  KvCDOFXProvider* ofxProvider() const { return ofxProvider_; }
  void setOfxProvider(KvCDOFXProvider* provider);
  KvCOnlineManager* onlineManager() const { return onlineManager_; }
  void setOnlineManager(KvCOnlineManager* manager);
  KvOFXProviderPrefPaneView* prefPaneView() const { return prefPaneView_; }
  // Where the view's errors go; the open database's sheet unless replaced (tests record them).
  void setErrorPresenter(std::function<void(const KvErrorPtr&)> presenter);
  KvScrollView* scrollView() const { return scrollView_; }

  void updateFromOFXProvider();
  void updateFromBankInfoObject(const std::shared_ptr<KvOFXBankInfoBank>& bank);
  void layoutControls();

  void viewFrameDidChangeFrame(KvView& view, const QRectF& frame) override;
  void onlineProviderAddedOrDeleted() override {}
  void updateHBCIProviderKeyPath(KvCDHBCIProvider*, const QString&) override {}
  void updateOFXProviderKeyPath(KvCDOFXProvider* provider, const QString& keyPath) override;
  void onlineManagerWillDeallocate(KvCOnlineManager* manager) override;

 private:
  KvCDOFXProvider* ofxProvider_ = nullptr;     // the database's; checked before each use
  KvCOnlineManager* onlineManager_ = nullptr;  // not owned
  QPointer<KvScrollView> scrollView_;
  QPointer<KvOFXProviderPrefPaneView> prefPaneView_;
  std::function<void(const KvErrorPtr&)> errorPresenter_;
};
