#pragma once

#include <functional>

#include "KvPopUpButton.h"

// The borderless pop-up of a property-list row: the label pop-up (display mode 0: small label
// text, right-aligned) or the country pop-up (display mode 1: value text, left-aligned). It
// draws only its title and, in edit mode, a small up-and-down chevron, so that it reads as
// plain text outside edit mode. A chosen item is selected and reported; an item with its own
// action (the custom-label entry) only runs that action. Main thread only.
class KvOsxParameterListPopUpButton : public KvPopUpButton {
 public:
  explicit KvOsxParameterListPopUpButton(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

  int displayMode() const { return displayMode_; }
  void setDisplayMode(int mode);
  bool isEditMode() const { return isEditMode_; }
  void setIsEditMode(bool on);
  // Runs after the user chose an item (not after a programmatic selection).
  void setSelectionAction(std::function<void(KvOsxParameterListPopUpButton&)> action) {
    selectionAction_ = std::move(action);
  }
  void menuDidSelectItem(KvMenu& menu, KvMenuItem* item) override;
  void colorThemeDidChangeForList();

  // What the drawing puts where, in the button's flipped coordinates.
  QRectF titleRect() const;
  // The chevron's horizontal extent (left, right).
  std::pair<double, double> chevronExtent() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont titleFont() const;
  KvColor titleColorForMode() const;

  int displayMode_ = 0;
  bool isEditMode_ = false;
  std::function<void(KvOsxParameterListPopUpButton&)> selectionAction_;
};
