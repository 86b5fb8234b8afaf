#include "NotificationCenter.h"
#include "UserDefaults.h"
#include "Decimal.h"

#include "TestEnvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <gtest/gtest.h>

using kvp::NotificationCenter;
using kvp::UserDefaults;

namespace {

class UserDefaultsTest : public testing::Test {
 protected:
  QString path() const { return dir.filePath("defaults.conf"); }
  QTemporaryDir dir;
};

TEST_F(UserDefaultsTest, TypedValuesSurviveAReopen) {
  {
    UserDefaults defaults(path());
    defaults.setIntegerForKey(2, "first_weekday");
    defaults.setBoolForKey(true, "OpenLastDatabaseAfterLaunchKey");
    defaults.setDoubleForKey(0.25, "ratio");
    defaults.setObjectForKey(QString("Dark"), "ThemeKey");
    defaults.setObjectForKey(QByteArray("\x00\x01\xff", 3), "blob");
    defaults.setObjectForKey(QVariantMap{{"a", 1}}, "dict");
    defaults.setObjectForKey(QVariantList{1, "x"}, "list");
    defaults.setObjectForKey(QString("a/b"), "open_state_Folder/With/Slashes");
    defaults.setObjectForKey(QVariant::fromValue(kvp::Decimal::fromString(u"12.34")), "amount");
    EXPECT_TRUE(defaults.synchronize());
  }
  UserDefaults defaults(path());
  EXPECT_EQ(defaults.integerForKey("first_weekday"), 2);
  EXPECT_TRUE(defaults.boolForKey("OpenLastDatabaseAfterLaunchKey"));
  EXPECT_DOUBLE_EQ(defaults.doubleForKey("ratio"), 0.25);
  EXPECT_EQ(defaults.stringForKey("ThemeKey"), "Dark");
  EXPECT_EQ(defaults.dataForKey("blob"), QByteArray("\x00\x01\xff", 3));
  EXPECT_EQ(defaults.dictionaryForKey("dict").value("a").toInt(), 1);
  EXPECT_EQ(defaults.arrayForKey("list").size(), 2);
  EXPECT_EQ(defaults.stringForKey("open_state_Folder/With/Slashes"), "a/b");
  EXPECT_EQ(defaults.objectForKey("amount").value<kvp::Decimal>(),
            kvp::Decimal::fromString(u"12.34"));
}

TEST_F(UserDefaultsTest, RegisteredDefaultsAnswerUntilAValueIsWritten) {
  UserDefaults defaults(path());
  EXPECT_FALSE(defaults.objectForKey("ThemeKey").isValid());
  EXPECT_EQ(defaults.integerForKey("missing"), 0);
  EXPECT_FALSE(defaults.boolForKey("missing"));
  defaults.registerDefaults({{"ThemeKey", "Light"}, {"OrganizerShowsDateKey", true}});
  EXPECT_EQ(defaults.stringForKey("ThemeKey"), "Light");
  EXPECT_FALSE(defaults.hasStoredValueForKey("ThemeKey"));
  defaults.setObjectForKey(QString("Dark"), "ThemeKey");
  EXPECT_EQ(defaults.stringForKey("ThemeKey"), "Dark");
  defaults.removeObjectForKey("ThemeKey");
  EXPECT_EQ(defaults.stringForKey("ThemeKey"), "Light");
  defaults.setBoolForKey(false, "OrganizerShowsDateKey");
  EXPECT_FALSE(defaults.boolForKey("OrganizerShowsDateKey"));
}

TEST_F(UserDefaultsTest, ChangesPostTheChangedKey) {
  UserDefaults defaults(path());
  QStringList changed;
  const auto token = NotificationCenter::defaultCenter().addObserver(
      UserDefaults::didChangeNotification(), &defaults,
      [&](const kvp::Notification& n) { changed << n.userInfo.value("ChangedKey").toString(); });
  defaults.setIntegerForKey(1, "first_weekday");
  defaults.removeObjectForKey("first_weekday");
  EXPECT_EQ(changed, QStringList({"first_weekday", "first_weekday"}));

  // A write on another thread is announced on the main thread.
  bool onMainThread = false;
  const auto token2 = NotificationCenter::defaultCenter().addObserver(
      UserDefaults::didChangeNotification(), &defaults,
      [&](const kvp::Notification&) { onMainThread = QThread::currentThread() == qApp->thread(); });
  std::unique_ptr<QThread> worker(QThread::create([&] { defaults.setIntegerForKey(3, "x"); }));
  worker->start();
  ASSERT_TRUE(kvtest::waitUntil([&] { return changed.size() == 3; }));
  worker->wait();
  EXPECT_TRUE(onMainThread);
  EXPECT_EQ(changed.last(), "x");
  NotificationCenter::defaultCenter().removeObserver(token);
  NotificationCenter::defaultCenter().removeObserver(token2);
}

TEST_F(UserDefaultsTest, StandardDefaultsLiveInTheConfigurationFolder) {
  const QString file = UserDefaults::standardUserDefaults().filePath();
  EXPECT_TRUE(file.startsWith(kvtest::temporaryHome())) << file.toStdString();
  EXPECT_TRUE(file.endsWith("Kavaro/Kavaro.conf"));
}

}  // namespace
