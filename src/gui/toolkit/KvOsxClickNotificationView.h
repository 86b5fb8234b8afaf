#pragma once

#include "KvView.h"

class KvOsxClickNotificationProtocol;

// A transparent catcher laid over a whole window: it takes every click, so the views below see
// none, and tells its delegate of each release. The delegate is not owned. Main thread only.
class KvOsxClickNotificationView : public KvView {
 public:
  explicit KvOsxClickNotificationView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

  KvOsxClickNotificationProtocol* notificationDelegate() const { return delegate_; }
  void setNotificationDelegate(KvOsxClickNotificationProtocol* delegate) { delegate_ = delegate; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  KvOsxClickNotificationProtocol* delegate_ = nullptr;
};
