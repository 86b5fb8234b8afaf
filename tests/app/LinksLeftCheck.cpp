// Links a test's run found and left untold for the next start would be told over the next test's
// windows, an alert that test never asked for. Each test tells the links it leaves (or checks that
// they are left); one that leaves them is named, and the program fails at its end.

#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include "KvAppFolderLinkNotice.h"
#include "UserDefaults.h"

namespace {

QStringList g_leavers;

class LinksLeftListener : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo& test) override {
    if (!KvAppFolderLinkNotice::hasLinksLeftForTheNextStart()) return;
    g_leavers << QStringLiteral("%1.%2").arg(test.test_suite_name(), test.name());
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvAppFolderLinkNotice::linksLeftKey());
  }
};

class LinksLeftCheck : public testing::Environment {
 public:
  void SetUp() override {
    testing::UnitTest::GetInstance()->listeners().Append(new LinksLeftListener);
  }
  void TearDown() override {
    EXPECT_TRUE(g_leavers.isEmpty()) << "links left for the next start by: "
                                     << g_leavers.join(QStringLiteral(", ")).toStdString();
  }
};

[[maybe_unused]] testing::Environment* const g_check =
    testing::AddGlobalTestEnvironment(new LinksLeftCheck);

}  // namespace
