#pragma once

// Told of every click the click catcher took in the parent window.
class KvOsxClickNotificationProtocol {
 public:
  virtual ~KvOsxClickNotificationProtocol() = default;
  virtual void clickNotificationInParentWindow() = 0;
};
