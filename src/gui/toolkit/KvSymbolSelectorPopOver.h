#pragma once

#include <functional>

#include "KvColor.h"
#include "KvPopover.h"

class KvButton;
class KvSymbolSelectorView;

// The symbol selector (make it with std::make_shared): a popover whose content is a
// KvSymbolSelectorView of 300 × 300 for a section (0 accounts, 1 categories). Showing builds the
// grid anew; choosing a symbol reports its name and closes the popover; the picture and delete
// choices run their own actions.
class KvSymbolSelectorPopOver : public KvPopover {
 public:
  explicit KvSymbolSelectorPopOver(unsigned section);
  ~KvSymbolSelectorPopOver() override;

  unsigned section() const { return section_; }
  KvSymbolSelectorView* symbolSelectorView() const;
  void setSymbolColor(const KvColor& main, const KvColor& border);
  KvColor symbolColor() const;
  KvColor symbolBorderColor() const;
  void setSymbolAction(std::function<void(const QString& name)> action);
  void setBitmapAction(std::function<void()> action);
  void showDeleteButtonWithAction(std::function<void()> action);
  KvButton* pictureButton() const;
  // The view builds its grid, then the popover shows.
  void showAtPositionOfViewWithArrowDirectionAnimated(const QRectF& rect, QWidget* view,
                                                      int arrowDirection, bool animated);
  // What a click in the popover does.
  void chooseSymbol(const QString& name);
  void choosePicture();

 private:
  unsigned section_;
  std::function<void(const QString&)> symbolAction_;
  std::function<void()> bitmapAction_;
};
