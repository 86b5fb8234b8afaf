#pragma once

// Told of every click made in the parent window while a click watcher lies over it.
class KvOsxClickNotificationProtocol {
 public:
  virtual ~KvOsxClickNotificationProtocol() = default;
  virtual void clickNotificationInParentWindow() = 0;
};
