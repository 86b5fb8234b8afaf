/*
 * Creates off-screen bitmaps and keeps the stack of current platform contexts in step with them.
 * The shorter begin calls fill in device RGB and alpha, then reach the one that allocates and
 * pushes; the release calls copy the pixels, pop the stack and give up the bitmap. That stack is
 * shared through kvp::GraphicsContext, so each begin needs one release, in reverse order.
 */
#include "BRDrawing_CGContextCreationHelper.h"

#include "BitmapContext.h"
#include "GraphicsContext.h"

#include <cmath>

namespace {

// Pixels of a requested size: truncated toward zero; sizes that are not finite or do not fit a
// 32-bit integer give 0 (no context) instead of an undefined conversion.
int pixels(double v) {
  if (!std::isfinite(v) || v < 1.0 || v >= 2147483648.0) return 0;
  return static_cast<int>(v);
}

}  // namespace

std::unique_ptr<kvp::BitmapContext>
BRDrawing_CGContextCreationHelper::beginCGContextWithSizeWithColorSpaceHasAlphaChannel(
    const QSizeF& size, ColorSpace space, bool alpha) {
  std::unique_ptr<kvp::BitmapContext> context;
  const int w = pixels(size.width()), h = pixels(size.height());
  if (w > 0 && h > 0) {
    // Gray without alpha gets one 8-bit channel; gray with alpha falls to the next branch and
    // shares the 32-bit colour format with RGB.
    if (space == ColorSpace::DeviceGray && !alpha)
      context = kvp::BitmapContext::create(w, h, QImage::Format_Grayscale8);
    else if (alpha)
      context = kvp::BitmapContext::create(w, h, QImage::Format_ARGB32_Premultiplied);
  }
  // The height handed over is the bitmap's own, not the requested one, whose fraction pixels() has
  // cut off.
  if (context)
    kvp::GraphicsContext::push(&context->painter(), true, false, context->height());
  else
    kvp::GraphicsContext::pushEmpty();
  return context;
}

std::unique_ptr<kvp::BitmapContext>
BRDrawing_CGContextCreationHelper::beginCGContextWithSizeWithColorSpace(const QSizeF& size,
                                                                        ColorSpace space) {
  return beginCGContextWithSizeWithColorSpaceHasAlphaChannel(size, space, true);
}

std::unique_ptr<kvp::BitmapContext> BRDrawing_CGContextCreationHelper::beginCGContextWithSize(
    const QSizeF& size) {
  return beginCGContextWithSizeWithColorSpace(size, ColorSpace::DeviceRGB);
}

QImage BRDrawing_CGContextCreationHelper::releaseCGContextAndCreateImage(
    std::unique_ptr<kvp::BitmapContext> context) {
  QImage image;
  // The parameter owns the bitmap until this function is done, so the painter is still alive when
  // its entry is popped.
  if (context) image = context->snapshot();
  endPlattformContextWithCGContext(context ? &context->painter() : nullptr);
  return image;
}

QImage BRDrawing_CGContextCreationHelper::releaseContextAndCreatePlattformImage(
    std::unique_ptr<kvp::BitmapContext> context) {
  return releaseCGContextAndCreateImage(std::move(context));
}

void BRDrawing_CGContextCreationHelper::beginPlattformContextWithCGContextFlipped(QPainter* painter,
                                                                                  bool flipped,
                                                                                  double height) {
  kvp::GraphicsContext::push(painter, flipped, false, height);
}

void BRDrawing_CGContextCreationHelper::beginPlattformContextWithCGContext(QPainter* painter,
                                                                           double height) {
  beginPlattformContextWithCGContextFlipped(painter, true, height);
}

// The painter is ignored: the top entry goes, whichever painter it was pushed for.
void BRDrawing_CGContextCreationHelper::endPlattformContextWithCGContext(QPainter*) {
  kvp::GraphicsContext::pop();
}
