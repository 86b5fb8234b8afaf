#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

#include "KvColor.h"

// The least of the symbol selector that the editable image view needs: a popup anchored to a
// view offering the symbols of a section (0 accounts, 1 categories) and a "picture" choice.
// The symbols themselves come with the full selector; here the popup holds the picture choice.
class KvSymbolSelectorPopOver {
 public:
  explicit KvSymbolSelectorPopOver(unsigned section);
  ~KvSymbolSelectorPopOver();
  KvSymbolSelectorPopOver(const KvSymbolSelectorPopOver&) = delete;
  KvSymbolSelectorPopOver& operator=(const KvSymbolSelectorPopOver&) = delete;

  unsigned section() const { return section_; }
  void setSymbolColor(const KvColor& main, const KvColor& border);
  void setSymbolAction(std::function<void(const QString& name)> action) { symbolAction_ = std::move(action); }
  void setBitmapAction(std::function<void()> action) { bitmapAction_ = std::move(action); }
  void setCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }
  void showRelativeToRectOfView(const QRect& rect, QWidget* view);
  void close();
  bool isShown() const { return popup_ && popup_->isVisible(); }
  // What a click in the popup does.
  void chooseSymbol(const QString& name);
  void choosePicture();

 private:
  unsigned section_;
  KvColor mainColor_ = KvColor::blackColor();
  KvColor borderColor_ = KvColor::clearColor();
  std::function<void(const QString&)> symbolAction_;
  std::function<void()> bitmapAction_;
  std::function<void()> closeHandler_;
  QPointer<QWidget> popup_;
};
