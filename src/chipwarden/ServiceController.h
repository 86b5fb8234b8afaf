#pragma once

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

class KvPCSCInterface;
class KvPCSCSmartCard;
class KvServiceLink;
class KvSmartCardManager;
class KvSmartCardStatusDetectionThread;
class KvSmartCardUSBHelper;
struct KvPCSCSmartCardReader;
class KvServiceWatchdog;
class QObject;
class QThread;
class QTimer;

// The heart of the chip-card service: it serves one client over the link it was started with,
// examines each request in the order of the protocol on one request thread (a PIN entry there
// holds back later requests, never the main thread), and sends answers and events through one
// writer on the main thread, in the order they were made. A watchdog thread ends the process when
// the main thread stops renewing its flag. The service ends on "connectionWillBeClosed", on a
// link error (the client is gone) and by the watchdog, always with status 0.
// Threads: the link, the timers and the table work live on the main thread; `sendMessage` may be
// called from any thread.
class ServiceController {
 public:
  struct Options {
    // The watchdog's period: the main thread must renew its flag within it.
    std::chrono::milliseconds watchdogPeriod{3000};
    // How often the main thread renews the flag.
    std::chrono::milliseconds renewInterval{1000};
    // Ends the process from the watchdog thread (the main thread does not answer); the default
    // exits at once with the given status.
    std::function<void(int)> terminateProcess;
    // The delay of the reader-list refresh after a USB device arrived (and after start).
    std::chrono::milliseconds firstRefreshDelay{3000};
    // PC/SC; pcsc-lite when null. Not owned.
    KvPCSCInterface* pcsc = nullptr;
  };

  // Takes ownership of the connected socket `ipcFd`.
  ServiceController(int ipcFd, const Options& options);
  ~ServiceController();
  ServiceController(const ServiceController&) = delete;
  ServiceController& operator=(const ServiceController&) = delete;

  // Runs the main event loop until the service ends; returns the exit status (0).
  int run();

  // Queues `message` for the client; safe from any thread. Dropped once the link is closed.
  void sendMessage(const QVariantMap& message);

  // Examines one request on the request thread (the protocol's order).
  void handleRequest(const QVariantMap& message);

  // Main thread: USB devices came or went; refreshes the readers and starts or stops the
  // status-change thread.
  void usbDevicesChanged();
  // Main thread: reads the readers and their states, connects new cards, disconnects removed
  // ones and sends the events.
  void refreshCardReaderList();

 private:
  void receive(const QVariantMap& message);
  // Closes the link, stops the threads and leaves the event loop with status 0.
  void end();
  void answerFailure(const QString& cardID, const QString& requestKey);
  // Main thread table work.
  KvPCSCSmartCard* connectToCardInReader(KvPCSCSmartCardReader* reader);
  void disconnectCard(KvPCSCSmartCard* card, bool announce);
  QString determineHbciCardTypeInReader(const QString& reader, int* ddvCardVersion);
  void startStatusThread();
  void stopStatusThread();
  // Runs `work` on the main thread and waits for it (from the request thread only).
  void onMainThread(const std::function<void()>& work);

  Options options_;
  std::unique_ptr<QObject> mainContext_;
  std::unique_ptr<QThread> requestThread_;
  std::unique_ptr<QObject> requestContext_;
  std::unique_ptr<KvServiceLink> link_;
  std::unique_ptr<KvServiceWatchdog> watchdog_;
  std::unique_ptr<QTimer> renewTimer_;
  std::unique_ptr<KvSmartCardManager> scMgr_;
  std::map<QString, std::unique_ptr<KvPCSCSmartCardReader>> cardReaderDict_;
  // Shared so that a request's card stays alive while its commands run.
  std::map<QString, std::shared_ptr<KvPCSCSmartCard>> chipcards_;
  std::unique_ptr<KvSmartCardStatusDetectionThread> statusThread_;
  std::unique_ptr<KvSmartCardUSBHelper> usbHelper_;
  bool ending_ = false;
};
