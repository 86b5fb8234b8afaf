#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>

// Images of the drawing library: scaled, cut out, coloured and hue-shifted copies; images from
// resources, files and encoded data (upright by their EXIF orientation); PNG and JPEG encoding;
// drawing an image upright into a flipped view. Core Graphics and platform images are both
// QImage here (null: none); results are ARGB32 premultiplied, one pixel per point. Only the
// named-image cache is shared, under a lock; everything else is stateless.
class BRDrawing_ImagesHelper {
 public:
  BRDrawing_ImagesHelper() = delete;

  // A bundle image ("png" when the name has no extension); images below 256 × 256 are cached
  // for the life of the process.
  static QImage imageNamed(const QString& name);

  static QImage createScaledImageRefFromImageRefToSize(const QImage& image, const QSizeF& size);
  // `rect` in pixels from the image's lower-left corner, y up.
  static QImage createSubImageFromImageFromRect(const QImage& image, const QRectF& rect);
  static QImage createColorMultipliedImageWithPlattformColor(const QImage& image,
                                                             const QColor& color);
  static QImage createColorFilledImageWithPlattformColor(const QImage& image, const QColor& color);
  // The image's luminance with the colour's hue and saturation (the "color" blend mode of
  // W3C Compositing and Blending), inside the image's shape.
  static QImage createColorBlendedImageWithPlattformColor(const QImage& image, const QColor& color);
  // Without a colour-monochrome filter on this platform: createColorBlendedImageWithPlattformColor.
  static QImage createColorizedImageWithPlattformColor(const QImage& image, const QColor& color);
  // The Filter Effects hueRotate matrix by `angle` radians on unpremultiplied sRGB.
  static QImage createColorHueAdjustImageWithAngle(const QImage& image, float angle);

  static QImage createImageRefFromFileName(const QString& name);
  // Only the extensions "png" and "jpg" (exactly) are read.
  static QImage createImageRefFromFile(const QString& path);
  // The image turned upright for an EXIF orientation 2 to 8; the image itself for others.
  static QImage applyEXIFOrientationToCGImageRef(int orientation, const QImage& image);
  // Decoded at once (within the image reader's allocation limit); null when undecodable.
  static QImage createImageRefFromDataRespectOrientation(const QByteArray& data,
                                                         bool respectOrientation);
  static QImage createImageRefFromData(const QByteArray& data);
  static QImage createImageRefFromJPGData(const QByteArray& data);
  static QImage createImageRefFromPNGData(const QByteArray& data);
  static QImage createImageRefFromPlattformImage(const QImage& image);
  static QByteArray pngDataFromCGImageRef(const QImage& image);
  static QByteArray pngDataFromCGImageRefWithDPIInformation(const QImage& image, qint64 dpi);
  static QByteArray jpegDataFromCGImageRef(const QImage& image);

  // Draws into the current platform graphics context (y down when it is flipped): mode 0
  // replaces the pixels, any other mode composites over them, at `fraction` opacity.
  static void drawPlattformImageInRectWithCompositeModeAndFraction(const QImage& image,
                                                                   const QRectF& rect, int mode,
                                                                   float fraction);
  static void drawPlattformImageInRectWithCompositeMode(const QImage& image, const QRectF& rect,
                                                        int mode);

  static QImage platformImageFromCGImage(const QImage& image);
  static QImage platformImageFromJPGData(const QByteArray& data);
  static QImage platformImageFromPNGData(const QByteArray& data);
  static QByteArray pngDataFromPlatformImage(const QImage& image);
  static QByteArray jpegDataFromPlatformImage(const QImage& image);
  // Images kept in the preferences are PNG data.
  static QByteArray dataForPreferencesFromPlatformImage(const QImage& image);
  static QImage platformImageFromDataFromPreferences(const QByteArray& data);
  static QSizeF sizeOfPlattformImage(const QImage& image);
  static QImage scalePlatformImageToSize(const QImage& image, const QSizeF& size);
  static QImage forceDecompressionOfPlatformImage(const QImage& image);
};
