#include "KvQRCodeReader.h"

#include <QtGui/QImage>

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include "KvPaymentCodes.h"
#include "KvQRCodeReaderProtocol.h"

KvQRCodeReader::KvQRCodeReader(KvQRCodeReaderProtocol* delegate) : delegate_(delegate) {}

bool KvQRCodeReader::scanImage(const QImage& image) {
  // The grey conversion stands for the sharpen and monochrome steps: the decoder binarizes
  // the luminance itself.
  const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
  ZXing::Result result;
  if (!grey.isNull()) {
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(),
                                ZXing::ImageFormat::Lum, int(grey.bytesPerLine()));
    const auto hints = ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode);
    result = ZXing::ReadBarcode(view, hints);
  }
  if (!result.isValid()) {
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
  if (text.isEmpty() || text.toUtf8().size() > KvPaymentCodes::kMaximumTextBytes) return true;
  if (delegate_)
    delegate_->QRCodeReaderSucceededToScanImageWithResultPlainStringResultPoints(
        this, QImage(), KvPaymentCodes::urlInformationDictionaryFromString(text), text, {});
  return true;
}
