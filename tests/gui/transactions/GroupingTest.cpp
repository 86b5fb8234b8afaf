// The grouping of each sort mode: which groups, in which order, with which entries.
#include "KvCDAccount.h"
#include "KvCDCategory.h"
#include "KvCDContact.h"
#include "KvCDEntry.h"
#include "NotificationCenter.h"
#include "SVGData.h"
#include "TransactionListTestSupport.h"

using ledgertest::day;
using txlisttest::ListFixture;

namespace {

// Categories and contacts are inserted straight into the context, without a manager, so a test
// decides each of their fields itself.
class Grouping : public ListFixture {
 protected:
  KvCDCategory* category(const QString& name) {
    auto* c = context()->insertNewObject<KvCDCategory>(QStringLiteral("Category"));
    c->setName(name);
    return c;
  }
  KvCDContact* contact(const QString& company) {
    auto* c = context()->insertNewObject<KvCDContact>(QStringLiteral("Contact"));
    c->setIs_person(false);
    // A null company leaves the contact without a name, which gives the nameless group its key.
    if (!company.isNull()) c->setCompany_name(company);
    return c;
  }
  // "title: entries by title" for every group header.
  QStringList groups(KvTransactionListCtrl& list) {
    QStringList lines;
    for (const auto& header : list.headerObjects()) {
      // std::get throws when a header holds another type, so this helper serves only lists whose
      // headers are all standard header objects.
      const auto& group = std::get<std::shared_ptr<KvStdHeaderObject>>(header);
      QStringList titles;
      for (const KvCDEntry* e : group->entries()) titles << e->title();
      QString line = group->title();
      // The additional information is the account's title where a mode groups per account, as in
      // "Red/Giro: red". A null one adds no slash.
      if (!group->additionalInformation().isNull()) line += "/" + group->additionalInformation();
      lines << line + ": " + titles.join(',');
    }
    return lines;
  }
};

}  // namespace

// Descending runs from New over the colours to None, with the accounts of one colour side by side.
// Ascending turns the groups and the accounts inside a colour, but not the entries inside a group:
// "n13,n10" reads the same both times.
TEST_F(Grouping, FlagsGroupNewColoursAndNoneAndAscendingReversesEverything) {
  // 13 and 10 both land in New, and -2 joins 0 in None. The rows are out of order, so the groups
  // cannot come out right by insertion order.
  const struct {
    qint64 flag;
    const char* title;
    KvCDAccount* account;
  } rows[] = {{13, "n13", nullptr},  {10, "n10", nullptr},      {3, "blue", nullptr},
              {0, "none", nullptr},  {-2, "negative", nullptr}, {1, "red", nullptr},
              {9, "silver", nullptr}};
  int d = 1;
  for (const auto& row : rows)
    add(giro, 2026, 3, d++, "1", QString::fromLatin1(row.title))->setFlag(row.flag);
  add(savings, 2026, 3, 1, "1", QStringLiteral("s-red"))->setFlag(1);
  KvTransactionListCtrl& list = makeModel({giro, savings});
  list.setSortMode(1);
  EXPECT_EQ(groups(list),
            (QStringList{"New/Giro: n13,n10", "Red/Giro: red", "Red/Savings: s-red",
                         "Blue/Giro: blue", "Silver/Giro: silver", "None/Giro: none,negative"}));
  // The symbols: a star for New, a tinted flag for the colours, none for None; every group its
  // own icon, the per-account headers of one group the same.
  const auto header = [&list](int i) {
    // Indexes follow the descending list: 0 New, 1 Red/Giro, 2 Red/Savings, 3 Blue, 4 Silver, 5
    // None.
    return std::get<std::shared_ptr<KvStdHeaderObject>>(*list.headerObjectWithIndex(i));
  };
  const auto svg = [&](int i) {
    return std::get<std::shared_ptr<SVGData>>(header(i)->imageObject());
  };
  // Compares pointers: the two red headers share one symbol object, while New has another.
  EXPECT_EQ(svg(1), svg(2));
  EXPECT_NE(svg(0), svg(1));
  EXPECT_EQ(svg(1)->mainColor(), QColor(255, 0, 0));
  EXPECT_EQ(svg(3)->mainColor(), QColor(0, 0, 255));
  // The red flag must be an object other than the one `svgNamed` answers for the plain flag, so
  // the tint sits on an object of its own.
  EXPECT_NE(svg(1).get(), SVGData::svgNamed(QStringLiteral("svg/flag_single.svg")).get());
  EXPECT_FALSE(header(5)->hasImageObject());
  EXPECT_EQ(header(1)->colorForAdditionalInformation(), giro->colorObject());
  list.setSortAscending(true);
  EXPECT_EQ(groups(list),
            (QStringList{"None/Giro: none,negative", "Silver/Giro: silver", "Blue/Giro: blue",
                         "Red/Savings: s-red", "Red/Giro: red", "New/Giro: n13,n10"}));
}

TEST_F(Grouping, TitlesGroupByFirstCharacterIgnoringCaseAndDiacritics) {
  // Set before the model is built, because the expected groups file Ä under A.
  QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
  // The emoji takes two UTF-16 units, so a first character cut after one unit would give a broken
  // group name. The empty title and the leading space have groups with names of their own.
  const char* titles[] = {"apple", "Ärzte",  "zebra", " space", "", "\xF0\x9F\x98\x80 smile",
                          "Äpfel", "Bäcker", "baker"};
  int d = 1;
  for (const char* title : titles) add(giro, 2026, 3, d++, "1", QString::fromUtf8(title));
  KvTransactionListCtrl& list = makeModel({giro});
  list.setSortMode(5);
  const QStringList names = groups(list);
  // Accents and case are ignored inside a group too: Äpfel, apple, Ärzte compare like apfel,
  // apple, arzte. With ascending off the letters run from A to Z, and switching it on puts Z
  // first.
  EXPECT_EQ(names,
            (QStringList{"No title: ", "Space:  space", "\xF0\x9F\x98\x80: \xF0\x9F\x98\x80 smile",
                         "A: Äpfel,apple,Ärzte", "B: Bäcker,baker", "Z: zebra"}));
  list.setSortAscending(true);
  EXPECT_EQ(groups(list).first(), QStringLiteral("Z: zebra"));
}

// Asks the naming function directly, without a list. Null and empty texts share a name, and only
// the first character counts, so two leading spaces still give "Space". ä and ü fall to their base
// letters, while é keeps its accent.
TEST_F(Grouping, GroupNamesOfTexts) {
  const struct {
    QString text;
    QString name;
  } rows[] = {{QString(), "No title"},
              {"", "No title"},
              {" ", "Space"},
              {"  two", "Space"},
              {"ärger", "A"},
              {"Über", "U"},
              {"éclair", "É"},
              {"x", "X"},
              {QString::fromUtf8("\xF0\x9F\x8E\x89 party"), QString::fromUtf8("\xF0\x9F\x8E\x89")},
              {"1st", "1"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text.toStdString());
    EXPECT_EQ(KvTransactionListCtrl::sortHeaderNameForString(row.text), row.name);
  }
}

// State 5 is none of the known ones and joins 0 under Unreconciled. Ascending turns the entries
// inside a group as well, "five,open" becoming "open,five", unlike in the flag mode.
TEST_F(Grouping, ReconcileStatesWithUnknownStatesUnresolved) {
  const struct {
    qint64 state;
    const char* title;
  } rows[] = {{2, "done"}, {5, "five"}, {1, "waiting"}, {0, "open"}};
  int d = 1;
  for (const auto& row : rows)
    add(giro, 2026, 3, d++, "1", QString::fromLatin1(row.title))->setReconcile_state(row.state);
  KvTransactionListCtrl& list = makeModel({giro});
  list.setSortMode(6);
  EXPECT_EQ(groups(list),
            (QStringList{"Unreconciled: five,open", "Pending: waiting", "Reconciled: done"}));
  list.setSortAscending(true);
  EXPECT_EQ(groups(list),
            (QStringList{"Reconciled: done", "Pending: waiting", "Unreconciled: open,five"}));
}

// É sorts as E and the lower-case food stands before Zoo, so neither accent nor case moves a name
// to the end. Ascending turns the groups, the uncategorised one included, but each group stays
// newest first.
TEST_F(Grouping, CategoriesFromAToZWithTheUncategorisedLastAndNewestFirstInside) {
  KvCDCategory* zoo = category(QStringLiteral("Zoo"));
  KvCDCategory* education = category(QStringLiteral("Éducation"));
  KvCDCategory* food = category(QStringLiteral("food"));
  add(giro, 2026, 3, 1, "1", QStringLiteral("z-old"))->setCategory(zoo);
  add(giro, 2026, 3, 9, "1", QStringLiteral("z-new"))->setCategory(zoo);
  add(giro, 2026, 3, 2, "1", QStringLiteral("e"))->setCategory(education);
  add(giro, 2026, 3, 3, "1", QStringLiteral("f"))->setCategory(food);
  add(giro, 2026, 3, 4, "1", QStringLiteral("none-old"));
  add(giro, 2026, 3, 5, "1", QStringLiteral("none-new"));
  KvTransactionListCtrl& list = makeModel({giro});
  list.setSortMode(2);
  EXPECT_EQ(groups(list), (QStringList{"Éducation: e", "food: f", "Zoo: z-new,z-old",
                                       "No category: none-new,none-old"}));
  list.setSortAscending(true);
  EXPECT_EQ(groups(list), (QStringList{"No category: none-new,none-old", "Zoo: z-new,z-old",
                                       "food: f", "Éducation: e"}));
  // The symbol is drawn once and cached on the category at 16 × 16, scale 1.
  EXPECT_FALSE(zoo->cachedImageForWidthHeightScaleFactor(16, 16, 1.0).isNull());
}

TEST_F(Grouping, ContactsAccountsAndTextsInOneOrderWithNamelessKeysLast) {
  KvCDContact* zoe = contact(QStringLiteral("Zoë Büro"));
  KvCDContact* nameless = contact(QString());
  KvCDEntry* toSavings = add(giro, 2026, 3, 1, "-3", QStringLiteral("transfer"));
  // Links the entries of -3 and 3 as one transfer. The Giro side then has the other account as its
  // counterpart and is grouped under "Savings".
  ASSERT_TRUE(tm->transferEntryToExistingEntryB(
      toSavings, add(savings, 2026, 3, 1, "3", QStringLiteral("back"))));
  // "Shop" and "shop" stay two groups, though they sort as equals: ascending turns their
  // neighbours and leaves these two in the same order.
  add(giro, 2026, 3, 2, "1", QStringLiteral("shop1"))->setTransfer_text(QStringLiteral("Shop"));
  add(giro, 2026, 3, 3, "1", QStringLiteral("shop2"))->setTransfer_text(QStringLiteral("shop"));
  add(giro, 2026, 3, 4, "1", QStringLiteral("zoe"))->setTransfer_contact(zoe);
  add(giro, 2026, 3, 5, "1", QStringLiteral("anon"))->setTransfer_contact(nameless);
  add(giro, 2026, 3, 6, "1", QStringLiteral("nothing"));
  KvTransactionListCtrl& list = makeModel({giro});
  list.setSortMode(4);
  EXPECT_EQ(groups(list), (QStringList{"Savings: transfer", "Shop: shop1", "shop: shop2",
                                       "Zoë Büro: zoe", ": anon", "Without contact: nothing"}));
  // The contact without a name stays last in both directions, while the entries without any
  // contact move from the end to the front.
  list.setSortAscending(true);
  EXPECT_EQ(groups(list), (QStringList{"Without contact: nothing", "Zoë Büro: zoe", "Shop: shop1",
                                       "shop: shop2", "Savings: transfer", ": anon"}));
}

// The two amounts of 5 show how a tie is settled: descending puts the later one first, and
// ascending is the exact mirror, "g-7,g5,g5later".
TEST_F(Grouping, AmountsAndCheckNumbersInOneGroupPerAccount) {
  giro->setColorObject(KvColor(1, 0, 0, 1));
  add(giro, 2026, 3, 1, "5", QStringLiteral("g5"))->setCheck_number(QStringLiteral("100"));
  add(giro, 2026, 3, 2, "-7", QStringLiteral("g-7"))->setCheck_number(QStringLiteral("99"));
  add(giro, 2026, 3, 3, "5", QStringLiteral("g5later"))->setCheck_number(QStringLiteral("100"));
  add(savings, 2026, 3, 1, "12", QStringLiteral("s12"));
  KvTransactionListCtrl& list = makeModel({giro, savings});
  list.setSortMode(3);
  EXPECT_EQ(groups(list), (QStringList{"Amount/Giro: g5later,g5,g-7", "Amount/Savings: s12"}));
  const auto first = std::get<std::shared_ptr<KvStdHeaderObject>>(*list.headerObjectWithIndex(0));
  EXPECT_EQ(first->colorForAdditionalInformation(), KvColor(1, 0, 0, 1));
  list.setSortAscending(true);
  EXPECT_EQ(groups(list).first(), QStringLiteral("Amount/Giro: g-7,g5,g5later"));
  // 99 stands before the two 100s although the order is descending, as it does when numbers are
  // compared as text: "9" is above "1". The Savings entry has no check number and still gets its
  // group.
  list.setSortModeAscending(7, false);
  EXPECT_EQ(groups(list),
            (QStringList{"Check number/Giro: g-7,g5later,g5", "Check number/Savings: s12"}));
}

TEST_F(Grouping, DateModeWithASearchGroupsPerAccountAndDayInTheDaysOrder) {
  KvCDEntry* first = add(giro, 2026, 3, 5, "1", QStringLiteral("rent a"));
  add(giro, 2026, 3, 5, "1", QStringLiteral("other"));
  KvCDEntry* second = add(giro, 2026, 3, 5, "1", QStringLiteral("rent b"));
  add(savings, 2026, 3, 5, "1", QStringLiteral("rent s"));
  add(giro, 2026, 3, 7, "1", QStringLiteral("rent later"));
  // Savings is passed first, yet the expected groups of 5 March start with Giro: the account
  // titles decide, not the order of the arguments.
  KvTransactionListCtrl& list = makeModel({savings, giro});
  list.setSearchString(QStringLiteral("rent"));
  const QList<KvCDEntry*> order = first->day_balance()->entries();
  // The two entries share a day and a time, so their order is taken from the day balance instead
  // of being assumed; the groups must follow it.
  const bool firstBefore = order.indexOf(first) < order.indexOf(second);
  EXPECT_EQ(groups(list),
            (QStringList{": rent later", firstBefore ? ": rent a,rent b" : ": rent b,rent a",
                         ": rent s"}));
  const auto header = [&list](int i) {
    // The cast is unchecked and holds only because in this mode a header stands for the day
    // balance of one account and day.
    return static_cast<KvCDDayBalance*>(
        std::get<std::shared_ptr<KvStdHeaderObject>>(*list.headerObjectWithIndex(i))
            ->representetObject());
  };
  EXPECT_EQ(header(1)->account(), giro);
  EXPECT_EQ(header(2)->account(), savings);
  // Ascending: the days turn, the accounts of one day keep their title order.
  list.setSortAscending(true);
  EXPECT_EQ(groups(list), (QStringList{firstBefore ? ": rent a,rent b" : ": rent b,rent a",
                                       ": rent s", ": rent later"}));
  EXPECT_EQ(header(0)->account(), giro);
  EXPECT_EQ(header(1)->account(), savings);
}

// With a search, entries of one day at other times (midnight, its last millisecond) share the
// day's group and the next midnight starts a new one, also for days before 1970.
TEST_F(Grouping, DateModeWithASearchGroupsEveryTimeOfADayTogetherAlsoBefore1970) {
  // Goes to the manager directly because the times of day matter here.
  const auto at = [this](QDate date, QTime time, const char* title) {
    KvCDEntry* entry = tm->addNewTransactionWithDateAmountToAccount(QDateTime(date, time, Qt::UTC),
                                                                    ledgertest::dec("1"), giro);
    entry->setTitle(QString::fromLatin1(title));
  };
  at(QDate(2026, 3, 5), QTime(0, 0), "x early");
  at(QDate(2026, 3, 5), QTime(23, 59, 59, 999), "x late");
  at(QDate(2026, 3, 6), QTime(0, 0), "x next");
  // The last millisecond of 1969 is -1 ms from the epoch. Dividing by the length of a day and
  // cutting towards zero would give day 0 and put it with 1 January 1970; rounding down gives day
  // -1, where it belongs.
  at(QDate(1969, 12, 31), QTime(0, 30), "x old early");
  at(QDate(1969, 12, 31), QTime(23, 59, 59, 999), "x old late");
  at(QDate(1970, 1, 1), QTime(0, 0), "x epoch");
  KvTransactionListCtrl& list = makeModel({giro});
  list.setSearchString(QStringLiteral("x "));
  QStringList lines;
  for (const QString& line : groups(list)) {
    // Takes the titles after the header's colon and sorts them, so only the membership of a group
    // is compared, not the order inside a day. The groups themselves keep the list's order, newest
    // day first.
    QStringList titles = line.section(QStringLiteral(": "), 1).split(QLatin1Char(','));
    titles.sort();
    lines << titles.join(QLatin1Char(','));
  }
  EXPECT_EQ(lines, (QStringList{"x next", "x early,x late", "x epoch", "x old early,x old late"}));
}

TEST_F(Grouping, AThemeChangeRebuildsTheTintedSymbolsAtOnce) {
  add(giro, 2026, 3, 1, "1", QStringLiteral("done"))->setReconcile_state(2);
  KvTransactionListCtrl& list = makeModel({giro});
  list.setSortMode(6);
  // Holding the old header keeps it alive, so the new one cannot be given the same address and the
  // later comparison of pointers means something.
  const auto before = std::get<std::shared_ptr<KvStdHeaderObject>>(*list.headerObjectWithIndex(0));
  const int rebuilds = list.rebuildCount();
  const int visualizations = listGui.visualizations;
  // No event loop runs between this post and the checks, so the rebuild and the one call to the
  // view must have happened before `post` returns.
  kvp::NotificationCenter::defaultCenter().post(KvColor::themeChangedNotification());
  EXPECT_EQ(list.rebuildCount(), rebuilds + 1);
  EXPECT_EQ(listGui.visualizations, visualizations + 1);
  const auto after = std::get<std::shared_ptr<KvStdHeaderObject>>(*list.headerObjectWithIndex(0));
  EXPECT_NE(after, before);
  // State 2 is shown in the positive colour, read again here after the change; the rebuilt symbol
  // has to carry it.
  EXPECT_EQ(std::get<std::shared_ptr<SVGData>>(after->imageObject())->mainColor(),
            KvColor::kavaroPositiveColor().cgColor());
}
