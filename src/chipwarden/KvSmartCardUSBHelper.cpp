/*
 * Turns udev events for USB devices into the two callbacks, which run from the Qt event loop
 * through a socket notifier. `Init` therefore needs an existing QCoreApplication to receive
 * events, and it calls `added` once itself in any case.
 */
#include "KvSmartCardUSBHelper.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSocketNotifier>

#include <libudev.h>

#include <cstring>

KvSmartCardUSBHelper::~KvSmartCardUSBHelper() { Shutdown(); }

void KvSmartCardUSBHelper::Init(std::function<void()> added, std::function<void()> removed) {
  added_ = std::move(added);
  removed_ = std::move(removed);
  if (!udev_) udev_ = udev_new();
  if (udev_ && !monitor_) {
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (monitor_ &&
        (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "usb", "usb_device") < 0 ||
         udev_monitor_enable_receiving(monitor_) < 0)) {
      udev_monitor_unref(monitor_);
      monitor_ = nullptr;
    }
    if (monitor_ && QCoreApplication::instance()) {
      notifier_ = new QSocketNotifier(udev_monitor_get_fd(monitor_), QSocketNotifier::Read,
                                      QCoreApplication::instance());
      QObject::connect(notifier_, &QSocketNotifier::activated, notifier_,
                       [this] { deviceEvents(); });
    }
  }
  // The devices present at start count as one arrival.
  if (added_) added_();
}

void KvSmartCardUSBHelper::Shutdown() {
  if (notifier_) {
    notifier_->setEnabled(false);
    // Deleted later because a callback may call `Shutdown` while this notifier is still delivering
    // its signal.
    notifier_->deleteLater();
    notifier_.clear();
  }
  if (monitor_) udev_monitor_unref(monitor_);
  monitor_ = nullptr;
  if (udev_) udev_unref(udev_);
  udev_ = nullptr;
}

void KvSmartCardUSBHelper::deviceEvents() {
  // Drains the queued events, and tests `monitor_` each time because a callback may have shut the
  // helper down.
  while (monitor_) {
    udev_device* device = udev_monitor_receive_device(monitor_);
    if (!device) break;
    const char* action = udev_device_get_action(device);
    const bool added = action && std::strcmp(action, "add") == 0;
    const bool removed = action && std::strcmp(action, "remove") == 0;
    // The action string belongs to the device, so it is compared before this release.
    udev_device_unref(device);
    if (added && added_) added_();
    if (removed && removed_) removed_();
  }
}
