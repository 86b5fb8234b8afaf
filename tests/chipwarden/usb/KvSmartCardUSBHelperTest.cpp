// Runs under umockdev-wrapper: the devices below exist only in umockdev's test bed.
#include <umockdev.h>

#include "KvSmartCardUSBHelper.h"
#include "TestEnvironment.h"

#include <QtCore/QCoreApplication>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

TEST(KvSmartCardUSBHelper, OneArrivalAtStartAndOneRemovalPerDevice) {
  // Without the preloaded library the helper would look at the machine's real USB devices, so the
  // test skips instead of failing.
  if (!qgetenv("LD_PRELOAD").contains("umockdev-preload")) GTEST_SKIP() << "needs umockdev-wrapper";
  UMockdevTestbed* testbed = umockdev_testbed_new();
  gchar* first = umockdev_testbed_add_device(testbed, "usb", "3-1", nullptr, "bDeviceClass", "0b",
                                             nullptr, "DEVTYPE", "usb_device", nullptr);
  gchar* second = umockdev_testbed_add_device(testbed, "usb", "3-2", nullptr, "bDeviceClass", "03",
                                              nullptr, "DEVTYPE", "usb_device", nullptr);
  int added = 0, removed = 0;
  KvSmartCardUSBHelper helper;
  helper.Init([&] { ++added; }, [&] { ++removed; });
  EXPECT_EQ(added, 1);  // the devices present, at once
  for (gchar* device : {first, second}) {
    // Taken anew for each device, so the wait demands exactly one removal per event; two callbacks
    // for one device could overshoot the equality and fail the wait.
    const int before = removed;
    umockdev_testbed_uevent(testbed, device, "remove");
    ASSERT_TRUE(kvtest::waitUntil([&] { return removed == before + 1; }));
  }
  umockdev_testbed_uevent(testbed, first, "add");
  ASSERT_TRUE(kvtest::waitUntil([&] { return added == 2; }));
  // Handles what is still queued, so that a stray removal set off by the new arrival shows up in
  // the count below.
  QCoreApplication::processEvents();
  EXPECT_EQ(removed, 2);
  helper.Shutdown();
  g_free(first);
  g_free(second);
  g_object_unref(testbed);
}

}  // namespace
