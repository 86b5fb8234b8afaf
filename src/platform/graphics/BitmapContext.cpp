/*
 * Pairs an image with a painter that is opened in the constructor and stays active until takeImage
 * or the destructor ends it.
 */
#include "BitmapContext.h"

namespace kvp {

std::unique_ptr<BitmapContext> BitmapContext::create(int width, int height, QImage::Format format) {
  if (width <= 0 || height <= 0) return nullptr;
  QImage image(width, height, format);
  if (image.isNull()) return nullptr;  // not allocatable
  image.fill(format == QImage::Format_Grayscale8 ? Qt::black : Qt::transparent);
  return std::unique_ptr<BitmapContext>(new BitmapContext(std::move(image)));
}

BitmapContext::BitmapContext(QImage image) : image_(std::move(image)) {
  painter_.begin(&image_);
  painter_.setRenderHint(QPainter::Antialiasing, true);
  painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
  // Together these map y to height - y: in a context 100 high, y = 0 lands on the image's lower
  // edge and y = 100 on its top.
  painter_.translate(0, image_.height());
  painter_.scale(1, -1);
}

BitmapContext::~BitmapContext() {
  if (painter_.isActive()) painter_.end();
}

QImage BitmapContext::takeImage() {
  // The painter draws into image_, so it must end before the image is moved out.
  if (painter_.isActive()) painter_.end();
  return std::move(image_);
}

QImage BitmapContext::snapshot() { return image_.copy(); }

}  // namespace kvp
