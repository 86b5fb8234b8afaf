// The services later subsystems install into the open-database window: never null, the least
// default when none is installed, the installed one until it is replaced.
#include "KvContactsPaneServices.h"
#include "KvDBSettingsPaneServices.h"
#include "KvFinancesPaneServices.h"
#include "KvSectionServices.h"
#include <gtest/gtest.h>

namespace {

template <class Services>
class InstalledServicesTest : public testing::Test {
 protected:
  void TearDown() override { Services::install(nullptr); }
};

using AllServices = testing::Types<KvSectionServices, KvContactsPaneServices,
                                   KvFinancesPaneServices, KvDBSettingsPaneServices>;
TYPED_TEST_SUITE(InstalledServicesTest, AllServices);

TYPED_TEST(InstalledServicesTest, NeverNullAndTheInstalledOneUntilReplaced) {
  TypeParam::install(nullptr);
  const std::shared_ptr<TypeParam> least = TypeParam::installed();
  ASSERT_NE(least, nullptr);
  EXPECT_EQ(TypeParam::installed(), least);

  const auto own = std::make_shared<TypeParam>();
  TypeParam::install(own);
  EXPECT_EQ(TypeParam::installed(), own);
  // What a caller holds stays usable after another install.
  const std::shared_ptr<TypeParam> held = TypeParam::installed();
  TypeParam::install(nullptr);
  EXPECT_EQ(held.use_count(), 2);
  EXPECT_EQ(TypeParam::installed(), least);
}

}  // namespace
