#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>

class KvCardReaderDetectorDelegateProtocol;
class QSocketNotifier;
struct udev;
struct udev_monitor;

// Tells its delegate whether a USB smart-card reader is attached: when the delegate is set and
// again whenever a USB device is added (a removal causes no search). It reads the USB devices of
// the system's device registry (udev) and never talks to readers. A device counts as a reader when
// it or one of its interfaces has class 0x0B (smart card), or class 0xFF (vendor-specific) unless
// it is named "Bluetooth USB Host Controller". Main thread only: the watch runs on the event loop
// of the thread that created the detector.
class KvCardReaderDetector {
 public:
  static inline const QString kBluetoothHostControllerName =
      QStringLiteral("Bluetooth USB Host Controller");

  // The shared detector, created (with its USB watch) on first use.
  static KvCardReaderDetector& sharedInstance();

  KvCardReaderDetector();
  ~KvCardReaderDetector();
  KvCardReaderDetector(const KvCardReaderDetector&) = delete;
  KvCardReaderDetector& operator=(const KvCardReaderDetector&) = delete;

  KvCardReaderDetectorDelegateProtocol* delegate() const { return delegate_; }
  // Stores the delegate (not owned); a delegate other than null is searched for at once.
  void setDelegate(KvCardReaderDetectorDelegateProtocol* delegate);
  // Tells the delegate, when there is one, whether a reader is attached.
  void searchForCardReader();
  // Whether at least one attached USB device counts as a card reader; false (with a log line)
  // when the device registry cannot be read.
  bool isSmardCardReaderConnected() const;

  void startWatchingForUSBChanges();
  void endWatchingForUSBChanges();

 private:
  void devicesChanged();

  KvCardReaderDetectorDelegateProtocol* delegate_ = nullptr;
  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
  // Owned by the application object, so it goes before the event dispatcher does.
  QPointer<QSocketNotifier> notifier_;
};
