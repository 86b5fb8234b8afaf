#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "KvContentControllerProtocol.h"
#include "KvNibCache.h"

// The base of the content panes: loads its content from a registered document (or a subclass
// builds it in loadNib), places it in a container or a scroll view and unloads it again. Holds
// the document's top-level objects; the content view is one of them or a child of one.
class KvNibLoadingPaneController : public QObject, public KvContentControllerProtocol {
 public:
  KvNibLoadingPaneController();
  ~KvNibLoadingPaneController() override;

  virtual QString nibName() const { return QString(); }
  virtual void nibDidLoad() {}
  virtual void contentViewDidAddToSuperView() {}
  virtual void contentViewWillBeRemovedFromSuperView() {}

  virtual void loadNib();
  virtual void unloadNib();
  void loadGuiElements() override { loadNib(); }
  void unloadGuiElements() override { unloadNib(); }
  void addAsSubViewToContainerView(QWidget* container) override;
  void addAsSubViewToScrollView(KvScrollView* scrollView) override;
  bool addAsSubViewToContainerView();
  bool addAsSubViewToScrollContainerView();
  void removeFromSuperView() override;
  QWidget* contentHeaderBarView() override;

  QWidget* contentView() const { return contentView_; }
  // The outlet the document (or a subclass) sets.
  void setContentView(QWidget* view) { contentView_ = view; }
  QWidget* containerView() const { return containerView_; }
  KvScrollView* scrollContainerView() const;
  bool nibHasBeenLoaded() const { return nibHasBeenLoaded_; }

 protected:
  // For subclasses that build in code: marks the content as loaded.
  void setNibHasBeenLoaded(bool loaded) { nibHasBeenLoaded_ = loaded; }

 private:
  QPointer<QWidget> containerView_;
  QPointer<KvScrollView> scrollContainerView_;
  QPointer<QWidget> contentView_;
  KvNibCache::TopLevelObjects topLevelObjects_;
  bool nibHasBeenLoaded_ = false;
};
