#pragma once

#include "KvView.h"

class KvOsxClickNotificationProtocol;

// A transparent watcher laid over a whole window: every click goes on to the view it was aimed
// at, and the delegate hears of each release that ends a press made in the window while the
// watcher was there. The delegate is not owned. Main thread only.
class KvOsxClickNotificationView : public KvView {
 public:
  explicit KvOsxClickNotificationView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvOsxClickNotificationView() override;

  KvOsxClickNotificationProtocol* notificationDelegate() const { return delegate_; }
  void setNotificationDelegate(KvOsxClickNotificationProtocol* delegate) { delegate_ = delegate; }

 protected:
  // Watches the clicks of the window's views on their way; takes none of them.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  KvOsxClickNotificationProtocol* delegate_ = nullptr;
  bool pressed_ = false;  // a press in the window, its release still to come
};
