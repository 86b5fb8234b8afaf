#pragma once

class KvMenu;
class KvMenuItem;

// Connects a menu to the control that shows its selection (the pop-up button).
class KvMenuInternalDelegateProtocol {
 public:
  virtual ~KvMenuInternalDelegateProtocol() = default;
  virtual void menuDidSelectItem(KvMenu& menu, KvMenuItem* item) = 0;
  virtual KvMenuItem* currentSelectedItem() const = 0;
  virtual void setCurrentSelectedItem(KvMenuItem* item) = 0;
  virtual void updateVisibleContentOfButton() = 0;
};
