// The preferences table: what the launch defaults store on a fresh and on a used domain, how
// values of the wrong type read, and that the week functions and colours follow the same rule.
#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include "KvAccountsSectionGuiCtrl.h"
#include "KvCCurrencyManager.h"
#include "KvCDatabaseManager.h"
#include "KvEntryPaneGuiCtrl.h"
#include "KvHelper.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOrganizerGuiCtrl.h"
#include "KvOrganizerTreeSectionCtrl.h"
#include "KvStockOrganizerLayer.h"
#include "KvTransactionListCtrl.h"
#include "PreferencesTestSupport.h"

namespace kvpreftest {
namespace {

using TableTest = PreferencesTest;

// The fixture removes the table's keys before the body runs, so what is read after
// setStandardPrefValues() was stored by that call and not left over from another test.
TEST_F(TableTest, LaunchDefaultsOnAFreshDomain) {
  KvAppPreferences::setStandardPrefValues();
  const struct {
    QString key;
    qint64 value;
  } integers[] = {
      {KvOpenDatabaseGuiCtrl::startSectionKey(), 1},
      {KvAppPreferences::accountRefreshIntervalKey(), 7200},
      {KvOrganizerTreeSectionCtrl::kCellSizeKey, 1},
      {KvEntryInspectorGuiCtrl::controlSizeKey(), 0},
      {KvTransactionListCtrl::cellUpperTextKey(), 0},
      {KvTransactionListCtrl::cellShownImageKey(), 0},
      {KvTransactionListCtrl::cellImageSizeKey(), 0},
      {KvStockOrganizerLayer::kDisplayModeKey, 0},
  };
  // The reader gives an optional: an absent value is empty and unequal to 0, so the rows expecting
  // 0 prove that a zero was really stored, not that nothing was found.
  for (const auto& row : integers)
    EXPECT_EQ(KvAppPreferences::storedInteger(row.key), row.value) << row.key.toStdString();
  for (const QString& key :
       {KvAccountsSectionGuiCtrl::organizerShowsDateKey(), KvOrganizerGuiCtrl::kShowsStocksKey,
        KvOrganizerGuiCtrl::kShowsBudgetsKey})
    EXPECT_EQ(KvAppPreferences::storedBoolean(key), true) << key.toStdString();
  // No launch default: absent until a pane or a reader stores one.
  for (const QString& key : {KvHelper::firstWeekdayKey(), KvCDatabaseManager::kOpenLastDatabaseKey,
                             KvCDatabaseManager::kCloseManagerAfterOpenKey,
                             KvCCurrencyManager::kPositionKey, KvCCurrencyManager::kIllustrationKey,
                             KvTransactionListCtrl::showColorFlagsAsBackgroundColorKey()})
    EXPECT_FALSE(defaults().hasStoredValueForKey(key)) << key.toStdString();
  // The colours hold the theme's archives (16 bytes: four 32-bit floats).
  const std::pair<const char*, const char*> colours[] = {
      {KvColor::kPositiveColorValueKey, "kavaroPositiveColor"},
      {KvColor::kWarningColorValueKey, "kavaroWarningColor"}};
  // Each key is compared with the archive of its theme colour, so a launch default cannot drift
  // from the theme without failing here.
  for (const auto& [key, theme] : colours) {
    const std::optional<QByteArray> data = KvAppPreferences::storedColorData(key);
    // Stops the test on an absent archive, because the next lines dereference the optional.
    ASSERT_TRUE(data) << key;
    EXPECT_EQ(data->size(), 16);
    EXPECT_EQ(*data, KvColor::colorWithName(QString::fromLatin1(theme)).data());
  }
}

// All values are stored before setStandardPrefValues() runs, so the call meets a used domain.
// Values of a readable type must survive it, the others must give way to the launch default.
TEST_F(TableTest, LaunchDefaultsKeepStoredValuesAndReplaceMistypedOnes) {
  // Zero differs from the launch default of 1, so reading 0 back shows that a stored zero counts
  // as a value and is not taken for an absent one.
  defaults().setObjectForKey(0, KvOpenDatabaseGuiCtrl::startSectionKey());
  // Text made of digits still reads as an integer: "3600" stays 3600 and is not replaced by the
  // default of 7200.
  defaults().setObjectForKey(QStringLiteral("3600"),
                             KvAppPreferences::accountRefreshIntervalKey());  // after a restart
  // This text holds no number, so the launch default 1 takes its place.
  defaults().setObjectForKey(QStringLiteral("overview"), KvOrganizerTreeSectionCtrl::kCellSizeKey);
  defaults().setObjectForKey(QDateTime::currentDateTimeUtc(), KvOrganizerGuiCtrl::kShowsStocksKey);
  // Five bytes are no colour archive, which has 16, so the theme's split colour replaces them.
  defaults().setObjectForKey(QByteArray("short"), KvColor::kSplitColorValueKey);
  // An archive of the right size that differs from the theme's colour; it must come back byte for
  // byte.
  const QByteArray mine = KvColor::colorWithRedGreenBlueAlpha(0.1, 0.2, 0.3, 1).data();
  defaults().setObjectForKey(mine, KvColor::kPositiveColorValueKey);
  KvAppPreferences::setStandardPrefValues();
  EXPECT_EQ(KvAppPreferences::storedInteger(KvOpenDatabaseGuiCtrl::startSectionKey()), 0);
  EXPECT_EQ(KvAppPreferences::storedInteger(KvAppPreferences::accountRefreshIntervalKey()), 3600);
  EXPECT_EQ(KvAppPreferences::storedInteger(KvOrganizerTreeSectionCtrl::kCellSizeKey), 1);
  EXPECT_EQ(KvAppPreferences::storedBoolean(KvOrganizerGuiCtrl::kShowsStocksKey), true);
  EXPECT_EQ(KvAppPreferences::storedColorData(KvColor::kSplitColorValueKey),
            KvColor::colorWithName(QStringLiteral("kavaroSplitColor")).data());
  EXPECT_EQ(KvAppPreferences::storedColorData(KvColor::kPositiveColorValueKey), mine);
}

TEST_F(TableTest, WronglyTypedValuesReadAsAbsent) {
  const struct {
    QString key;
    QVariant stored;
    bool readsAsValue;
  } rows[] = {
      {KvHelper::firstWeekdayKey(), QStringLiteral("Saturday"), false},
      {KvHelper::firstWeekdayKey(), QStringLiteral("0"), true},
      {KvHelper::firstWeekdayKey(), QByteArray("\x02"), false},
      {KvTransactionListCtrl::reconcilingAvailabilityKey(), QDateTime::currentDateTimeUtc(), false},
      {KvTransactionListCtrl::reconcilingAvailabilityKey(), QStringLiteral("true"), true},
      {KvTransactionListCtrl::reconcilingAvailabilityKey(), QStringLiteral("yes please"), false},
      {QString::fromLatin1(KvColor::kNeutralColorValueKey), QByteArray(15, 'x'), false},
      {QString::fromLatin1(KvColor::kNeutralColorValueKey), QStringLiteral("red"), false},
  };
  // Rows that share a key follow one another, and each store overwrites the value of the row
  // before, so no clearing is needed between them.
  for (const auto& row : rows) {
    defaults().setObjectForKey(row.stored, row.key);
    // The entry's declared type picks the reader below. A key outside the table would give a null
    // entry, hence the assertion before entry->type is read.
    const KvAppPreferences::Entry* entry = KvAppPreferences::entryForKey(row.key);
    ASSERT_NE(entry, nullptr);
    // Only the presence of a value is recorded, not the value itself: the text "0" under the
    // weekday key counts as held although it reads as zero.
    bool holds = false;
    switch (entry->type) {
      case KvAppPreferences::Type::Integer:
        holds = KvAppPreferences::storedInteger(row.key).has_value();
        break;
      case KvAppPreferences::Type::Boolean:
        holds = KvAppPreferences::storedBoolean(row.key).has_value();
        break;
      case KvAppPreferences::Type::Data:
        holds = KvAppPreferences::storedColorData(row.key).has_value();
        break;
    }
    EXPECT_EQ(holds, row.readsAsValue)
        << row.key.toStdString() << " = " << row.stored.toString().toStdString();
  }
  // The readers agree: a colour archive of 15 bytes draws the theme's colour.
  defaults().setObjectForKey(QByteArray(15, 'x'), KvColor::kNeutralColorValueKey);
  // The archive just stored reaches the colour getters through this reload, so it has to stand
  // between the store and the comparison.
  KvColor::reloadKavaroColors();
  EXPECT_EQ(KvColor::kavaroNeutralColor().data(),
            KvColor::colorWithName(QStringLiteral("kavaroNeutralColor")).data());
}

// The week functions read text under "first_weekday" as no value: Monday, stored as 2.
TEST_F(TableTest, WeekFunctionsReadAWeekdayTextAsMonday) {
  // A fixed Wednesday at noon in UTC. A week starting on Saturday (stored 0) goes back four days
  // to the 12th, on Sunday (1) three days to the 13th, and on Monday (2) two days to the 14th.
  const QDateTime wednesday(QDate(2026, 12, 16), QTime(12, 0), QTimeZone::utc());
  const struct {
    QVariant stored;
    QDate first;
    qint64 storedAfter;
  } rows[] = {
      {QStringLiteral("Saturday"), QDate(2026, 12, 14), 2},
      {QVariant(0), QDate(2026, 12, 12), 0},
      {QStringLiteral("1"), QDate(2026, 12, 13), 1},
      {QDateTime::currentDateTimeUtc(), QDate(2026, 12, 14), 2},
  };
  for (const auto& row : rows) {
    defaults().setObjectForKey(row.stored, KvHelper::firstWeekdayKey());
    // This call has to precede the check of the stored value: for a text or a date that cannot be
    // read as a weekday, it writes the fallback 2 back under the key. Before it, such a value
    // would read as absent.
    EXPECT_EQ(KvHelper::helper()->getFirstDayOfWeekForDate(wednesday).date(), row.first)
        << row.stored.toString().toStdString();
    EXPECT_EQ(KvAppPreferences::storedInteger(KvHelper::firstWeekdayKey()), row.storedAfter);
  }
}

// Every key of the table with a notification announces itself once, with its key and no sender;
// the names differ where the readers tell them apart.
TEST_F(TableTest, StoreAndAnnouncePostsTheKeysNotificationOnce) {
  for (const KvAppPreferences::Entry& entry : KvAppPreferences::table()) {
    // A new recorder for each entry starts with empty lists, so the counts below belong to this
    // key alone.
    RecordingObserver observer;
    // The value must suit the entry's type: a colour key takes an archive, while 1 serves both
    // integers and booleans.
    const QVariant value = entry.type == KvAppPreferences::Type::Data
                               ? QVariant(KvColor::blackColor().data())
                               : QVariant(1);
    KvAppPreferences::storeAndAnnounce(entry.key, value);
    // A key without a notification must stay silent. The loop moves on here because there is no
    // first post to inspect.
    if (entry.notification.isEmpty()) {
      EXPECT_TRUE(observer.posts.isEmpty()) << entry.key.toStdString();
      continue;
    }
    ASSERT_EQ(observer.posts.size(), 1) << entry.key.toStdString();
    EXPECT_EQ(observer.posts.first(), qMakePair(entry.notification, entry.key));
    EXPECT_EQ(observer.senders.first(), nullptr);
  }
  EXPECT_NE(KvAppPreferences::accountRefreshIntervalChangedNotification(),
            KvHelper::firstWeekdayChangedNotification());
}

TEST_F(TableTest, CurrencyPositionFallbackFollowsTheRegistrysRule) {
  // Copies the current default locale, which is shared by the whole process, so that the last line
  // can put it back for later tests.
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
  // The same key gives 0 under the British locale and 1 under the American one, so the fallback
  // has to follow the locale at the time of the call and must not be kept from an earlier one.
  EXPECT_EQ(KvAppPreferences::paneFallbackForKey(KvCCurrencyManager::kPositionKey), 0);
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(KvAppPreferences::paneFallbackForKey(KvCCurrencyManager::kPositionKey), 1);
  QLocale::setDefault(saved);
}

}  // namespace
}  // namespace kvpreftest
