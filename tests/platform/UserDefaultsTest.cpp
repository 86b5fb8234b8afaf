/*
 * Exercises a settings store that is backed by a file, from typed writes to change notifications.
 * A read looks at the stored value first, then at the registered default, and ends at zero, false
 * or an invalid value. Most tests work on a file in a temporary folder and build a new store on it
 * to see what the file really holds. The notification test follows a change from the write to its
 * observer, including one made on a worker thread.
 */
#include "NotificationCenter.h"
#include "UserDefaults.h"
#include "Decimal.h"

#include "TestEnvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <gtest/gtest.h>

#include <optional>

using kvp::NotificationCenter;
using kvp::UserDefaults;

namespace {

// GoogleTest builds a new fixture object for each test, so each gets a folder of its own, removed
// with the object. The file does not exist until a store writes it or a test creates it.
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
    // The explicit length keeps the bytes after the leading zero; without it the array would end
    // there and be empty.
    defaults.setObjectForKey(QByteArray("\x00\x01\xff", 3), "blob");
    defaults.setObjectForKey(QVariantMap{{"a", 1}}, "dict");
    defaults.setObjectForKey(QVariantList{1, "x"}, "list");
    // Qt settings treat a slash in a key as a group separator, so a key that holds slashes has to
    // come back under the same spelling.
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
  // A registered default answers reads but does not count as stored.
  EXPECT_FALSE(defaults.hasStoredValueForKey("ThemeKey"));
  defaults.setObjectForKey(QString("Dark"), "ThemeKey");
  EXPECT_EQ(defaults.stringForKey("ThemeKey"), "Dark");
  // Removing the stored value uncovers the registered one again: Dark gives way to Light, not to
  // an empty text.
  defaults.removeObjectForKey("ThemeKey");
  EXPECT_EQ(defaults.stringForKey("ThemeKey"), "Light");
  // A stored false must win over a registered true, so the getter has to tell a stored false from
  // an absent value.
  defaults.setBoolForKey(false, "OrganizerShowsDateKey");
  EXPECT_FALSE(defaults.boolForKey("OrganizerShowsDateKey"));
}

// A settings file edited by hand or by another program may hold any text. A number beyond what
// the getter answers in, NaN or an infinity reads as if nothing were stored: the registered
// default, else 0 — never a conversion whose result is undefined.
TEST_F(UserDefaultsTest, NumbersOutOfRangeReadAsAbsent) {
  struct Case {
    const char* stored;
    std::optional<long long> integer;  // none: absent
    std::optional<double> number;
  };
  // The rows sit on both sides of the 64-bit limits. 9223372036854775808 is one above the largest
  // integer, so it is absent as an integer but fine as a double. 9223372036854775807 has to come
  // back exactly, although the nearest double is already one higher, so a path through double
  // would lose it. 2.7 is cut to 2, not rounded to 3, and 1e999 is beyond a double too.
  const Case cases[] = {
      {"1e308", std::nullopt, 1e308},
      {"-1e308", std::nullopt, -1e308},
      {"9223372036854775808", std::nullopt, 9223372036854775808.0},
      {"9.3e18", std::nullopt, 9.3e18},
      {"-9.3e18", std::nullopt, -9.3e18},
      {"1e999", std::nullopt, std::nullopt},
      {"nan", std::nullopt, std::nullopt},
      {"inf", std::nullopt, std::nullopt},
      {"-inf", std::nullopt, std::nullopt},
      {"words", std::nullopt, std::nullopt},
      {"9223372036854775807", 9223372036854775807LL, 9223372036854775807.0},
      {"-9223372036854775808", -9223372036854775807LL - 1, -9223372036854775808.0},
      {"-9.2e18", -9200000000000000000LL, -9.2e18},
      {"2.7", 2, 2.7},
      {"1e3", 1000, 1000.0},
      {"7", 7, 7.0},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // A file of its own for each case: Qt keeps a settings file's contents while its size and
    // time stay the same, and "2.7" rewritten as "1e3" within the same tick read as "2.7".
    const QString file = dir.filePath(QStringLiteral("defaults-%1.conf").arg(++number));
    {
      QFile out(file);
      ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
      out.write(QByteArray("[General]\nDontCheckForUpdates=") + c.stored + "\n");
    }
    // Each row runs without and with a registered default. For "nan" the integer is 0, then 5; for
    // "2.7" it is 2 both times. No row stores 5, so a fallback cannot pass for a stored value.
    for (const bool registered : {false, true}) {
      UserDefaults defaults(file);
      if (registered) defaults.registerDefaults({{"DontCheckForUpdates", 5}});
      const long long noInteger = registered ? 5 : 0;
      const double noNumber = registered ? 5.0 : 0.0;
      EXPECT_EQ(defaults.integerForKey("DontCheckForUpdates"), c.integer.value_or(noInteger));
      EXPECT_DOUBLE_EQ(defaults.doubleForKey("DontCheckForUpdates"), c.number.value_or(noNumber));
    }
  }
}

TEST_F(UserDefaultsTest, ChangesPostTheChangedKey) {
  UserDefaults defaults(path());
  QStringList changed;
  const auto token = NotificationCenter::defaultCenter().addObserver(
      UserDefaults::didChangeNotification(), &defaults,
      [&](const kvp::Notification& n) { changed << n.userInfo.value("ChangedKey").toString(); });
  defaults.setIntegerForKey(1, "first_weekday");
  defaults.removeObjectForKey("first_weekday");
  // Checked without a wait: changes made on this thread have reached the observer when the setter
  // returns. A removal posts the key just as a write does.
  EXPECT_EQ(changed, QStringList({"first_weekday", "first_weekday"}));

  // A write on another thread is announced on the main thread.
  bool onMainThread = false;
  const auto token2 = NotificationCenter::defaultCenter().addObserver(
      UserDefaults::didChangeNotification(), &defaults,
      [&](const kvp::Notification&) { onMainThread = QThread::currentThread() == qApp->thread(); });
  std::unique_ptr<QThread> worker(QThread::create([&] { defaults.setIntegerForKey(3, "x"); }));
  worker->start();
  // Two changes are recorded above, so the worker's write makes the third. Its notice crosses
  // threads and has to be waited for.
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
