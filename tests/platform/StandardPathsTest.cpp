/*
 * Ties the support, configuration and group folders to the temporary home of the test environment.
 */
#include "StandardPaths.h"
#include "TestEnvironment.h"

#include <QtCore/QFileInfo>
#include <gtest/gtest.h>

TEST(StandardPaths, FoldersLieInsideTheTemporaryHome) {
  const QString home = kvtest::temporaryHome();
  // An empty home would turn the paths expected below into ones at the file system's root.
  ASSERT_FALSE(home.isEmpty());
  EXPECT_EQ(kvp::StandardPaths::applicationSupportFolder(), home + "/.local/share");
  EXPECT_EQ(kvp::StandardPaths::configurationFolder(), home + "/.config");
  EXPECT_TRUE(
      kvp::StandardPaths::appGroupContainer("group.kavaro").startsWith(home + "/.local/share/"));
}

TEST(TestSupport, FixturePathsPointIntoTheTestFolder) {
  EXPECT_TRUE(QFileInfo::exists(kvtest::fixturePath("StandardPathsTest.cpp")));
}
