// The countries menu from a registry's cache, and menu items that send window commands.
#include <QtCore/QLocale>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "CommandChain.h"
#include "CommandResponder.h"
#include "KvCCountry.h"
#include "KvCCountryManager.h"
#include "KvCCountryManagerKvCountryMenu.h"
#include "KvMenu.h"
#include "KvMenuItem.h"

namespace {

// The menu's entries in order; a separator reads as tag 0 with an empty title.
struct Entry {
  bool separator;
  qint64 tag;
  QString title;
};

// Copies the values out, so the result stays valid after the menu is gone. An action that is
// neither a separator nor a KvMenuItem is left out.
std::vector<Entry> entriesOf(const KvMenu& menu) {
  std::vector<Entry> entries;
  for (QAction* action : menu.actions()) {
    if (action->isSeparator()) {
      entries.push_back({true, 0, QString()});
    } else if (auto* item = dynamic_cast<KvMenuItem*>(action)) {
      entries.push_back({false, item->tag(), item->text()});
    }
  }
  return entries;
}

// The groups between separators.
std::vector<std::vector<Entry>> groupsOf(const std::vector<Entry>& entries) {
  // Starts with one empty group, so n separators give n + 1 groups. A leading, trailing or doubled
  // separator shows up as an empty group and upsets the counts the tests expect.
  std::vector<std::vector<Entry>> groups(1);
  for (const Entry& entry : entries) {
    if (entry.separator) {
      groups.emplace_back();
    } else {
      groups.back().push_back(entry);
    }
  }
  return groups;
}

bool sortedByName(const std::vector<Entry>& group) {
  // Compares by character value without regard to case, not by the rules of a language. Equal
  // titles count as sorted, and so does a group with no entry or one.
  return std::is_sorted(group.begin(), group.end(), [](const Entry& a, const Entry& b) {
    return a.title.compare(b.title, Qt::CaseInsensitive) < 0;
  });
}

class CountriesMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    // A default-constructed QLocale is a copy of the current default, which TearDown puts back.
    before_ = QLocale();
    // Fixes the standard country whatever the machine's own settings are. It has to happen before
    // a test creates its registry and asks for that country.
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
  }
  void TearDown() override { QLocale::setDefault(before_); }
  QLocale before_;
};

TEST_F(CountriesMenu, RegistryCachingOnlyTheStandardCountry) {
  KvCCountryManager registry;
  registry.addStandardCountryToCache();
  // The caller owns the returned menu, hence the unique_ptr.
  const std::unique_ptr<KvMenu> menu(KvCCountryManagerKvCountryMenu::countriesMenu(registry));
  const auto groups = groupsOf(entriesOf(*menu));
  // The four groups in order: no country, cached countries, preferred countries, the rest. The
  // indexes below rely on this, so a wrong count ends the test here.
  ASSERT_EQ(groups.size(), 4u);
  ASSERT_EQ(groups[0].size(), 1u);
  EXPECT_EQ(groups[0][0].tag, -1);
  EXPECT_EQ(groups[0][0].title, QStringLiteral("No country"));
  ASSERT_EQ(groups[1].size(), 1u);
  EXPECT_EQ(groups[1][0].tag, 280);  // Germany, the standard country under de_DE
  EXPECT_EQ(groups[2].size(), 19u);  // the preferred countries without it
  EXPECT_TRUE(sortedByName(groups[2]));
  EXPECT_TRUE(sortedByName(groups[3]));
  // Every country of the registry once, and looking did not fill the cache.
  std::multiset<QString> titles;
  // Starts at 1 because group 0 holds just the "No country" entry, which is not a country of the
  // registry. A multiset keeps duplicates, so a country listed both as cached and as preferred
  // would count twice.
  for (size_t g = 1; g < groups.size(); ++g) {
    for (const Entry& entry : groups[g]) titles.insert(entry.title);
  }
  const auto all = registry.allCountries();
  // Equal totals together with one hit for each name mean that the menu has neither a missing nor
  // an extra country.
  EXPECT_EQ(titles.size(), all.size());
  for (const auto& country : all)
    EXPECT_EQ(titles.count(country->name()), 1u) << country->iso_code().toStdString();
  // A second menu from the same registry. Had building the first one cached the countries it
  // looked at, this group would now hold more than one entry.
  const std::unique_ptr<KvMenu> again(KvCCountryManagerKvCountryMenu::countriesMenu(registry));
  EXPECT_EQ(groupsOf(entriesOf(*again))[1].size(), 1u);
}

TEST_F(CountriesMenu, CachedPreferredCountriesAppearOnlyInTheCachedGroup) {
  KvCCountryManager registry;
  // The results are not used: looking a country up is what puts it into the cache. The second code
  // is in lower case and has to be found as well.
  registry.countryForIsoCode(QStringLiteral("JP"));
  registry.countryForIsoCode(QStringLiteral("fr"));
  const std::unique_ptr<KvMenu> menu(KvCCountryManagerKvCountryMenu::countriesMenu(registry));
  const auto groups = groupsOf(entriesOf(*menu));
  ASSERT_EQ(groups.size(), 4u);
  ASSERT_EQ(groups[1].size(), 2u);
  EXPECT_TRUE(sortedByName(groups[1]));
  // With an empty cache there are 20 preferred countries, as checked below. The count drops by one
  // and not by two, so just one of the two cached countries is a preferred one.
  EXPECT_EQ(groups[2].size(), 19u);
  for (const Entry& entry : groups[2]) EXPECT_NE(entry.tag, groups[1][0].tag);
  // An empty cache leaves the cached group out.
  KvCCountryManager empty;
  // The temporary unique_ptr lives until the end of the full expression, long enough for entriesOf
  // to copy the entries.
  const auto emptyGroups = groupsOf(
      entriesOf(*std::unique_ptr<KvMenu>(KvCCountryManagerKvCountryMenu::countriesMenu(empty))));
  // No country, preferred countries and the rest; no empty group is left where the cached one
  // would be.
  ASSERT_EQ(emptyGroups.size(), 3u);
  EXPECT_EQ(emptyGroups[1].size(), 20u);
}

struct MenuCommandHandler : kvp::CommandResponder {
  bool enabled = true;
  QStringList performed;
  // Answers for copy: alone and whatever `enabled` says, so other: finds no target while a
  // disabled copy: still does.
  bool respondsToCommand(const QString& command) const override {
    return command == QLatin1String("copy:");
  }
  bool validateCommand(const QString&) const override { return enabled; }
  void performCommand(const QString& command, QObject*) override { performed << command; }
};

// Unlike a plain QMenu, which has to be passed to validateMenuBeforeShowing, a KvMenu validates
// its items with no further call by the test.
TEST(MenuCommands, ItemsAreValidatedWhenTheMenuOpensAndSendTheirCommand) {
  MenuCommandHandler application;
  kvp::CommandChain::setApplicationDelegate(&application);
  {
    // The inner block destroys the menu and its actions while the handler is still installed and
    // alive.
    KvMenu menu;
    QAction* copy = menu.addItemForCommand(QStringLiteral("Copy"), QStringLiteral("copy:"));
    QAction* unknown = menu.addItemForCommand(QStringLiteral("Other"), QStringLiteral("other:"));
    EXPECT_EQ(copy->text(), QStringLiteral("Copy"));
    EXPECT_EQ(kvp::CommandChain::commandOfAction(copy), QStringLiteral("copy:"));
    EXPECT_EQ(menu.actions().size(), 2);
    application.enabled = false;
    // Emitting the signal by hand runs the validation without putting a popup on the screen.
    emit menu.aboutToShow();
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_FALSE(unknown->isEnabled());  // nothing on the walk responds
    application.enabled = true;
    emit menu.aboutToShow();
    EXPECT_TRUE(copy->isEnabled());
    // QAction::trigger() does nothing on a disabled action, so the validation just before is
    // needed for the command to be sent.
    copy->trigger();
    EXPECT_EQ(application.performed, QStringList{QStringLiteral("copy:")});
    // Judged when chosen, not by what the menu showed last.
    application.enabled = false;
    // The action is still enabled from the last aboutToShow, so the trigger does go through; it is
    // the handler's answer at this moment that stops the command.
    copy->trigger();
    EXPECT_EQ(application.performed.size(), 1);
  }
  // The handler is local to the test, so the chain has to let go of it before it is destroyed.
  kvp::CommandChain::setApplicationDelegate(nullptr);
}

}  // namespace
