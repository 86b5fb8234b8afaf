/*
 * Drives the import settings panel in its three ways of keeping values: in its own dictionary,
 * with an account's online connection, and with a provider as its standard settings. The tests put
 * a value into a control, call the panel's matching change method, then compare the dictionary,
 * the control as shown again and, where one is recorded, the call to the online manager. The first
 * fixture runs the panel alone under a fixed clock, the second one puts it on database objects.
 * The recording manager notes each change and passes it on, so the call and the stored result can
 * be checked together; its list has to be cleared between steps that count calls.
 */
#include "../../core/contacts/ContactsTestSupport.h"
#include "EditorsTestSupport.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCOnlineManagerInterface.h"
#include "KvCDateFormatter.h"
#include "KvCheckbox.h"
#include "KvDateTextView.h"
#include "KvHelper.h"
#include "KvImportSettingsView.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvTextField.h"
#include "Localization.h"

namespace {

// Takes year, month, day, while the helper wants day, month, year. The order is turned round here
// once, so the tests can write dates from the largest unit down.
QDateTime importDay(int y, int m, int d) {
  return KvHelper::helper()->getDateForDayMonthYear(d, m, y);
}

// The panel stands alone here, without an account or a provider, so its values live in
// import_settings_dict() and no manager is involved.
class ImportSettingsFixture : public testing::Test {
 protected:
  void SetUp() override {
    // Holds the current time at nine hours after importDay(2024, 6, 15). Checks against "now" can
    // then compare exactly, and 2030 is certain to lie in the future.
    KvHelper::setCurrentDateProviderForTesting(
        [] { return importDay(2024, 6, 15).addSecs(9 * 3600); });
    view = std::make_unique<KvImportSettingsView>(QRectF(0, 0, 360, 600));
    // No dictionary at all is what makes the panel offer its defaults. A dictionary that merely
    // lacks entries shows those switches off instead.
    view->setImport_settings_dict(std::nullopt);
  }
  // The date provider is shared beyond this fixture, so it is taken back here. Otherwise later
  // tests would go on seeing the fixed day.
  void TearDown() override { KvHelper::setCurrentDateProviderForTesting(nullptr); }
  // Enters a number in two steps: the text goes into the field, then the change method makes the
  // panel read, correct and store it.
  void enterMaxDays(const QString& text) {
    view->maxDaysField()->setText(text);
    view->changeMaxDaysToLoad();
  }
  std::unique_ptr<KvImportSettingsView> view;
};

}  // namespace

TEST_F(ImportSettingsFixture, AWizardWithoutSettingsOffersTheDefaults) {
  // The expected state of each switch when nothing was ever stored. A default of off must also be
  // written out, so the loop looks for the key as well as the state.
  const struct {
    KvImportSettingsView::Switch which;
    bool on;
  } expected[] = {{KvImportSettingsView::FormatWords, false},
                  {KvImportSettingsView::AutoAssignCategories, true},
                  {KvImportSettingsView::KillSpaces, true},
                  {KvImportSettingsView::AutoAssignContacts, true},
                  {KvImportSettingsView::AutoCreateContacts, true},
                  {KvImportSettingsView::MarkWithFlag, false},
                  {KvImportSettingsView::PushToUserNotificationCenter, false}};
  for (const auto& e : expected) {
    EXPECT_EQ(view->checkbox(e.which)->isON(), e.on) << e.which;
    // The key of FormatWords is left out of the check on the dictionary; for this switch only the
    // shown state is required.
    if (e.which != KvImportSettingsView::FormatWords) {
      EXPECT_TRUE(
          view->import_settings_dict().contains(KvImportSettingsView::keyForSwitch(e.which)));
    }
  }
  EXPECT_EQ(view->maxDaysField()->text(), QString());
  EXPECT_EQ(view->maxDaysDescription()->text(), kvp::tr("_ACC_SETTINGS_IMPORT_MAX_DAYS_NONE_DESC"));
  EXPECT_FALSE(view->minDateView()->date().isValid());
  // The default interval of 7200 has to agree in two places, the selected menu item and the
  // panel's own value.
  EXPECT_EQ(view->intervalPopUp()->selectedItem()->tag(), 7200);
  EXPECT_EQ(view->reloadInterval(), 7200);
  // A switch change goes into the dictionary.
  view->checkbox(KvImportSettingsView::MarkWithFlag)->setIsON(true);
  // Setting the checkbox only moves the control. This call carries its state into the dictionary.
  view->changeSwitch(KvImportSettingsView::MarkWithFlag);
  EXPECT_TRUE(view->import_settings_dict().value(QStringLiteral("mark_with_flag")).toBool());
  EXPECT_TRUE(view->checkbox(KvImportSettingsView::MarkWithFlag)->isON());
}

TEST_F(ImportSettingsFixture, MaximumDaysBelowOneRemoveTheLimitAndHugeNumbersClamp) {
  // An empty optional stands for "no limit", which means that the dictionary holds no entry, not a
  // zero. The first case stores 30, so the following -5 has a limit to remove.
  const struct {
    const char* typed;
    std::optional<qint64> stored;
  } cases[] = {{"30", 30},
               {"-5", std::nullopt},
               {"0", std::nullopt},
               {"abc", std::nullopt},
               {"4294967296", KvImportSettingsView::kMaxDaysLimit},
               {"99999999999999999999999", KvImportSettingsView::kMaxDaysLimit},
               {"2147483647", 2147483647}};
  // 4294967296 is 2 to the power of 32 and would turn into 0, no limit, if it were cut to 32 bits.
  // The longest number does not even fit into 64 bits. Both must end at kMaxDaysLimit, while
  // 2147483647 is kept as typed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    enterMaxDays(QString::fromLatin1(c.typed));
    const QVariant stored =
        view->import_settings_dict().value(QStringLiteral("max_days_to_import"));
    if (c.stored) {
      EXPECT_EQ(stored.toLongLong(), *c.stored);
      // The field is written back from what was stored, so after a clamp the user sees the limit
      // and not the number typed. Without a limit the field is emptied.
      EXPECT_EQ(view->maxDaysField()->text(), QString::number(*c.stored));
    } else {
      EXPECT_FALSE(stored.isValid());
      EXPECT_EQ(view->maxDaysField()->text(), QString());
    }
  }
}

TEST_F(ImportSettingsFixture, TheEarliestDateNeverLiesInTheFuture) {
  // The clock is fixed by the fixture, so this value equals the one the panel takes when it
  // replaces a future date.
  const QDateTime now = KvHelper::actual_Kv_date();
  // The panel is called as the date view would call it. The text matters only by being empty or
  // not: with a valid date "x" will do, while with an invalid date it separates an unreadable
  // entry from a cleared one.
  view->dateViewDidChangeDateWithStringValue(*view->minDateView(), importDay(2030, 1, 1),
                                             QStringLiteral("x"));
  EXPECT_EQ(view->import_settings_dict().value(QStringLiteral("min_import_date")).toDateTime(),
            now);
  view->dateViewDidChangeDateWithStringValue(*view->minDateView(), importDay(2023, 3, 4),
                                             QStringLiteral("x"));
  EXPECT_EQ(view->import_settings_dict().value(QStringLiteral("min_import_date")).toDateTime(),
            importDay(2023, 3, 4));
  EXPECT_EQ(view->minDateView()->date(), importDay(2023, 3, 4));
  // The description is the localised format filled with the date's text.
  const QString format = kvp::tr("_ACC_SETTINGS_IMPORTDATE_DESC");
  const QString dateText =
      KvCDateFormatter::standardDateFormatter()->stringFromDate(importDay(2023, 3, 4));
  // Whether the format has a place for the date depends on the translation in use, so both forms
  // are accepted. With "%@" the date's text must stand in its place, without it the format is
  // shown unchanged.
  if (format.contains(QLatin1String("%@")))
    EXPECT_EQ(view->minDateDescription()->text(),
              QString(format).replace(QLatin1String("%@"), dateText));
  else
    EXPECT_EQ(view->minDateDescription()->text(), format);
  // An unreadable entry stores nothing and shows the stored date again.
  view->dateViewDidChangeDateWithStringValue(*view->minDateView(), QDateTime(),
                                             QStringLiteral("soon"));
  EXPECT_EQ(view->import_settings_dict().value(QStringLiteral("min_import_date")).toDateTime(),
            importDay(2023, 3, 4));
  EXPECT_EQ(view->minDateView()->date(), importDay(2023, 3, 4));
  // Clearing removes it.
  view->dateViewDidChangeDateWithStringValue(*view->minDateView(), QDateTime(), QString());
  // Clearing takes the key itself away and does not leave an invalid date behind. The description
  // then changes to the text for no date.
  EXPECT_FALSE(view->import_settings_dict().contains(QStringLiteral("min_import_date")));
  EXPECT_EQ(view->minDateDescription()->text(), kvp::tr("_ACC_SETTINGS_NONE_IMPORTDATE_DESC"));
}

TEST_F(ImportSettingsFixture, IntervalsComeOnlyFromMenuItems) {
  // A null item is ignored and the default of 7200 stays.
  view->changeLoadInterval(nullptr);
  EXPECT_EQ(view->reloadInterval(), 7200);
  view->changeLoadInterval(view->intervalPopUp()->menu()->itemWithTag(900));
  EXPECT_EQ(view->reloadInterval(), 900);
  // Without an account or provider the choice goes both into the panel's own interval and into its
  // dictionary.
  EXPECT_EQ(
      view->import_settings_dict().value(QStringLiteral("auto_load_time_interval")).toLongLong(),
      900);
  EXPECT_EQ(view->intervalPopUp()->selectedItem()->tag(), 900);
  // A given dictionary is shown as it is.
  view->setImport_settings_dict(QVariantMap{{QStringLiteral("format_words"), true},
                                            {QStringLiteral("max_days_to_import"), 45},
                                            {QStringLiteral("auto_load_time_interval"), -1}});
  EXPECT_TRUE(view->checkbox(KvImportSettingsView::FormatWords)->isON());
  // KillSpaces is missing from the given dictionary and therefore shows off, although a panel
  // without settings has it on. Defaults are not mixed into a dictionary that was given.
  EXPECT_FALSE(view->checkbox(KvImportSettingsView::KillSpaces)->isON());
  EXPECT_EQ(view->maxDaysField()->text(), QStringLiteral("45"));
  EXPECT_EQ(view->intervalPopUp()->selectedItem()->tag(), -1);
}

TEST_F(ImportSettingsFixture, NeededHeightFollowsTitleAndWrappingLabel) {
  const double width = 360;
  const double with = *view->neededHeightForWidth(width);
  // The title wraps in the panel's width less 40, so its height has to be asked for 320 points
  // here. Hiding it must save exactly that height and the gap of 8 below it.
  const double titleHeight = view->titleLabel()->currentNeededSizeForWidth(width - 40).height();
  view->setShowImportSettingsLabel(false);
  EXPECT_FALSE(view->showImportSettingsLabel());
  EXPECT_DOUBLE_EQ(*view->neededHeightForWidth(width), with - titleHeight - 8);
  view->setShowImportSettingsLabel(true);
  EXPECT_DOUBLE_EQ(*view->neededHeightForWidth(width), with);
  // A narrow panel wraps the max-days label over 22 points: the row grows with it.
  const double narrow = 200;
  // Measured before the longer text is set, so that the text is the only difference between the
  // two heights.
  const double narrowHeight = *view->neededHeightForWidth(narrow);
  view->maxDaysLabel()->setText(
      QStringLiteral("Maximum number of days to import from the bank, counted back from today"));
  // At 200 wide the label is left with 200 - 40 - 88 = 72 points. The assertion below makes sure
  // the text really wraps there, otherwise the checks after it would say nothing about a growing
  // row.
  const double label = view->maxDaysLabel()->currentNeededSizeForWidth(narrow - 40 - 88).height();
  ASSERT_GT(label, 22.0);
  EXPECT_GT(*view->neededHeightForWidth(narrow), narrowHeight);
  // The new frame lays the panel out, so the label and field positions are read after it.
  view->setFrame(QRectF(0, 0, narrow, 600));
  EXPECT_EQ(view->maxDaysLabel()->frame().height(), label);
  EXPECT_EQ(view->maxDaysLabel()->frame().y(), view->maxDaysField()->frame().y());
  // The description follows the taller label and not the field, with a gap of 4. Otherwise the
  // wrapped lines would run into it.
  EXPECT_EQ(view->maxDaysDescription()->frame().y(), view->maxDaysField()->frame().y() + label + 4);
  // Separators off shorten the panel by 9 points each.
  const double lines = *view->neededHeightForWidth(narrow);
  view->setDrawSeperatorLines(false);
  // Two separators of 9 points each are saved, 18 in all.
  EXPECT_DOUBLE_EQ(*view->neededHeightForWidth(narrow), lines - 18);
}

namespace {

// The online manager with its least behaviour, noting every change operation the panel asks of
// it: which one, the value and the connection or provider it names.
class RecordingImportManager : public KvCOnlineManagerInterface {
 public:
  // The target is an untyped pointer because it can be a connection or a provider. The tests only
  // compare its address.
  struct Call {
    QString operation;
    QVariant value;
    const void* target;
  };
  // Holds the calls in the order they came. It grows until a test clears it, and that has to
  // happen before each step whose calls are counted.
  QList<Call> calls;

// Each override notes its own name, the value and the target, then calls the base class. That
// second part is needed, since the tests also read the result back from the store.
#define KV_RECORD_CHANGE(NAME, TYPE, TARGET)                                   \
  bool NAME(TYPE value, TARGET* target) override {                             \
    calls.append({QStringLiteral(#NAME), QVariant::fromValue(value), target}); \
    return KvCOnlineManagerInterface::NAME(value, target);                     \
  }
  // The ten operations without "Std" take a connection, the ten with "Std" the same settings for a
  // provider. Days are unsigned, so a negative entry must be turned into 0 before the call; the
  // interval is signed because the menu has an item with tag -1.
  KV_RECORD_CHANGE(changeFormatWordsFor, bool, KvCDOnlineProviderRelation)
  KV_RECORD_CHANGE(changeKillSpacesFor, bool, KvCDOnlineProviderRelation)
  KV_RECORD_CHANGE(changeMarkWithFlagFor, bool, KvCDOnlineProviderRelation)
  KV_RECORD_CHANGE(changeAutoAssignCategoriesFor, bool, KvCDOnlineProviderRelation)
  KV_RECORD_CHANGE(changeAutoAssignContactsFor, bool, KvCDOnlineProviderRelation)
  KV_RECORD_CHANGE(changeAutoCreateContactsFor, bool, KvCDOnlineProviderRelation)
  KV_RECORD_CHANGE(changePushToUserNotificationCenterFor, bool, KvCDOnlineProviderRelation)
  KV_RECORD_CHANGE(changeMaxDaysToImportFor, quint64, KvCDOnlineProviderRelation)
  KV_RECORD_CHANGE(changeMinImportDateFor, const QDateTime&, KvCDOnlineProviderRelation)
  KV_RECORD_CHANGE(changeAutoLoadTimeIntervalFor, qint64, KvCDOnlineProviderRelation)
  KV_RECORD_CHANGE(changeStdFormatWordsFor, bool, KvCDOnlineProvider)
  KV_RECORD_CHANGE(changeStdKillSpacesFor, bool, KvCDOnlineProvider)
  KV_RECORD_CHANGE(changeStdMarkWithFlagFor, bool, KvCDOnlineProvider)
  KV_RECORD_CHANGE(changeStdAutoAssignCategoriesFor, bool, KvCDOnlineProvider)
  KV_RECORD_CHANGE(changeStdAutoAssignContactsFor, bool, KvCDOnlineProvider)
  KV_RECORD_CHANGE(changeStdAutoCreateContactsFor, bool, KvCDOnlineProvider)
  KV_RECORD_CHANGE(changeStdPushToUserNotificationCenterFor, bool, KvCDOnlineProvider)
  KV_RECORD_CHANGE(changeStdMaxDaysToImportFor, quint64, KvCDOnlineProvider)
  KV_RECORD_CHANGE(changeStdMinImportDateFor, const QDateTime&, KvCDOnlineProvider)
  KV_RECORD_CHANGE(changeStdAutoLoadTimeIntervalFor, qint64, KvCDOnlineProvider)
#undef KV_RECORD_CHANGE
};

// An account with an online connection of a login, in a real database.
class ImportSettingsModes : public contactstest::ContactsFixture {
 protected:
  // The base class comes first because the objects are made in its context. They form a chain the
  // panel can follow: account, connection, provider.
  void SetUp() override {
    contactstest::ContactsFixture::SetUp();
    provider = context()->insertNewObject<KvCDHBCIProvider>("HBCIProvider");
    relation = context()->insertNewObject<KvCDOnlineProviderRelation>("OnlineProviderRelation");
    relation->setRelatedObject("online_provider", provider);
    account = newAccount(QStringLiteral("Giro"));
    account->setOnline_relation(relation);
    view = std::make_unique<KvImportSettingsView>(QRectF(0, 0, 360, 600));
  }
  // The panel holds on to objects of the database and to the manager, so it is destroyed before
  // the base class takes the scene down.
  void TearDown() override {
    view.reset();
    contactstest::ContactsFixture::TearDown();
  }
  // What the mode's store holds: the connection's or the provider's dictionary.
  QVariantMap stored(bool providerMode) const {
    // A store that was never written has no dictionary. It is read as an empty one, so the callers
    // need not tell the two apart.
    return (providerMode ? provider->standardImportSettingsDictionary()
                         : relation->importSettingsDictionary())
        .value_or(QVariantMap());
  }
  // Plain pointers to objects made in the database context; the fixture does not delete them.
  KvCDHBCIProvider* provider = nullptr;
  KvCDOnlineProviderRelation* relation = nullptr;
  KvCDAccount* account = nullptr;
  std::unique_ptr<KvImportSettingsView> view;
  // Declared after the panel and therefore destroyed before it. This works because TearDown has
  // already released the panel.
  RecordingImportManager manager;
};

}  // namespace

TEST_F(ImportSettingsModes, EveryChangeGoesToTheManagerForTheConnectionOrTheProvider) {
  // Both rounds share one panel and one database. The account round writes to the connection's
  // store only, so the provider's store is still empty when the second round begins.
  for (const bool providerMode : {false, true}) {
    SCOPED_TRACE(providerMode ? "provider mode" : "account mode");
    manager.calls.clear();
    view->setOnlineManagerForTesting(&manager);
    // The object of the other mode is taken away first. A provider set beside an account would
    // win, and the account round would then test the wrong store.
    if (providerMode) {
      view->setCurrentAcc(nullptr);
      view->setOnlineProvider(provider);
    } else {
      view->setOnlineProvider(nullptr);
      view->setCurrentAcc(account);
    }
    // The casts give both branches one common type, as the two pointers are of unrelated classes
    // to the conditional operator.
    const void* target =
        providerMode ? static_cast<const void*>(provider) : static_cast<const void*>(relation);
    // The part of the name by which the provider's operations differ. With "KillSpaces" the
    // expected name is changeKillSpacesFor for an account and changeStdKillSpacesFor for a
    // provider.
    const QString std = providerMode ? QStringLiteral("Std") : QString();
    // An empty store shows every switch off.
    for (int i = 0; i < KvImportSettingsView::SwitchCount; ++i)
      EXPECT_FALSE(view->checkbox(KvImportSettingsView::Switch(i))->isON());

    const struct {
      KvImportSettingsView::Switch which;
      const char* operation;
    } switches[] = {
        {KvImportSettingsView::FormatWords, "FormatWords"},
        {KvImportSettingsView::AutoAssignCategories, "AutoAssignCategories"},
        {KvImportSettingsView::KillSpaces, "KillSpaces"},
        {KvImportSettingsView::AutoAssignContacts, "AutoAssignContacts"},
        {KvImportSettingsView::AutoCreateContacts, "AutoCreateContacts"},
        {KvImportSettingsView::MarkWithFlag, "MarkWithFlag"},
        {KvImportSettingsView::PushToUserNotificationCenter, "PushToUserNotificationCenter"}};
    for (const auto& s : switches) {
      SCOPED_TRACE(s.operation);
      manager.calls.clear();
      view->checkbox(s.which)->setIsON(true);
      view->changeSwitch(s.which);
      // One change by the user must lead to exactly one call. The assertion also keeps at(0) below
      // from reading an empty list.
      ASSERT_EQ(manager.calls.size(), 1);
      EXPECT_EQ(
          manager.calls.at(0).operation,
          QStringLiteral("change") + std + QLatin1String(s.operation) + QStringLiteral("For"));
      EXPECT_EQ(manager.calls.at(0).value, QVariant(true));
      EXPECT_EQ(manager.calls.at(0).target, target);
      const QString key = KvImportSettingsView::keyForSwitch(s.which);
      EXPECT_EQ(stored(providerMode).value(key), QVariant(true));
      // Read back: on, and the panel's dictionary is the store's.
      EXPECT_TRUE(view->checkbox(s.which)->isON());
      EXPECT_TRUE(view->import_settings_dict().value(key).toBool());
      // And off again.
      view->checkbox(s.which)->setIsON(false);
      view->changeSwitch(s.which);
      // Switching off stores an explicit false and does not remove the key; a missing entry would
      // give an invalid value here, which differs from false.
      EXPECT_EQ(stored(providerMode).value(key), QVariant(false));
      EXPECT_FALSE(view->checkbox(s.which)->isON());
    }

    // Maximum days: the number, then negative and zero entries as 0, which removes the limit.
    const QString maxDays = QStringLiteral("max_days_to_import");
    // A number comes before each entry that removes the limit, so there is something to remove: 30
    // before -5, then 45 before 0.
    const struct {
      const char* typed;
      quint64 sent;
    } days[] = {{"30", 30}, {"-5", 0}, {"45", 45}, {"0", 0}};
    for (const auto& d : days) {
      SCOPED_TRACE(d.typed);
      manager.calls.clear();
      view->maxDaysField()->setText(QString::fromLatin1(d.typed));
      view->changeMaxDaysToLoad();
      ASSERT_EQ(manager.calls.size(), 1);
      EXPECT_EQ(manager.calls.at(0).operation,
                QStringLiteral("change") + std + QStringLiteral("MaxDaysToImportFor"));
      EXPECT_EQ(manager.calls.at(0).value.toULongLong(), d.sent);
      EXPECT_EQ(manager.calls.at(0).target, target);
      // The manager is told 0, yet the store must not keep a 0: the entry disappears and the field
      // is emptied.
      if (d.sent == 0) {
        EXPECT_FALSE(stored(providerMode).contains(maxDays));
        EXPECT_EQ(view->maxDaysField()->text(), QString());
      } else {
        EXPECT_EQ(stored(providerMode).value(maxDays).toULongLong(), d.sent);
        EXPECT_EQ(view->maxDaysField()->text(), QString::number(d.sent));
      }
    }

    // Earliest date: a future one becomes now; an unreadable entry sends nothing; an empty one
    // removes it.
    const QString minDate = QStringLiteral("min_import_date");
    const QDateTime now = KvHelper::actual_Kv_date();
    const QDateTime past = KvHelper::helper()->getDateForDayMonthYear(4, 3, 2023);
    manager.calls.clear();
    // The date is replaced before the manager is asked, so a single call carries the corrected
    // value and the date in 2040 is never sent.
    view->dateViewDidChangeDateWithStringValue(
        *view->minDateView(), KvHelper::helper()->getDateForDayMonthYear(1, 1, 2040),
        QStringLiteral("x"));
    ASSERT_EQ(manager.calls.size(), 1);
    EXPECT_EQ(manager.calls.at(0).operation,
              QStringLiteral("change") + std + QStringLiteral("MinImportDateFor"));
    EXPECT_EQ(manager.calls.at(0).value.toDateTime(), now);
    EXPECT_EQ(stored(providerMode).value(minDate).toDateTime(), now);
    view->dateViewDidChangeDateWithStringValue(*view->minDateView(), past, QStringLiteral("x"));
    EXPECT_EQ(stored(providerMode).value(minDate).toDateTime(), past);
    EXPECT_EQ(view->minDateView()->date(), past);
    // The list is cleared so that an unreadable entry can be seen to send nothing. The date view
    // goes back to the stored date.
    manager.calls.clear();
    view->dateViewDidChangeDateWithStringValue(*view->minDateView(), QDateTime(),
                                               QStringLiteral("soon"));
    EXPECT_TRUE(manager.calls.isEmpty());
    EXPECT_EQ(view->minDateView()->date(), past);
    // An empty text does send a call, with an invalid date as the sign to remove the entry. The
    // list was still empty, so this is the only call in it.
    view->dateViewDidChangeDateWithStringValue(*view->minDateView(), QDateTime(), QString());
    ASSERT_EQ(manager.calls.size(), 1);
    EXPECT_FALSE(manager.calls.at(0).value.toDateTime().isValid());
    EXPECT_FALSE(stored(providerMode).contains(minDate));
    EXPECT_FALSE(view->minDateView()->date().isValid());

    // Interval: the item's tag; the connection keeps it as its own attribute, the provider in
    // its dictionary. Neither touches the panel's own interval.
    manager.calls.clear();
    view->changeLoadInterval(nullptr);
    EXPECT_TRUE(manager.calls.isEmpty());
    // Each mode uses its own tag, so the second round cannot pass on an interval left over from
    // the first.
    const qint64 tag = providerMode ? 900 : 1800;
    view->changeLoadInterval(view->intervalPopUp()->menu()->itemWithTag(tag));
    ASSERT_EQ(manager.calls.size(), 1);
    EXPECT_EQ(manager.calls.at(0).operation,
              QStringLiteral("change") + std + QStringLiteral("AutoLoadTimeIntervalFor"));
    EXPECT_EQ(manager.calls.at(0).value.toLongLong(), tag);
    const QString intervalKey = QStringLiteral("auto_load_time_interval");
    if (providerMode) {
      EXPECT_EQ(stored(true).value(intervalKey).toLongLong(), tag);
    } else {
      // The interval is read from the connection itself, and the dictionary must not hold a second
      // copy that could drift apart from it.
      EXPECT_EQ(relation->valueForKey(intervalKey).toLongLong(), tag);
      EXPECT_FALSE(stored(false).contains(intervalKey));
    }
    EXPECT_EQ(view->intervalPopUp()->selectedItem()->tag(), tag);
    // In these modes the choice belongs to the connection or provider. The panel's own interval
    // keeps its default, unlike in a panel standing alone, where picking 900 changes it.
    EXPECT_EQ(view->reloadInterval(), 7200);
  }
}

TEST_F(ImportSettingsModes, TheOpenDatabasesManagerStoresWithTheConnectionAndShowsItAgain) {
  // Without a stand-in: the database's own online manager with its least behaviour.
  view->setOpenDBManager(db.get());
  view->setCurrentAcc(account);
  view->checkbox(KvImportSettingsView::KillSpaces)->setIsON(true);
  view->changeSwitch(KvImportSettingsView::KillSpaces);
  view->maxDaysField()->setText(QStringLiteral("90"));
  view->changeMaxDaysToLoad();
  const QVariantMap stored = relation->importSettingsDictionary().value_or(QVariantMap());
  // The map lists its keys in sorted order, so the list can be compared directly. Exactly two keys
  // means that only what was changed is stored, without any defaults beside it.
  EXPECT_EQ(stored.keys(),
            (QStringList{QStringLiteral("kill_spaces"), QStringLiteral("max_days_to_import")}));
  EXPECT_TRUE(stored.value(QStringLiteral("kill_spaces")).toBool());
  EXPECT_EQ(stored.value(QStringLiteral("max_days_to_import")).toULongLong(), 90u);
  // A second panel on the same account shows what the first one stored.
  KvImportSettingsView other(QRectF(0, 0, 360, 600));
  // The second panel shares nothing with the first but the database and the account. What it shows
  // must therefore come from the store.
  other.setOpenDBManager(db.get());
  other.setCurrentAcc(account);
  EXPECT_TRUE(other.checkbox(KvImportSettingsView::KillSpaces)->isON());
  EXPECT_FALSE(other.checkbox(KvImportSettingsView::FormatWords)->isON());
  EXPECT_EQ(other.maxDaysField()->text(), QStringLiteral("90"));
}

TEST_F(ImportSettingsModes, AProviderSetBesideAnAccountWins) {
  // The two stores switch on different things, FormatWords for the connection and MarkWithFlag for
  // the provider. The checkboxes thus tell which store the panel is reading.
  relation->setImportSettingsDictionary(QVariantMap{{QStringLiteral("format_words"), true}});
  provider->setStandardImportSettingsDictionary(
      QVariantMap{{QStringLiteral("mark_with_flag"), true}});
  view->setOnlineManagerForTesting(&manager);
  view->setCurrentAcc(account);
  EXPECT_TRUE(view->checkbox(KvImportSettingsView::FormatWords)->isON());
  // The account stays set on purpose. The provider alone must now decide what is shown and where
  // changes go.
  view->setOnlineProvider(provider);
  EXPECT_FALSE(view->checkbox(KvImportSettingsView::FormatWords)->isON());
  EXPECT_TRUE(view->checkbox(KvImportSettingsView::MarkWithFlag)->isON());
  view->checkbox(KvImportSettingsView::KillSpaces)->setIsON(true);
  view->changeSwitch(KvImportSettingsView::KillSpaces);
  // The list was not cleared before, so a size of 1 also shows that setting the account and the
  // provider sent no change of their own.
  ASSERT_EQ(manager.calls.size(), 1);
  EXPECT_EQ(manager.calls.at(0).operation, QStringLiteral("changeStdKillSpacesFor"));
  // The dictionary can be dereferenced directly because the connection was given one at the start.
  // The change for the provider must leave it without the new key.
  EXPECT_FALSE(relation->importSettingsDictionary()->contains(QStringLiteral("kill_spaces")));
}
