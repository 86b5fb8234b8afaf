/*
 * Brings a picture to grey values, lets ZXing look for a QR code and hands the outcome to the
 * delegate. A decoded text goes out with its URL reading, the picture and the corner points. A
 * text decoded elsewhere skips the picture steps but meets the same length limit and the same
 * callback. Without a delegate the results are dropped.
 */
#include "KvQRCodeReader.h"

#include <QtGui/QImage>

// Must stand before the include: with it result.text() returns UTF-8, the form the length check
// below counts.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include "KvPaymentCodes.h"
#include "KvQRCodeReaderProtocol.h"

namespace {

// The picture's luminance, one byte per pixel. Camera frames (32-bit RGB) take the integer path;
// Qt's own grey conversion applies colour management and costs as much as decoding.
QImage greyCopy(const QImage& image) {
  if (image.isNull() || image.format() == QImage::Format_Grayscale8) return image;
  const QImage rgb = image.hasAlphaChannel() || image.format() != QImage::Format_RGB32
                         ? image.convertToFormat(QImage::Format_RGB32)
                         : image;
  QImage grey(rgb.size(), QImage::Format_Grayscale8);
  if (grey.isNull()) return grey;
  const int width = rgb.width();
  for (int y = 0; y < rgb.height(); ++y) {
    const uint32_t* source = reinterpret_cast<const uint32_t*>(rgb.constScanLine(y));
    uchar* target = grey.scanLine(y);
    for (int x = 0; x < width; ++x) {
      const uint32_t pixel = source[x];  // 0xffRRGGBB
      const uint32_t red = (pixel >> 16) & 0xff, green = (pixel >> 8) & 0xff, blue = pixel & 0xff;
      // The weights add up to 256, so the shift divides by their sum: white stays 255 and pure red
      // gives 255 * 77 / 256 = 76.
      target[x] = uchar((red * 77 + green * 150 + blue * 29) >> 8);
    }
  }
  return grey;
}

}  // namespace

KvQRCodeReader::KvQRCodeReader(KvQRCodeReaderProtocol* delegate) : delegate_(delegate) {}

bool KvQRCodeReader::scanImage(const QImage& image) {
  // The grey conversion stands for the sharpen and monochrome steps: the decoder binarizes
  // the luminance itself.
  const QImage grey = greyCopy(image);
  ZXing::Result result;
  if (!grey.isNull()) {
    // The view only points into grey, which must live until ReadBarcode returns. The row length is
    // passed because Qt pads rows: 101 pixels can take 104 bytes.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(),
                                ZXing::ImageFormat::Lum, int(grey.bytesPerLine()));
    const auto hints = ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode);
    result = ZXing::ReadBarcode(view, hints);
  }
  if (!result.isValid()) {
    // A null picture comes here too, with the empty result; the fallback below gives the delegate
    // a message when the decoder has none.
    QString message = QString::fromStdString(result.error().msg());
    if (message.isEmpty()) message = QStringLiteral("No QR code found");
    if (delegate_) delegate_->QRCodeReaderFailedToScanImageWithError(this, image, message);
    return false;
  }
  const std::string utf8 = result.text();
  if (utf8.size() > size_t(KvPaymentCodes::kMaximumTextBytes)) return false;
  const QString text = QString::fromStdString(utf8);
  QList<QPointF> points;
  for (const ZXing::PointI& point : result.position()) points << QPointF(point.x, point.y);
  if (delegate_)
    delegate_->QRCodeReaderSucceededToScanImageWithResultPlainStringResultPoints(
        this, image, KvPaymentCodes::urlInformationDictionaryFromString(text), text, points);
  return true;
}

bool KvQRCodeReader::scannedImageResultInString(const QString& text) {
  // Too long a text is dropped without a callback, like an empty one, and still returns true.
  if (text.isEmpty() || text.toUtf8().size() > KvPaymentCodes::kMaximumTextBytes) return true;
  if (delegate_)
    delegate_->QRCodeReaderSucceededToScanImageWithResultPlainStringResultPoints(
        this, QImage(), KvPaymentCodes::urlInformationDictionaryFromString(text), text, {});
  return true;
}
