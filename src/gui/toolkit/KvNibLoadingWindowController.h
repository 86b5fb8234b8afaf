#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "KvNibCache.h"

// The base of windows described by a registered document: loads it on demand, shows and closes
// the window, and unloads it again. Holds the document's top-level objects (the window among them).
class KvNibLoadingWindowController : public QObject {
 public:
  KvNibLoadingWindowController();
  ~KvNibLoadingWindowController() override;

  virtual QString nibName() const { return QString(); }
  virtual void nibDidLoad() {}
  virtual void loadNib();
  virtual void unloadNib();
  void showWindow();
  void closeWindow();
  bool isWindowVisible() const;

  QWidget* window() const { return window_; }
  void setWindow(QWidget* window) { window_ = window; }  // the outlet
  bool nibHasBeenLoaded() const { return nibHasBeenLoaded_; }

 private:
  QPointer<QWidget> window_;
  KvNibCache::TopLevelObjects topLevelObjects_;
  bool nibHasBeenLoaded_ = false;
};
