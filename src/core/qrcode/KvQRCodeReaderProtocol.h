#pragma once

#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <optional>

class KvQRCodeReader;
class QImage;

// What a QR code reader tells its delegate; called on the thread that asked for the decoding.
class KvQRCodeReaderProtocol {
 public:
  virtual ~KvQRCodeReaderProtocol() = default;
  // A code was decoded: the picture decoded (null for a text handed in), the URL reading of
  // the text (nullopt when it is no URL with scheme and host), the text and the symbol's
  // corner points in the picture's pixels.
  virtual void QRCodeReaderSucceededToScanImageWithResultPlainStringResultPoints(
      KvQRCodeReader* reader, const QImage& image, const std::optional<QVariantMap>& result,
      const QString& plainString, const QList<QPointF>& resultPoints) = 0;
  // No code was found in the picture; the message is the decoder's own.
  virtual void QRCodeReaderFailedToScanImageWithError(KvQRCodeReader* reader, const QImage& image,
                                                      const QString& error) = 0;
};
