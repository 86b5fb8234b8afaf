/*
 * Loads, scales, crops, recolours, draws and encodes images, with a null QImage or empty byte
 * array reporting failure. Most loading and all pixel work go through one premultiplied 32-bit
 * format, which lets the colour effects share a single pixel loop and a common blend step. QImage
 * keeps its top row first while the drawing contexts here are y-up, so the drawing methods either
 * flip the image or reset the transform. Stored orientation is applied on one path, reading from
 * data with orientation respected; the other decoders return the pixels as stored.
 */
#include "BRDrawing_ImagesHelper.h"

#include "BRDrawing_CGContextCreationHelper.h"
#include "BitmapContext.h"
#include "Bundle.h"
#include "GraphicsContext.h"

#include <QtCore/QBuffer>
#include <QtCore/QFileInfo>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>
#include <QtGui/QPainter>

#include <cmath>
#include <map>
#include <mutex>

namespace {

// Scan lines are cast to QRgb below, which needs 32 bits a pixel, and the colour arithmetic relies
// on channels already multiplied by alpha.
constexpr QImage::Format kStandard = QImage::Format_ARGB32_Premultiplied;

QImage standard(const QImage& image) {
  // An image already in this format is returned as a shared QImage without copying pixels; a null
  // image stays null.
  return image.format() == kStandard ? image : image.convertToFormat(kStandard);
}

// Per-pixel work on unpremultiplied RGBA values 0…1.
struct Rgba {
  double r, g, b, a;
};

Rgba unpremultiplied(QRgb p) {
  const double a = qAlpha(p) / 255.0;
  // A fully transparent pixel has no colour to recover, and dividing by its alpha would fail.
  if (a == 0) return {0, 0, 0, 0};
  // Divides alpha back out: red 64 at alpha 128 is 0.251 / 0.502, so 0.5.
  return {qRed(p) / 255.0 / a, qGreen(p) / 255.0 / a, qBlue(p) / 255.0 / a, a};
}

QRgb premultipliedRgb(double r, double g, double b, double a) {
  auto byte = [](double v) {
    // Clamps before scaling so that a result outside 0…1, as the hue matrix can produce, does not
    // spill into a neighbouring channel when packed.
    return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
  };
  return qRgba(byte(r * a), byte(g * a), byte(b * a), byte(a));
}

template <typename Fn>
QImage mapPixels(const QImage& source, Fn fn) {
  // Works on a deep copy, so the caller's image is untouched. fn receives and must return
  // premultiplied pixels. A null image has no rows and comes back null.
  QImage image = standard(source).copy();
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) line[x] = fn(line[x]);
  }
  return image;
}

// The weights add up to 1, so a grey has its own value as luminance and adding the same amount to
// all channels raises it by exactly that amount.
double lum(double r, double g, double b) { return 0.3 * r + 0.59 * g + 0.11 * b; }

// W3C Compositing and Blending: SetLum with ClipColor.
void setLum(double& r, double& g, double& b, double l) {
  // Shifting all channels equally sets the luminance to l but may leave 0…1. Red (1, 0, 0) with l
  // 0.8 becomes (1.5, 0.5, 0.5).
  const double d = l - lum(r, g, b);
  r += d;
  g += d;
  b += d;
  const double L = lum(r, g, b);
  const double n = std::min({r, g, b}), x = std::max({r, g, b});
  // Pulls the channels towards L until the lowest is 0; the luminance stays the same.
  if (n < 0) {
    r = L + (r - L) * L / (L - n);
    g = L + (g - L) * L / (L - n);
    b = L + (b - L) * L / (L - n);
  }
  // Likewise for the top: with L 0.8 and maximum 1.5, the example above ends as about (1, 0.714,
  // 0.714), still of luminance 0.8.
  if (x > 1) {
    r = L + (r - L) * (1 - L) / (x - L);
    g = L + (g - L) * (1 - L) / (x - L);
    b = L + (b - L) * (1 - L) / (x - L);
  }
}

// Source colour `s` composited over backdrop pixel `p` with a blend function, then kept only as
// far as the mask alpha `m` covers (the image drawn first is its own mask).
template <typename Blend>
QRgb blendOver(QRgb p, const Rgba& s, Blend blend) {
  // The blend function works on straight colour, so alpha is divided out before it and multiplied
  // back at the end.
  const Rgba b = unpremultiplied(p);
  double br = b.r, bg = b.g, bb = b.b;
  blend(br, bg, bb, s);
  const double as = s.a, ab = b.a;
  // Coverage of both layers together: the sum of the alphas less their overlap.
  const double ao = as + ab - as * ab;
  auto channel = [&](double cs, double cb, double mixed) {
    // Three areas add up: source alone, backdrop alone and the overlap with the blended colour.
    // For an opaque backdrop and a source alpha of 0.5 this is half the old and half the blended
    // colour.
    return as * (1 - ab) * cs + ab * (1 - as) * cb + as * ab * mixed;  // premultiplied result
  };
  const double r = channel(s.r, b.r, br), g = channel(s.g, b.g, bg), bl = channel(s.b, b.b, bb);
  // The mask is the image's alpha: the result covers the backdrop only where it was.
  const double m = ab;
  // Moves from the old alpha towards the combined one by the mask. Backdrop alpha 0.5 under an
  // opaque source gives 0.5 + 0.5 * 0.5 = 0.75, while transparent pixels stay transparent.
  const double outA = ab + m * (ao - ab);
  auto mix = [m](double before, double after) { return before + m * (after - before); };
  const double pr = mix(b.r * ab, r), pg = mix(b.g * ab, g), pb = mix(b.b * ab, bl);
  // Avoids dividing by zero below; premultipliedRgb wants straight colour, so the sums are divided
  // by outA first.
  if (outA <= 0) return 0;
  return premultipliedRgb(pr / outA, pg / outA, pb / outA, outA);
}

Rgba rgbaOf(const QColor& color) {
  const QColor c = color.toRgb();
  return {c.redF(), c.greenF(), c.blueF(), c.alphaF()};
}

QImage decode(const QByteArray& data, const char* format) {
  QBuffer buffer;
  // The data must be set before the buffer is opened, as QBuffer refuses it afterwards.
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  // With a null format the reader works out the type from the content. A failed read yields a null
  // image.
  QImageReader reader(&buffer, format);
  reader.setAutoTransform(false);
  return standard(reader.read());
}

QByteArray encode(const QImage& image, const char* format, qint64 dpi = 0) {
  if (image.isNull()) return QByteArray();
  // The copy shares pixels until the resolution is set, which then leaves the caller's image
  // alone.
  QImage copy = image;
  if (dpi > 0) {
    // Qt stores dots per metre: 72 dpi is 72 / 0.0254, rounded to 2835. A dpi of 0 keeps the
    // resolution the image has.
    const int perMeter = static_cast<int>(std::lround(static_cast<double>(dpi) / 0.0254));
    copy.setDotsPerMeterX(perMeter);
    copy.setDotsPerMeterY(perMeter);
  }
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  // A failed write returns nothing, so callers do not receive a partly written file.
  if (!writer.write(copy)) return QByteArray();
  return out;
}

}  // namespace

QImage BRDrawing_ImagesHelper::imageNamed(const QString& name) {
  static std::mutex imageNamedLock;
  static std::map<QString, QImage> imageNamedCache;
  // The lock is held during loading as well, so threads share the cache without racing but wait
  // for each other's file reads.
  std::lock_guard<std::mutex> lock(imageNamedLock);
  QString key = name;
  // The suffix is added before the lookup, so "icon" and "icon.png" share one entry.
  if (QFileInfo(key).suffix().isEmpty()) key += QStringLiteral(".png");
  QImage image;
  if (auto it = imageNamedCache.find(key); it != imageNamedCache.end()) image = it->second;
  if (image.isNull()) {
    const QFileInfo info(key);
    const QString path = kvp::Bundle::pathForResource(info.completeBaseName(), info.suffix());
    if (!path.isEmpty()) image = standard(QImage(path));
  }
  if (image.isNull()) return QImage();
  // Images with a side of 256 or more are read again at each call, and so are missing ones.
  // Entries stay for the life of the process.
  if (image.width() < 256 && image.height() < 256) imageNamedCache[key] = image;
  return image;
}

QImage BRDrawing_ImagesHelper::createScaledImageRefFromImageRefToSize(const QImage& image,
                                                                      const QSizeF& size) {
  // The negated comparisons also turn away NaN, which a plain <= 0 test would let through.
  if (!(size.width() > 0) || !(size.height() > 0) || image.isNull()) return QImage();
  const QSizeF rounded(std::roundf(static_cast<float>(size.width())),
                       std::roundf(static_cast<float>(size.height())));
  auto context = BRDrawing_CGContextCreationHelper::beginCGContextWithSize(rounded);
  // The context is y-up, so the image is flipped vertically beforehand to come out upright. It
  // fills the whole context; the aspect ratio is the caller's concern.
  if (context)
    context->painter().drawImage(QRectF(0, 0, context->width(), context->height()),
                                 image.mirrored(false, true));
  return BRDrawing_CGContextCreationHelper::releaseCGContextAndCreateImage(std::move(context));
}

QImage BRDrawing_ImagesHelper::createSubImageFromImageFromRect(const QImage& image,
                                                               const QRectF& rect) {
  if (image.isNull()) return QImage();
  auto context = BRDrawing_CGContextCreationHelper::beginCGContextWithSize(rect.size());
  if (context) {
    // The whole image at (−x, −y) in the y-up context.
    QPainter& p = context->painter();
    p.save();
    p.resetTransform();
    // rect.y counts from the bottom of the image. For an image 100 high and a rectangle at y 10 of
    // height 30, top is 30 + 10 - 100 = -60, so stored rows 60 to 89 become visible.
    const double top = context->height() + rect.y() - image.height();
    // Copies pixels with their alpha instead of blending them onto the context.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPointF(-std::trunc(rect.x()), top), standard(image));
    p.restore();
  }
  return BRDrawing_CGContextCreationHelper::releaseCGContextAndCreateImage(std::move(context));
}

QImage BRDrawing_ImagesHelper::createColorMultipliedImageWithPlattformColor(const QImage& image,
                                                                            const QColor& color) {
  const Rgba s = rgbaOf(color);
  return mapPixels(image, [&s](QRgb p) {
    // Multiplying can darken but not brighten: 0.8 times 0.5 gives 0.4, and opaque white leaves an
    // opaque pixel as it was.
    return blendOver(p, s, [](double& r, double& g, double& b, const Rgba& src) {
      r *= src.r;
      g *= src.g;
      b *= src.b;
    });
  });
}

QImage BRDrawing_ImagesHelper::createColorFilledImageWithPlattformColor(const QImage& image,
                                                                        const QColor& color) {
  const Rgba s = rgbaOf(color);
  return mapPixels(
      image, [&s](QRgb p) { return premultipliedRgb(s.r, s.g, s.b, s.a * qAlpha(p) / 255.0); });
}

QImage BRDrawing_ImagesHelper::createColorBlendedImageWithPlattformColor(const QImage& image,
                                                                         const QColor& color) {
  const Rgba s = rgbaOf(color);
  return mapPixels(image, [&s](QRgb p) {
    return blendOver(p, s, [](double& r, double& g, double& b, const Rgba& src) {
      // The backdrop luminance must be taken before the channels are overwritten. Hue and
      // saturation then come from the colour and brightness from the image: mid grey tinted with
      // red becomes about (1, 0.286, 0.286).
      const double l = lum(r, g, b);
      r = src.r;
      g = src.g;
      b = src.b;
      setLum(r, g, b, l);
    });
  });
}

QImage BRDrawing_ImagesHelper::createColorizedImageWithPlattformColor(const QImage& image,
                                                                      const QColor& color) {
  return createColorBlendedImageWithPlattformColor(image, color);
}

QImage BRDrawing_ImagesHelper::createColorHueAdjustImageWithAngle(const QImage& image,
                                                                  float angle) {
  // The angle is in radians.
  const double c = std::cos(angle), s = std::sin(angle);
  // Each row adds up to 1 at every angle, so greys keep their value. At angle 0 the matrix is the
  // identity.
  const double m[3][3] = {
      {0.213 + c * 0.787 - s * 0.213, 0.715 - c * 0.715 - s * 0.715, 0.072 - c * 0.072 + s * 0.928},
      {0.213 - c * 0.213 + s * 0.143, 0.715 + c * 0.285 + s * 0.140, 0.072 - c * 0.072 - s * 0.283},
      {0.213 - c * 0.213 - s * 0.787, 0.715 - c * 0.715 + s * 0.715,
       0.072 + c * 0.928 + s * 0.072}};
  return mapPixels(image, [&m](QRgb p) {
    const Rgba v = unpremultiplied(p);
    return premultipliedRgb(m[0][0] * v.r + m[0][1] * v.g + m[0][2] * v.b,
                            m[1][0] * v.r + m[1][1] * v.g + m[1][2] * v.b,
                            m[2][0] * v.r + m[2][1] * v.g + m[2][2] * v.b, v.a);
  });
}

QImage BRDrawing_ImagesHelper::createImageRefFromFileName(const QString& name) {
  const QFileInfo info(name);
  const QString path = kvp::Bundle::pathForResource(info.completeBaseName(), info.suffix());
  return path.isEmpty() ? QImage() : createImageRefFromFile(path);
}

QImage BRDrawing_ImagesHelper::createImageRefFromFile(const QString& path) {
  if (path.isEmpty()) return QImage();
  const QString suffix = QFileInfo(path).suffix();
  // The suffix comparison is case-sensitive and covers png and jpg; other names give a null image
  // without touching the file.
  const char* format = suffix == QLatin1String("png")   ? "png"
                       : suffix == QLatin1String("jpg") ? "jpeg"
                                                        : nullptr;
  if (!format) return QImage();
  QImageReader reader(path, format);
  reader.setAutoTransform(false);
  return standard(reader.read());
}

QImage BRDrawing_ImagesHelper::applyEXIFOrientationToCGImageRef(int orientation,
                                                                const QImage& source) {
  // Orientation 1 and values outside the range mean no change, and the source is returned in its
  // own format.
  if (orientation < 2 || orientation > 8 || source.isNull()) return source;
  const QImage image = standard(source);
  const int w = image.width(), h = image.height();
  // Orientations 5 to 8 exchange rows and columns, so width and height trade places.
  const bool swap = orientation >= 5;
  QImage out(swap ? h : w, swap ? w : h, kStandard);
  if (out.isNull()) return QImage();
  for (int R = 0; R < out.height(); ++R) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(R));
    for (int C = 0; C < out.width(); ++C) {
      int row = R, col = C;  // the source pixel shown at (R, C)
      switch (orientation) {
        case 2:
          col = w - 1 - C;
          break;
        case 3:
          row = h - 1 - R;
          col = w - 1 - C;
          break;
        case 4:
          row = h - 1 - R;
          break;
        case 5:
          row = C;
          col = R;
          break;
        case 6:
          // A quarter turn clockwise: for a source 4 wide and 3 high, output (0, 0) takes row 2,
          // column 0, the bottom left pixel.
          row = h - 1 - C;
          col = R;
          break;
        case 7:
          row = h - 1 - C;
          col = w - 1 - R;
          break;
        case 8:
          row = C;
          col = w - 1 - R;
          break;
      }
      line[C] = reinterpret_cast<const QRgb*>(image.constScanLine(row))[col];
    }
  }
  return out;
}

QImage BRDrawing_ImagesHelper::createImageRefFromDataRespectOrientation(const QByteArray& data,
                                                                        bool respect) {
  if (data.isEmpty()) return QImage();
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(false);  // the orientation is applied below, by the EXIF rule
  // Qt reports the stored orientation as mirror, flip and rotation flags; the switch below turns
  // them back into the EXIF number.
  const QImageIOHandler::Transformations transformation = reader.transformation();
  const QImage image = standard(reader.read());
  if (image.isNull() || !respect) return image;
  int orientation = 1;
  switch (static_cast<int>(transformation)) {
    case QImageIOHandler::TransformationMirror:
      orientation = 2;
      break;
    case QImageIOHandler::TransformationRotate180:
      orientation = 3;
      break;
    case QImageIOHandler::TransformationFlip:
      orientation = 4;
      break;
    case QImageIOHandler::TransformationFlipAndRotate90:
      orientation = 5;
      break;
    case QImageIOHandler::TransformationRotate90:
      orientation = 6;
      break;
    case QImageIOHandler::TransformationMirrorAndRotate90:
      orientation = 7;
      break;
    case QImageIOHandler::TransformationRotate270:
      orientation = 8;
      break;
    // No transformation keeps orientation 1, which leaves the image unchanged.
    default:
      break;
  }
  return applyEXIFOrientationToCGImageRef(orientation, image);
}

QImage BRDrawing_ImagesHelper::createImageRefFromData(const QByteArray& data) {
  return createImageRefFromDataRespectOrientation(data, true);
}

QImage BRDrawing_ImagesHelper::createImageRefFromJPGData(const QByteArray& data) {
  // Stored orientation is not applied here, unlike in createImageRefFromData.
  return decode(data, "jpeg");
}
QImage BRDrawing_ImagesHelper::createImageRefFromPNGData(const QByteArray& data) {
  return decode(data, "png");
}

QImage BRDrawing_ImagesHelper::createImageRefFromPlattformImage(const QImage& image) {
  // The deep copy gives the result pixels of its own, independent of the argument.
  return image.isNull() ? QImage() : standard(image).copy();
}

QByteArray BRDrawing_ImagesHelper::pngDataFromCGImageRef(const QImage& image) {
  return pngDataFromCGImageRefWithDPIInformation(image, 72);
}

QByteArray BRDrawing_ImagesHelper::pngDataFromCGImageRefWithDPIInformation(const QImage& image,
                                                                           qint64 dpi) {
  return encode(image, "png", dpi);
}

QByteArray BRDrawing_ImagesHelper::jpegDataFromCGImageRef(const QImage& image) {
  return encode(image, "jpeg");
}

void BRDrawing_ImagesHelper::drawPlattformImageInRectWithCompositeModeAndFraction(
    const QImage& image, const QRectF& rect, int mode, float fraction) {
  const kvp::GraphicsContext* context = kvp::GraphicsContext::current();
  if (!context || !context->painter() || image.isNull()) return;
  QPainter& p = *context->painter();
  p.save();
  // The platform transform must be set first, because the flip on the next call is combined with
  // it.
  p.setTransform(context->platformTransform());
  // (px, py) lands at (px + x, y + height − py): the image shows upright in a flipped view.
  p.setTransform(QTransform(1, 0, 0, -1, rect.x(), rect.y() + rect.height()), true);
  // Mode 0 replaces what lies beneath; all other values draw over it.
  p.setCompositionMode(mode == 0 ? QPainter::CompositionMode_Source
                                 : QPainter::CompositionMode_SourceOver);
  p.setOpacity(fraction);
  // Images are stored top row first: drawn y-up into (0, 0, w, h) they need one flip of their own.
  p.drawImage(QRectF(0, 0, rect.width(), rect.height()), image.mirrored(false, true));
  p.restore();
}

void BRDrawing_ImagesHelper::drawPlattformImageInRectWithCompositeMode(const QImage& image,
                                                                       const QRectF& rect,
                                                                       int mode) {
  drawPlattformImageInRectWithCompositeModeAndFraction(image, rect, mode, 1.0f);
}

QImage BRDrawing_ImagesHelper::platformImageFromCGImage(const QImage& image) { return image; }
QImage BRDrawing_ImagesHelper::platformImageFromJPGData(const QByteArray& data) {
  // No format is named, so the content decides, here and in the PNG counterpart.
  return decode(data, nullptr);
}
QImage BRDrawing_ImagesHelper::platformImageFromPNGData(const QByteArray& data) {
  return decode(data, nullptr);
}
QByteArray BRDrawing_ImagesHelper::pngDataFromPlatformImage(const QImage& image) {
  return encode(image, "png");
}
QByteArray BRDrawing_ImagesHelper::jpegDataFromPlatformImage(const QImage& image) {
  return encode(image, "jpeg");
}
QByteArray BRDrawing_ImagesHelper::dataForPreferencesFromPlatformImage(const QImage& image) {
  // PNG is lossless, so pixels survive repeated saving; platformImageFromDataFromPreferences is
  // the matching reader.
  return encode(image, "png");
}
QImage BRDrawing_ImagesHelper::platformImageFromDataFromPreferences(const QByteArray& data) {
  return decode(data, "png");
}
QSizeF BRDrawing_ImagesHelper::sizeOfPlattformImage(const QImage& image) {
  return QSizeF(image.size());
}

QImage BRDrawing_ImagesHelper::scalePlatformImageToSize(const QImage& image, const QSizeF& size) {
  if (image.isNull()) return QImage();
  // Fractions are cut off, so 10.6 becomes 10, whereas createScaledImageRefFromImageRefToSize
  // rounds it to 11.
  const int w = static_cast<int>(size.width()), h = static_cast<int>(size.height());
  auto context = kvp::BitmapContext::create(w, h, kStandard);
  if (!context) return QImage();
  // Without the context's transform the painter is y-down like the image, so no flip is needed.
  context->painter().resetTransform();
  context->painter().setCompositionMode(QPainter::CompositionMode_Source);
  context->painter().drawImage(QRectF(0, 0, w, h), image);
  return context->takeImage();
}

QImage BRDrawing_ImagesHelper::forceDecompressionOfPlatformImage(const QImage& image) {
  // A QImage already holds decoded pixels, so nothing is left to do.
  return image;
}
