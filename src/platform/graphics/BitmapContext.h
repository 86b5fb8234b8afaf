#pragma once

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <memory>

namespace kvp {

// An off-screen bitmap drawing context: an image (ARGB32 premultiplied, or Grayscale8 for grey
// without alpha) with a painter over it whose transform is y-up (origin at the lower-left
// corner), as Core Graphics bitmap contexts are. Owned by whoever made it; not copyable.
class BitmapContext {
 public:
  // A context of width × height pixels, transparent (or black for grey), or null when a size is
  // not positive or the image cannot be allocated.
  static std::unique_ptr<BitmapContext> create(int width, int height, QImage::Format format);
  ~BitmapContext();
  BitmapContext(const BitmapContext&) = delete;
  BitmapContext& operator=(const BitmapContext&) = delete;

  QPainter& painter() { return painter_; }
  int width() const { return image_.width(); }
  int height() const { return image_.height(); }
  QImage::Format format() const { return image_.format(); }
  // Ends painting and hands out the pixels; the context is spent afterwards.
  QImage takeImage();
  // The pixels so far (a copy; painting goes on).
  QImage snapshot();

 private:
  explicit BitmapContext(QImage image);
  QImage image_;
  QPainter painter_;
};

}  // namespace kvp
