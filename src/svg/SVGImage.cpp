/*
 * Reads an image element's rectangle and reference, then finds and decodes the picture only when
 * it is first drawn. Embedded data and files both end in the same decoder, and a successful result
 * is cached in the element. When no picture can be had, drawing falls back to filling the
 * rectangle. The document's URL has to be handed over at parsing, because relative references are
 * resolved against it later.
 */
#include "SVGImage.h"

#include "BoundedRead.h"
#include "ReadOnlyFile.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>

namespace {

const QLatin1String kPngDataPrefix("data:image/png;base64,");

QImage decode(const QByteArray& bytes, const char* format) {
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer, format);
  // Both switches are off so that only the named format is tried, which is why the caller makes a
  // second attempt for files.
  reader.setDecideFormatFromContent(false);
  reader.setAutoDetectImageFormat(false);
  // QImageReader refuses images beyond its allocation limit (a bomb of 30000 × 30000 pixels).
  return reader.read();
}

}  // namespace

// cachedImage_ is left out, so a copy decodes its picture again on first use.
SVGImage::SVGImage(const SVGImage& other)
    : SVGStandardElement(other),
      x_(other.x_),
      y_(other.y_),
      width_(other.width_),
      height_(other.height_),
      preserveAspectRatio_(other.preserveAspectRatio_),
      xlink_href_(other.xlink_href_),
      originalURL_(other.originalURL_) {}

bool SVGImage::parseSVGElementWithFileURL(const SVGAttributes& attributes, const QUrl& fileURL) {
  xlink_href_.clear();
  originalURL_ = fileURL;
  // The fallback covers a missing attribute only; one that is present goes through
  // numberFromString whatever it holds.
  const auto number = [&](const char* key, double fallback) {
    const auto it = attributes.constFind(QLatin1String(key));
    return it == attributes.constEnd() ? fallback : numberFromString(*it);
  };
  x_ = number("x", 0.0);
  y_ = number("y", 0.0);
  width_ = number("width", 100.0);
  height_ = number("height", 100.0);
  xlink_href_ = attributes.value(QStringLiteral("xlink:href"));
  SVGStandardElement::parseSVGElement(attributes);
  return true;
}

// Writes the mutable cachedImage_ although const, which relies on the document being used by one
// thread at a time.
QImage SVGImage::imageToDraw() const {
  if (!cachedImage_.isNull()) return cachedImage_;
  if (xlink_href_.isEmpty()) return {};
  QImage image;
  if (xlink_href_.startsWith(QLatin1String("http"))) {
    // Drawing must not wait on the network nor contact a host a file names.
    return {};
  }
  if (xlink_href_.startsWith(kPngDataPrefix)) {
    // Drops the 22 characters of the prefix; fromBase64 skips characters outside its alphabet, so
    // line breaks within the data do no harm.
    const QByteArray bytes =
        QByteArray::fromBase64(xlink_href_.mid(kPngDataPrefix.size()).toLatin1());
    if (bytes.isEmpty()) return {};
    image = decode(bytes, "png");
  } else {
    QString path;
    if (xlink_href_.startsWith(u'/')) {
      path = xlink_href_;
    } else {
      if (!originalURL_.isLocalFile()) return {};
      // For a document /a/b/pic.svg, the reference img/x.png becomes /a/b/img/x.png.
      path = QFileInfo(originalURL_.toLocalFile()).dir().filePath(xlink_href_);
    }
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxImageFileSize) return {};
    QFile file;
    if (!kvp::openReadOnly(file, path)) return {};
    // The size was checked before opening and the file may have grown since. Asking for one byte
    // over the limit, 16777217, tells a file that is too long from one of exactly 16777216 bytes.
    const QByteArray bytes = kvp::BoundedRead::atMost(file, kMaxImageFileSize + 1);
    if (bytes.size() > kMaxImageFileSize) return {};
    // The file's suffix plays no part: JPEG is tried first, then PNG on the same bytes.
    image = decode(bytes, "jpeg");
    if (image.isNull()) image = decode(bytes, "png");
  }
  cachedImage_ = image;
  return cachedImage_;
}

void SVGImage::drawInCGContext(QPainter& context) const {
  const QImage image = imageToDraw();
  context.save();
  // Combined with the painter's current transform, not replacing it; the save and restore around
  // it keep it from reaching the next element.
  context.setTransform(transform(), true);
  const QRectF target(x_, y_, width_, height_);
  if (!image.isNull()) {
    context.setRenderHint(QPainter::SmoothPixmapTransform, true);
    context.drawImage(target, image);
  } else if (setFillStyleForContext(context, QColor())) {
    context.fillRect(target, context.brush());
  }
  context.restore();
}

std::unique_ptr<SVGStandardElement> SVGImage::copyWithZone() const {
  return std::unique_ptr<SVGStandardElement>(new SVGImage(*this));
}
