#pragma once

#include "SVGStandardElement.h"

#include <QtCore/QUrl>
#include <QtGui/QImage>

// An "image" element: a PNG or JPEG stretched to (x, y, width, height). The reference
// ("xlink:href") is embedded PNG data ("data:image/png;base64,"), an absolute file path or a
// path relative to the SVG document's folder. Network references are never fetched, and a file
// is read only when it is a regular file of at most kMaxImageFileSize bytes; what cannot be had
// draws a placeholder rectangle in the element's fill (none when the fill sets no paint).
class SVGImage : public SVGStandardElement {
 public:
  static constexpr qint64 kMaxImageFileSize = 16 * 1024 * 1024;

  SVGImage() = default;

  // Reads "x", "y" (default 0), "width", "height" (default 100), "xlink:href" and the base
  // attributes, keeping `fileURL` for relative references. Always true.
  bool parseSVGElementWithFileURL(const SVGAttributes& attributes, const QUrl& fileURL);
  void drawInCGContext(QPainter& context) const override;
  std::unique_ptr<SVGStandardElement> copyWithZone() const override;

  // The decoded image, kept once decoded; a null image when unavailable (tried again next time).
  QImage imageToDraw() const;

  QRectF rect() const { return QRectF(x_, y_, width_, height_); }
  QString xlink_href() const { return xlink_href_; }

 private:
  SVGImage(const SVGImage& other);

  double x_ = 0.0;
  double y_ = 0.0;
  double width_ = 100.0;
  double height_ = 100.0;
  bool preserveAspectRatio_ = false;
  QString xlink_href_;
  QUrl originalURL_;
  mutable QImage cachedImage_;
};
