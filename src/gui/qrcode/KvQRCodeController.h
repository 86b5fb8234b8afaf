#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QPointer>
#include <QtCore/QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "KvQRCodeReaderProtocol.h"

class KvQRCameraPreviewView;
class QDialog;
class QImage;
class QObject;
class QWidget;

// Runs one payment QR-code scan at a time, from the camera (a window shown as a sheet over
// `windowForSheet`) or from a still image, and answers the code's fields as the result
// dictionary (payment URL: "IsPaymentCode", "URL_SCHEME", "URL_HOST" and the URL's keys;
// GiroCode: "IsGiroCode", "Receiver", "IBAN", "BIC", "Amount", "PaymentReference",
// "UsagePurpose", …; see KvPaymentCodes). The two handlers are the delegate: a scan ends with
// exactly one of them. Frames are decoded on a worker thread; every handler is called on the
// main thread. Main thread only; not copyable.
class KvQRCodeController : public KvQRCodeReaderProtocol {
 public:
  // The result dictionary; nullopt only when a still image held no readable code.
  using ResultHandler = std::function<void(const std::optional<QVariantMap>& results)>;
  using CancelHandler = std::function<void()>;

  KvQRCodeController(ResultHandler didFinish, CancelHandler didCancel);
  ~KvQRCodeController() override;
  KvQRCodeController(const KvQRCodeController&) = delete;
  KvQRCodeController& operator=(const KvQRCodeController&) = delete;

  // The cameras connected now (of the installed KvQRCodeServices).
  static int countOfCameraDevices();
  static bool cameraIsAvailableOnDevice();

  QWidget* windowForSheet() const;
  // Not owned.
  void setWindowForSheet(QWidget* window);

  // Shows the camera window as a sheet over windowForSheet and scans until a code is read or
  // the user cancels. Without windowForSheet the scan is refused: the cancel handler runs.
  void startScanningForQRCode();
  // The same over `window`, which becomes windowForSheet.
  void startScanningForQRCode(QWidget* window);
  // Scans one picture at once: a code answers on the next turn of the event loop, no code
  // answers nullopt before this returns.
  void startScanningForQRCodeInImage(const QImage& image);
  // Closes the camera window (waiting for the frame in work); nothing happens without one.
  void close();
  // The camera window was cancelled (button, Escape, last camera gone).
  void scanningDidCancel();
  void informDelegateWithResultDict(const QVariantMap& results);

  // The reading functions of payment codes (see KvPaymentCodes).
  static bool isGiroCodeString(const QString& text);
  static std::optional<QVariantMap> giroCodeInformationDictionaryFromString(const QString& text);
  static QByteArray stringEncodingForEncodingIdentifier(const QString& identifier);
  static QString stringFromStringWithEncoding(const QString& text, const QByteArray& encoding);

  // KvQRCodeReaderProtocol: called on the decoding thread.
  void QRCodeReaderSucceededToScanImageWithResultPlainStringResultPoints(
      KvQRCodeReader* reader, const QImage& image, const std::optional<QVariantMap>& result,
      const QString& plainString, const QList<QPointF>& resultPoints) override;
  void QRCodeReaderFailedToScanImageWithError(KvQRCodeReader* reader, const QImage& image,
                                              const QString& error) override;

  // ---- State, for the tests ----
  QDialog* windowForPreview() const;
  KvQRCameraPreviewView* cameraPreviewView() const;
  bool scanFinished() const { return scanFinished_; }
  bool scanFromCameraDevice() const { return scanFromCameraDevice_.load(); }

 private:
  void showCameraPreview();
  void scanSucceededOnMainThread(const QVariantMap& results);
  void closeWindow(bool now);

  std::unique_ptr<QObject> mainThread_;  // receives the calls posted to the main thread
  QPointer<QDialog> windowForPreview_;
  QPointer<QWidget> windowForSheet_;
  QPointer<KvQRCameraPreviewView> cameraPreviewView_;
  ResultHandler didFinish_;
  CancelHandler didCancel_;
  bool scanFinished_ = false;
  std::atomic<bool> scanFromCameraDevice_ = false;  // read on the decoding thread
};
