#pragma once

#include <QtCore/QVariantMap>

#include <functional>
#include <optional>

class QWidget;

// The scanner of payment QR codes the payment-order form uses: it reads a code with the camera
// and answers the code's fields as a result dictionary (payment URL: "IsPaymentCode",
// "URL_SCHEME", "URL_HOST", "name", "account", "bnc", "iban", "bic", "amount", "reason" or
// "reason1"…"reason15", "postingkey", "executiondate", "periodictimeunit",
// "periodictimeunitrotation", "periodicfirstexecutiondate", "periodiclastexecutiondate";
// GiroCode: "IsGiroCode", "Receiver", "IBAN", "BIC", "Amount", "PaymentReference",
// "UsagePurpose"). Until the camera scanner exists this one has no camera, so the form offers
// no button. Main thread only.
class KvQRCodeController {
 public:
  using ResultHandler = std::function<void(const std::optional<QVariantMap>& results)>;
  using CancelHandler = std::function<void()>;

  KvQRCodeController(ResultHandler didFinish, CancelHandler didCancel);
  ~KvQRCodeController();
  KvQRCodeController(const KvQRCodeController&) = delete;
  KvQRCodeController& operator=(const KvQRCodeController&) = delete;

  // Whether a camera can scan codes on this machine; false for now.
  static bool cameraIsAvailableOnDevice();
  // Starts a scan shown over `window`; the outcome comes through the handlers. Without a camera
  // the scan is cancelled at once.
  void startScanningForQRCode(QWidget* window);

 private:
  ResultHandler didFinish_;
  CancelHandler didCancel_;
};
