#pragma once

class KvQRCodeReaderProtocol;
class QImage;
class QString;

// Turns one picture into a decoded QR text and reports it to its delegate, or reports that
// none was found. Used by one thread at a time; the callbacks come on that thread.
class KvQRCodeReader {
 public:
  // The delegate is not owned and must outlive the reader's use.
  explicit KvQRCodeReader(KvQRCodeReaderProtocol* delegate);
  KvQRCodeReader(const KvQRCodeReader&) = delete;
  KvQRCodeReader& operator=(const KvQRCodeReader&) = delete;

  KvQRCodeReaderProtocol* delegate() const { return delegate_; }
  void setDelegate(KvQRCodeReaderProtocol* delegate) { delegate_ = delegate; }

  // Decodes the picture (any format; read as grey values) on the calling thread. True when a
  // code was decoded and the success callback was sent; false after exactly one failure
  // callback, or without any callback when the decoded text is refused as too long.
  bool scanImage(const QImage& image);

  // A text decoded elsewhere: sends the success callback with its URL reading and no picture.
  // Always true; an empty text sends nothing.
  bool scannedImageResultInString(const QString& text);

 private:
  KvQRCodeReaderProtocol* delegate_;
};
