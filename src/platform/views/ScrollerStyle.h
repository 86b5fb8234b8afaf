#pragma once

#include <QtWidgets/QProxyStyle>

namespace kvp {

// The application's style over Fusion: answers whether scroll bars are overlay scrollers
// (transient bars drawn over a full-width viewport) or legacy ones that take space.
class ScrollerStyle : public QProxyStyle {
 public:
  explicit ScrollerStyle(bool overlayScrollers = false);

  bool overlayScrollers() const { return overlayScrollers_; }
  void setOverlayScrollers(bool on) { overlayScrollers_ = on; }

  int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                const QWidget* widget = nullptr,
                QStyleHintReturn* returnData = nullptr) const override;

 private:
  bool overlayScrollers_;
};

}  // namespace kvp
