/*
 * Searches the USB devices known to udev for a card reader and reports the result to the delegate.
 * The constructor opens the udev context and starts a monitor whose descriptor wakes the event
 * loop; devicesChanged() then empties the queue and, if a device was added, runs the whole search
 * again. The context serves both the searches and the monitor, so it is released last.
 */
#include "KvCardReaderDetector.h"

#include "KvCardReaderDetectorDelegateProtocol.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QSocketNotifier>

#include <libudev.h>

#include <cstring>
#include <memory>

namespace {

// The class byte of a "bDeviceClass" or "bInterfaceClass" attribute (two hex digits); -1 when the
// attribute is missing or not a number.
int usbClassAttribute(udev_device* device, const char* name) {
  const char* text = udev_device_get_sysattr_value(device, name);
  if (!text) return -1;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 16);
  // If no digit was read, end still equals text. The text "0b" gives 11 and "ff" gives 255.
  if (end == text || value < 0 || value > 0xFF) return -1;
  return int(value);
}

// The name matters for the exclusion in deviceIsCardReader(), which compares it exactly;
// surrounding blanks in the product text would defeat that, hence the trimming.
QString usbDeviceName(udev_device* device) {
  if (const char* product = udev_device_get_sysattr_value(device, "product"))
    return QString::fromUtf8(product).trimmed();
  if (const char* model = udev_device_get_property_value(device, "ID_MODEL"))
    return QString::fromUtf8(model);
  return QStringLiteral("Unknown Device");
}

// libudev objects are counted references, and each pointer gives back the one it received.
struct UdevEnumerateDeleter {
  void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
};
struct UdevDeviceDeleter {
  void operator()(udev_device* d) const { udev_device_unref(d); }
};
using EnumeratePtr = std::unique_ptr<udev_enumerate, UdevEnumerateDeleter>;
using DevicePtr = std::unique_ptr<udev_device, UdevDeviceDeleter>;

bool isDevType(udev_device* device, const char* type) {
  const char* devtype = udev_device_get_devtype(device);
  return devtype && std::strcmp(devtype, type) == 0;
}

// Gathers the class of the device and of the interfaces found beneath it, because a USB device may
// leave its own class at 0 and declare the function per interface. A missing class is kept as -1,
// which matches neither test.
bool deviceIsCardReader(udev* context, udev_device* device) {
  QList<int> classes{usbClassAttribute(device, "bDeviceClass")};
  EnumeratePtr children(udev_enumerate_new(context));
  if (children) {
    udev_enumerate_add_match_parent(children.get(), device);
    udev_enumerate_add_match_subsystem(children.get(), "usb");
    udev_enumerate_scan_devices(children.get());
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(children.get())) {
      // The device may have been unplugged since the scan; it then yields null and is skipped.
      DevicePtr child(udev_device_new_from_syspath(context, udev_list_entry_get_name(entry)));
      if (child && isDevType(child.get(), "usb_interface"))
        classes.append(usbClassAttribute(child.get(), "bInterfaceClass"));
    }
  }
  // Class 0x0B decides without a look at the name. Classes 0x00 and 0xFF under the excluded name
  // give false, but with 0x0B among them the result is true.
  if (classes.contains(0x0B)) return true;
  return classes.contains(0xFF) &&
         usbDeviceName(device) != KvCardReaderDetector::kBluetoothHostControllerName;
}

}  // namespace

KvCardReaderDetector& KvCardReaderDetector::sharedInstance() {
  static KvCardReaderDetector detector;
  return detector;
}

KvCardReaderDetector::KvCardReaderDetector() : udev_(udev_new()) { startWatchingForUSBChanges(); }

KvCardReaderDetector::~KvCardReaderDetector() {
  endWatchingForUSBChanges();
  if (udev_) udev_unref(udev_);
}

void KvCardReaderDetector::setDelegate(KvCardReaderDetectorDelegateProtocol* delegate) {
  delegate_ = delegate;
  if (delegate_) searchForCardReader();
}

void KvCardReaderDetector::searchForCardReader() {
  if (!delegate_) return;
  if (isSmardCardReaderConnected())
    delegate_->cardReaderFound();
  else
    delegate_->noCardReadersFound();
}

// A failure also gives false, so the delegate hears that no reader was found and only the log
// tells the difference.
bool KvCardReaderDetector::isSmardCardReaderConnected() const {
  if (!udev_) {
    qWarning("USB devices: the device registry cannot be opened");
    return false;
  }
  EnumeratePtr devices(udev_enumerate_new(udev_));
  if (!devices || udev_enumerate_add_match_subsystem(devices.get(), "usb") < 0 ||
      udev_enumerate_scan_devices(devices.get()) < 0) {
    qWarning("USB devices: the USB devices cannot be listed");
    return false;
  }
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(devices.get())) {
    DevicePtr device(udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry)));
    // The "usb" subsystem lists interfaces as entries of their own; only whole devices are
    // examined here.
    if (device && isDevType(device.get(), "usb_device") && deviceIsCardReader(udev_, device.get()))
      return true;
  }
  return false;
}

void KvCardReaderDetector::startWatchingForUSBChanges() {
  // A second call during a running watch changes nothing.
  if (monitor_ || !udev_) return;
  monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
  if (!monitor_) {
    qWarning("USB devices: no watch for added devices");
    return;
  }
  // The filter is set before receiving is enabled, so that events of other subsystems do not wake
  // the program.
  udev_monitor_filter_add_match_subsystem_devtype(monitor_, "usb", "usb_device");
  if (udev_monitor_enable_receiving(monitor_) < 0) {
    qWarning("USB devices: no watch for added devices");
    udev_monitor_unref(monitor_);
    monitor_ = nullptr;
    return;
  }
  // Notifications need the application's event loop, so the application object must exist before
  // the detector does.
  if (!QCoreApplication::instance()) return;
  notifier_ = new QSocketNotifier(udev_monitor_get_fd(monitor_), QSocketNotifier::Read,
                                  QCoreApplication::instance());
  QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this] { devicesChanged(); });
}

void KvCardReaderDetector::endWatchingForUSBChanges() {
  // The application may already have deleted the notifier, which leaves this pointer null.
  // Otherwise it is switched off first, because its deletion waits for the event loop while the
  // monitor's descriptor closes below.
  if (notifier_) {
    notifier_->setEnabled(false);
    notifier_->deleteLater();
    notifier_.clear();
  }
  if (monitor_) udev_monitor_unref(monitor_);
  monitor_ = nullptr;
}

// Reads until the queue is empty, so several devices added together, as with a hub, cause one
// search. Other actions are taken from the queue and ignored.
void KvCardReaderDetector::devicesChanged() {
  bool added = false;
  while (monitor_) {
    DevicePtr device(udev_monitor_receive_device(monitor_));
    if (!device) break;
    const char* action = udev_device_get_action(device.get());
    if (action && std::strcmp(action, "add") == 0) added = true;
  }
  if (added) searchForCardReader();
}
