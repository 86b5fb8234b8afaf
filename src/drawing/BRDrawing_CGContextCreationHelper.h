#pragma once

#include <QtCore/QSizeF>
#include <QtGui/QImage>

#include <memory>

class QPainter;

namespace kvp {
class BitmapContext;
}

// Off-screen bitmap contexts that are the current platform graphics context (flipped) while they
// live: begin and release pair strictly, like a stack, on one thread. The standard format is
// RGB with premultiplied alpha; sizes are pixels, truncated to whole numbers.
class BRDrawing_CGContextCreationHelper {
 public:
  enum class ColorSpace { DeviceRGB, DeviceGray };

  BRDrawing_CGContextCreationHelper() = delete;

  // A context of the size, or null (a size not positive, not finite or not allocatable, or an
  // RGB context without alpha, which the bitmap format does not offer). The platform graphics
  // state is pushed either way, so the matching release balances it.
  static std::unique_ptr<kvp::BitmapContext> beginCGContextWithSizeWithColorSpaceHasAlphaChannel(
      const QSizeF& size, ColorSpace space, bool alpha);
  static std::unique_ptr<kvp::BitmapContext> beginCGContextWithSizeWithColorSpace(
      const QSizeF& size, ColorSpace space);
  static std::unique_ptr<kvp::BitmapContext> beginCGContextWithSize(const QSizeF& size);
  // The context's pixels (null for a null context); pops the platform graphics state.
  static QImage releaseCGContextAndCreateImage(std::unique_ptr<kvp::BitmapContext> context);
  static QImage releaseContextAndCreatePlattformImage(std::unique_ptr<kvp::BitmapContext> context);
  // Makes a platform context over the painter current (flipped: y down over `height`).
  static void beginPlattformContextWithCGContextFlipped(QPainter* painter, bool flipped,
                                                        double height);
  static void beginPlattformContextWithCGContext(QPainter* painter, double height);
  static void endPlattformContextWithCGContext(QPainter* painter);
};
