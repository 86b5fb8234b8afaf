// Runs under umockdev-wrapper: the devices below exist only in umockdev's test bed.
#include <umockdev.h>

#include "KvCardReaderDetector.h"
#include "KvCardReaderDetectorDelegateProtocol.h"
#include "TestEnvironment.h"

#include <QtCore/QCoreApplication>
#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Counts the answers to searches by outcome. The test needs total() as well as the two counters,
// because a rise in either one shows that a further search has ended.
struct Searches : KvCardReaderDetectorDelegateProtocol {
  int found = 0;
  int notFound = 0;
  void cardReaderFound() override { ++found; }
  void noCardReadersFound() override { ++notFound; }
  int total() const { return found + notFound; }
};

// The test bed is a GObject, so the unique_ptr has to drop its reference instead of calling
// delete.
struct TestbedDeleter {
  void operator()(UMockdevTestbed* testbed) const { g_object_unref(testbed); }
};

class KvCardReaderDetectorTest : public testing::Test {
 protected:
  // GTEST_SKIP returns from here and keeps the test body from running, so no test sees the null
  // testbed that is left behind without the wrapper.
  void SetUp() override {
    // umockdev_in_mock_environment() answers no under the wrapper on some versions.
    if (!qgetenv("LD_PRELOAD").contains("umockdev-preload"))
      GTEST_SKIP() << "needs umockdev-wrapper";
    testbed.reset(umockdev_testbed_new());
  }

  // A USB device with the given device class and optional interface class, product attribute
  // and ID_MODEL property; returns its sys path (owned by the caller).
  QByteArray addDevice(const char* name, const char* deviceClass, const char* interfaceClass,
                       const char* product, const char* model) {
    // The variadic call takes two lists, attributes and then properties, each ended by a null
    // pointer. A missing product therefore needs a call of its own: a null passed as its value
    // could not be told from the end of a list.
    gchar* path = product ? umockdev_testbed_add_device(
                                testbed.get(), "usb", name, nullptr, "bDeviceClass", deviceClass,
                                "product", product, nullptr, "DEVTYPE", "usb_device", nullptr)
                          : umockdev_testbed_add_device(testbed.get(), "usb", name, nullptr,
                                                        "bDeviceClass", deviceClass, nullptr,
                                                        "DEVTYPE", "usb_device", nullptr);
    if (model) umockdev_testbed_set_property(testbed.get(), path, "ID_MODEL", model);
    // The interface becomes a child of the device through the path argument and is named after it,
    // such as "1-1:1.0". Its own path is not needed, so it is freed at once.
    if (interfaceClass) {
      const QByteArray interfaceName = QByteArray(name) + ":1.0";
      g_free(umockdev_testbed_add_device(testbed.get(), "usb", interfaceName.constData(), path,
                                         "bInterfaceClass", interfaceClass, nullptr, "DEVTYPE",
                                         "usb_interface", nullptr));
    }
    // Copies the path before g_free releases it.
    const QByteArray result(path);
    g_free(path);
    return result;
  }

  std::unique_ptr<UMockdevTestbed, TestbedDeleter> testbed;
};

// Class 0b is the USB smart card class, ff is vendor-specific and 03 is for input devices. Rows
// 1-2, 1-3 and 1-4 share device class ff, so only the name separates them: Bluetooth in the
// product or in ID_MODEL rules a device out.
TEST_F(KvCardReaderDetectorTest, WhichDevicesCountAsReaders) {
  const struct {
    const char* name;
    const char* deviceClass;
    const char* interfaceClass;
    const char* product;
    const char* model;
    bool reader;
  } rows[] = {
      {"1-1", "00", "0b", "CCID Reader", nullptr, true},
      {"1-2", "ff", nullptr, "Bluetooth USB Host Controller", nullptr, false},
      {"1-3", "ff", nullptr, "Vendor Reader", nullptr, true},
      {"1-4", "ff", nullptr, nullptr, "Bluetooth USB Host Controller", false},
      {"1-5", "03", "03", "Keyboard", nullptr, false},
      {"1-6", "00", "ff", "Vendor Interface", nullptr, true},
  };
  // One detector serves all rows, so its answer has to follow the devices present at the time of
  // each call.
  KvCardReaderDetector detector;
  EXPECT_FALSE(detector.isSmardCardReaderConnected());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const QByteArray path =
        addDevice(row.name, row.deviceClass, row.interfaceClass, row.product, row.model);
    EXPECT_EQ(detector.isSmardCardReaderConnected(), row.reader);
    // Without the removal, the reader of row 1-1 would still be there when row 1-2 expects false.
    umockdev_testbed_remove_device(testbed.get(), path.constData());
  }
}

TEST_F(KvCardReaderDetectorTest, SearchesWhenTheDelegateIsSetAndADeviceIsAdded) {
  KvCardReaderDetector detector;
  Searches searches;
  detector.setDelegate(nullptr);
  detector.setDelegate(&searches);
  EXPECT_EQ(searches.notFound, 1);  // before setDelegate returned
  // The add event of a new device searches again, and finds the reader.
  const QByteArray reader = addDevice("2-1", "00", "0b", "CCID Reader", nullptr);
  umockdev_testbed_uevent(testbed.get(), reader.constData(), "add");
  ASSERT_TRUE(kvtest::waitUntil([&] { return searches.found >= 1; }));
  // Taken once the reader has been found: with one success and the earlier failure it is 2, and
  // the wait below then needs 3.
  const int before = searches.total();
  // A removal does not search.
  umockdev_testbed_uevent(testbed.get(), reader.constData(), "remove");
  umockdev_testbed_remove_device(testbed.get(), reader.constData());
  // This device is not a reader, so its search raises notFound from 1 to 2.
  const QByteArray other = addDevice("2-2", "03", nullptr, "Mouse", nullptr);
  umockdev_testbed_uevent(testbed.get(), other.constData(), "add");
  ASSERT_TRUE(kvtest::waitUntil([&] { return searches.total() > before; }));
  // Handles events still queued, so that a surplus search would show up in the exact count that
  // follows.
  QCoreApplication::processEvents();
  EXPECT_EQ(searches.notFound, 2);  // the mouse's add, after the reader was gone
  // The delegate is declared after the detector and is destroyed first, so the detector must let
  // go of it here.
  detector.setDelegate(nullptr);
}

}  // namespace
