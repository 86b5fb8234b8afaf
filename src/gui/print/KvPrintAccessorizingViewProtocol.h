#pragma once

class KvAccessorizingAdditionalCtrl;
class QWidget;

// An options view shown beside the print panel's preview. The accessory controller hands itself
// over while the panel holds the view (not owned by the view) and takes itself back when it goes;
// the view calls its needsPreviewUpdate after every option the user changes.
class KvPrintAccessorizingViewProtocol {
 public:
  virtual ~KvPrintAccessorizingViewProtocol() = default;
  virtual KvAccessorizingAdditionalCtrl* accessorizingCtrl() const = 0;
  virtual void setAccessorizingCtrl(KvAccessorizingAdditionalCtrl* controller) = 0;
  // The widget to place in the panel (normally the view itself).
  virtual QWidget* accessoryWidget() = 0;
};
