#pragma once

#include <QtCore/QPointer>

#include <functional>

class QSocketNotifier;
struct udev;
struct udev_monitor;

// Tells the service when a USB device arrives or leaves (any device: the controller asks PC/SC
// which readers there are). A udev monitor on the event loop of the thread that starts it (the
// main thread). Starting calls `added` once for the devices already present. Failures of the
// device registry leave the watch without events; they are not errors of the service.
class KvSmartCardUSBHelper {
 public:
  KvSmartCardUSBHelper() = default;
  ~KvSmartCardUSBHelper();
  KvSmartCardUSBHelper(const KvSmartCardUSBHelper&) = delete;
  KvSmartCardUSBHelper& operator=(const KvSmartCardUSBHelper&) = delete;

  void Init(std::function<void()> added, std::function<void()> removed);
  void Shutdown();

 private:
  void deviceEvents();

  std::function<void()> added_;
  std::function<void()> removed_;
  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
  QPointer<QSocketNotifier> notifier_;
};
