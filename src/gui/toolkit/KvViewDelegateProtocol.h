#pragma once

#include <QtCore/QRectF>

#include <optional>

class KvView;

// What a view tells its owner: every real frame change, and the owner's answers to height
// questions. An answer of none means "not implemented here" and makes the view answer none.
class KvViewDelegateProtocol {
 public:
  virtual ~KvViewDelegateProtocol() = default;
  virtual void viewFrameDidChangeFrame(KvView& /*view*/, const QRectF& /*frame*/) {}
  virtual std::optional<double> neededHeightForView(const KvView& /*view*/) { return std::nullopt; }
  virtual std::optional<double> neededHeightForWidthInView(double /*width*/,
                                                           const KvView& /*view*/) {
    return std::nullopt;
  }
};
