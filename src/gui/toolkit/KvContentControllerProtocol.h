#pragma once

class KvScrollView;
class QWidget;

// A controller of content that a section shows in a container or a scroll view.
class KvContentControllerProtocol {
 public:
  virtual ~KvContentControllerProtocol() = default;
  virtual void addAsSubViewToContainerView(QWidget* container) = 0;
  virtual void addAsSubViewToScrollView(KvScrollView* scrollView) = 0;
  virtual void removeFromSuperView() = 0;
  virtual void loadGuiElements() = 0;
  virtual void unloadGuiElements() = 0;
  virtual QWidget* contentHeaderBarView() = 0;
};
