#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QSizeF>
#include <QtGui/QImage>

// Scales pictures to fit a maximum size and encodes them as PNG or JPEG (account, contact and
// category pictures, attachment thumbnails, pictures in reports). Sizes are in pixels.
// Usable on any thread (each call works on its own images).
class KvCImageHelper {
 public:
  // The image's own size when it fits; otherwise shrunk to fit, keeping its proportions, and
  // rounded to whole pixels. The zero size for no (null) image or a maximum width or height
  // not above 0.
  static QSizeF sizeForImageWithMaxSize(const QImage& image, const QSizeF& maxSize);
  // The image drawn at the fitted size; a null image when there is nothing to draw.
  static QImage resizedImageWithMaxSize(const QImage& image, const QSizeF& maxSize);
  // PNG data of the image drawn at the fitted size; null data when there is nothing to draw.
  static QByteArray imagePNGDataOfImageWithMaxSize(const QImage& image, const QSizeF& maxSize);
  // JPEG data at the fitted size with compression quality `quality` (0…1); the image is used
  // as it is when it already has the fitted size. Null data when there is nothing to draw.
  static QByteArray imageJPGDataOfImageWithMaxSizeQuality(const QImage& image,
                                                          const QSizeF& maxSize, double quality);
};
