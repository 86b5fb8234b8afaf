#pragma once

#include <functional>

#include "KvColor.h"
#include "KvPopover.h"

class KvButton;

// The least of the symbol selector that the editable image view needs: a popover (make it with
// std::make_shared) offering the symbols of a section (0 accounts, 1 categories) and a "picture"
// choice. The symbol grid comes with the full selector; here the content holds the picture
// choice. Choosing a symbol closes the popover; the picture choice runs its own action.
class KvSymbolSelectorPopOver : public KvPopover {
 public:
  explicit KvSymbolSelectorPopOver(unsigned section);
  ~KvSymbolSelectorPopOver() override;

  unsigned section() const { return section_; }
  void setSymbolColor(const KvColor& main, const KvColor& border);
  const KvColor& symbolColor() const { return mainColor_; }
  const KvColor& symbolBorderColor() const { return borderColor_; }
  void setSymbolAction(std::function<void(const QString& name)> action) {
    symbolAction_ = std::move(action);
  }
  void setBitmapAction(std::function<void()> action) { bitmapAction_ = std::move(action); }
  KvButton* pictureButton() const;
  // What a click in the popover does.
  void chooseSymbol(const QString& name);
  void choosePicture();

 private:
  unsigned section_;
  KvColor mainColor_ = KvColor::blackColor();
  KvColor borderColor_ = KvColor::clearColor();
  std::function<void(const QString&)> symbolAction_;
  std::function<void()> bitmapAction_;
  QPointer<KvButton> pictureButton_;
};
