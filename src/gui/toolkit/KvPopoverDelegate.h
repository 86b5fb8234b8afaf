#pragma once

class KvPopover;

// Told about a popover's showing and closing, in this order: will show, did show, will close,
// did close. Every call is optional (the defaults do nothing).
class KvPopoverDelegate {
 public:
  virtual ~KvPopoverDelegate() = default;
  virtual void popoverWillShow(KvPopover& /*popover*/) {}
  virtual void popoverDidShow(KvPopover& /*popover*/) {}
  virtual void popoverWillClose(KvPopover& /*popover*/) {}
  virtual void popoverDidClose(KvPopover& /*popover*/) {}
};
