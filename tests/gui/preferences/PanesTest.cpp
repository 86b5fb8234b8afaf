// The four panes: what each shows on a fresh domain (and stores), what each control stores with
// which type and notification, and the few rules between controls.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <unistd.h>

#include <cmath>

#include "AddressBook.h"
#include "BreloraStats.h"
#include "CollectingStats.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvAppColorsPreferencePane.h"
#include "KvAppDisplayPreferencePane.h"
#include "KvAppGeneralPreferencePane.h"
#include "KvAppSettingsSectionView.h"
#include "KvAppStocksPreferencePane.h"
#include "KvButton.h"
#include "KvCCurrencyManager.h"
#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvCQuoteService.h"
#include "KvCWLANManagerInterface.h"
#include "KvColorChooserButton.h"
#include <QtWidgets/QColorDialog>
#include "KvDateTextView.h"
#include "KvEntryPaneGuiCtrl.h"
#include "KvHelper.h"
#include "KvLabel.h"
#include "KvMakerServicesConfig.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOrganizerGuiCtrl.h"
#include "KvOrganizerGuiCtrlInterface.h"
#include "KvOrganizerTreeSectionCtrl.h"
#include "KvSegmentedControl.h"
#include "KvStockOrganizerLayer.h"
#include "KvOsxFieldEditor.h"
#include "KvTextField.h"
#include "KvTransactionListCtrl.h"
#include "KvView.h"
#include "Localization.h"
#include "PreferencesTestSupport.h"

namespace kvpreftest {
namespace {

using PanesTest = PreferencesTest;

// ---- The general pane.

TEST_F(PanesTest, GeneralPaneStoresItsFallbacksOnFirstShow) {
  // The observer is made before loadNib, so it would also record what is posted while the pane
  // loads and stores its fallbacks. That is what the check for empty posts further down relies on.
  KvAppGeneralPreferencePane pane;
  RecordingObserver observer;
  pane.loadNib();
  EXPECT_EQ(selectedTag(pane.firstWeekdayPopUp()), 2);
  // Checks the store as well as the control: showing the pane writes the fallback under its key,
  // so other readers of the key find the value the user sees.
  EXPECT_EQ(KvAppPreferences::storedInteger(KvHelper::firstWeekdayKey()), 2);
  EXPECT_EQ(selectedTag(pane.standardLoadIntervalPopUp()), 7200);
  EXPECT_EQ(KvAppPreferences::storedInteger(KvOpenDatabaseGuiCtrl::startSectionKey()), 1);
  EXPECT_EQ(KvAppPreferences::storedBoolean(KvCDatabaseManager::kOpenLastDatabaseKey), false);
  EXPECT_EQ(KvAppPreferences::storedBoolean(KvCDatabaseManager::kCloseManagerAfterOpenKey), true);
  EXPECT_EQ(KvAppPreferences::storedBoolean(KvTransactionListCtrl::reconcilingAvailabilityKey()),
            false);
  EXPECT_TRUE(pane.closeDatabaseManagerAfterOpeningDatabaseCheckbox()->isON());
  // The WLAN switch reads an absent value as off and stores nothing.
  EXPECT_FALSE(pane.wifiSyncActiveCheckbox()->isON());
  EXPECT_FALSE(defaults().hasStoredValueForKey(KvCWLANManagerInterface::wiFiSyncActiveKey()));
  // Showing announces nothing.
  EXPECT_TRUE(observer.posts.isEmpty());
  // The layout of the Part's rows.
  EXPECT_EQ(pane.firstWeekdayPopUp()->frame().top(), 46);
  EXPECT_EQ(pane.wifiSyncActiveCheckbox()->frame(), QRectF(20, 318, 420, 18));
  EXPECT_EQ(pane.sendStatsDescLabel()->frame().topLeft(), QPointF(40, 370));
  // The width follows from the rows: 20 points on the left, 420 for the row and 20 on the right.
  EXPECT_EQ(pane.paneContentView()->frame().width(), 460);
}

// Works through two tables, one action per row. Each row has a new observer, so the expected
// single post can't come from an earlier row.
TEST_F(PanesTest, GeneralPaneActionsStoreTypedValuesAndAnnounceOnce) {
  KvAppGeneralPreferencePane pane;
  pane.loadNib();
  // The first weekday starts at 2, so choosing 0 and then 1 is a change both times. The tags 0 and
  // -1 are there because they are easily mistaken for an absent value.
  const struct {
    KvPopUpButton* popUp;
    qint64 tag;
    QString key;
    QString notification;
  } popUps[] = {
      {pane.firstWeekdayPopUp(), 0, KvHelper::firstWeekdayKey(),
       KvHelper::firstWeekdayChangedNotification()},
      {pane.firstWeekdayPopUp(), 1, KvHelper::firstWeekdayKey(),
       KvHelper::firstWeekdayChangedNotification()},
      {pane.standardLoadIntervalPopUp(), -1, KvAppPreferences::accountRefreshIntervalKey(),
       KvAppPreferences::accountRefreshIntervalChangedNotification()},
      {pane.startupSectionPopUp(), 0, KvOpenDatabaseGuiCtrl::startSectionKey(),
       KvAppPreferences::startSectionChangedNotification()},
  };
  for (const auto& row : popUps) {
    RecordingObserver observer;
    choose(row.popUp, row.tag);
    // For the tag 0 this check alone would also pass on an absent value, since that converts to 0.
    // The next line tells the two apart.
    EXPECT_EQ(defaults().objectForKey(row.key).toLongLong(), row.tag) << row.key.toStdString();
    EXPECT_EQ(KvAppPreferences::storedInteger(row.key), row.tag);
    ASSERT_EQ(observer.posts.size(), 1) << row.key.toStdString();
    EXPECT_EQ(observer.posts.first(), qMakePair(row.notification, row.key));
  }
  // expected is the opposite of what the pane shows on a fresh domain, because each box is clicked
  // once: the box for closing the manager starts on and stores false, the other three start off
  // and store true.
  const struct {
    KvCheckbox* checkbox;
    QString key;
    QString notification;  // empty: none
    bool expected;
  } boxes[] = {
      {pane.reconcileAvailabelCheckbox(), KvTransactionListCtrl::reconcilingAvailabilityKey(),
       KvTransactionListCtrl::reconcilingAvailabilityChangedNotification(), true},
      {pane.openLastDatabaseAfterLaunchCheckbox(), KvCDatabaseManager::kOpenLastDatabaseKey,
       KvAppPreferences::openLastDatabaseAfterLaunchChangedNotification(), true},
      {pane.closeDatabaseManagerAfterOpeningDatabaseCheckbox(),
       KvCDatabaseManager::kCloseManagerAfterOpenKey, QString(), false},
      {pane.wifiSyncActiveCheckbox(), KvCWLANManagerInterface::wiFiSyncActiveKey(),
       KvCWLANManagerInterface::wiFiSyncActiveChangedNotification(), true},
  };
  for (const auto& row : boxes) {
    RecordingObserver observer;
    click(row.checkbox);
    // Checks the stored type itself. A number or a text that merely converts to true or false
    // would fail here.
    EXPECT_EQ(defaults().objectForKey(row.key).typeId(), QMetaType::Bool) << row.key.toStdString();
    EXPECT_EQ(KvAppPreferences::storedBoolean(row.key), row.expected) << row.key.toStdString();
    if (row.notification.isEmpty()) {
      // Closing the manager after opening is the one box in the table without a notification, so a
      // post of any kind would be wrong.
      EXPECT_TRUE(observer.posts.isEmpty());
    } else {
      ASSERT_EQ(observer.posts.size(), 1) << row.key.toStdString();
      EXPECT_EQ(observer.posts.first(), qMakePair(row.notification, row.key));
    }
  }
  // The WLAN switch shows what was stored on the next update.
  pane.update();
  EXPECT_TRUE(pane.wifiSyncActiveCheckbox()->isON());
}

TEST_F(PanesTest, AWeekdayOfSevenSelectsNothingAnew) {
  KvAppGeneralPreferencePane pane;
  pane.loadNib();
  // Starts from 5, which is neither the fallback nor the value stored next, so that a selection
  // left alone can be told from one that was reset.
  choose(pane.firstWeekdayPopUp(), 5);
  // The menu has no item for 7. The update then leaves the selection at 5 and the stored 7 as it
  // is, where an absent value would bring back the fallback 2.
  defaults().setObjectForKey(7, KvHelper::firstWeekdayKey());
  pane.update();
  EXPECT_EQ(selectedTag(pane.firstWeekdayPopUp()), 5);
  EXPECT_EQ(KvAppPreferences::storedInteger(KvHelper::firstWeekdayKey()), 7);
  // A text there reads as absent: the pane shows and stores Monday.
  defaults().setObjectForKey(QStringLiteral("Friday"), KvHelper::firstWeekdayKey());
  pane.update();
  EXPECT_EQ(selectedTag(pane.firstWeekdayPopUp()), 2);
  EXPECT_EQ(KvAppPreferences::storedInteger(KvHelper::firstWeekdayKey()), 2);
}

// The separators of the refresh interval are no choices: nothing is stored through them.
TEST_F(PanesTest, RefreshIntervalSeparatorsAreNoChoices) {
  KvAppGeneralPreferencePane pane;
  pane.loadNib();
  RecordingObserver observer;
  // The separators carry tags like the real choices do, so a lookup by tag finds them. They are
  // triggered directly to show that even then nothing is stored or posted, and the interval keeps
  // the 7200 written by loadNib.
  for (qint64 tag : {-128, -129}) {
    KvMenuItem* separator = pane.standardLoadIntervalPopUp()->menu()->itemWithTag(tag);
    ASSERT_NE(separator, nullptr);
    EXPECT_TRUE(separator->isSeparator());
    separator->trigger();
  }
  EXPECT_TRUE(observer.posts.isEmpty());
  EXPECT_EQ(KvAppPreferences::storedInteger(KvAppPreferences::accountRefreshIntervalKey()), 7200);
}

// Compares the bytes of the defaults file before and after the click, which would show a change
// under any key. The choice itself is read back from BreloraStats.
TEST_F(PanesTest, StatisticsSwitchTouchesNoUserDefault) {
  kvtest::CollectingStats stats;
  KvAppGeneralPreferencePane pane;
  pane.loadNib();
  EXPECT_TRUE(pane.sendStatsCheckBox()->isEnabled());
  EXPECT_TRUE(pane.sendStatsUnavailableLabel()->isHidden());
  EXPECT_TRUE(pane.sendStatsCheckBox()->isON());
  // The file is read from disk, so the defaults have to be written out first, here and again after
  // the click. Without the second call the file could be unchanged just because nothing had been
  // written yet.
  ASSERT_TRUE(defaults().synchronize());
  QFile file(defaults().filePath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray before = file.readAll();
  file.close();
  RecordingObserver observer;
  click(pane.sendStatsCheckBox());
  EXPECT_FALSE(BreloraStats::sharedStats().collectingStatsAllowed());
  ASSERT_TRUE(defaults().synchronize());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);
  // Posts are allowed here, but none may carry a key, since a key would mean that a user default
  // had changed.
  for (const auto& post : observer.posts) EXPECT_TRUE(post.second.isEmpty());
}

// Each click on the reconciling or open-last-database box counts one statistics event, before
// the value is stored.
TEST_F(PanesTest, SwitchesCountOneStatisticsEventEachBeforeStoring) {
  kvtest::CollectingStats stats;
  KvAppGeneralPreferencePane pane;
  pane.loadNib();
  const struct {
    KvCheckbox* checkbox;
    QString key;
    QString counter;
  } rows[] = {
      {pane.reconcileAvailabelCheckbox(), KvTransactionListCtrl::reconcilingAvailabilityKey(),
       QStringLiteral("use_reconile_feature_changed")},
      {pane.openLastDatabaseAfterLaunchCheckbox(), KvCDatabaseManager::kOpenLastDatabaseKey,
       QStringLiteral("open_last_db_after_launch_changed")},
  };
  for (const auto& row : rows) {
    // The counter is read for each row and the checks use the difference, so earlier events don't
    // matter.
    const qint64 before = BreloraStats::sharedStats().counterForStatsKey(row.counter);
    QList<qint64> countedWhenStored;
    QObject context;
    // Reads the counter at the very moment the value is stored. The function holds references to
    // locals of this row and is registered with context, which is declared after countedWhenStored
    // and so is destroyed before it.
    kvp::NotificationCenter::defaultCenter().addObserver(
        kvp::UserDefaults::didChangeNotification(), nullptr,
        [&](const kvp::Notification& note) {
          if (note.userInfo.value(kvp::UserDefaults::changedKeyUserInfoKey()) == row.key)
            countedWhenStored << BreloraStats::sharedStats().counterForStatsKey(row.counter);
        },
        &context);
    click(row.checkbox);
    click(row.checkbox);
    EXPECT_EQ(BreloraStats::sharedStats().counterForStatsKey(row.counter), before + 2);
    // Shows the order of counting and storing. If the event were counted after the value is
    // stored, the list would be before and before + 1 instead.
    EXPECT_EQ(countedWhenStored, QList<qint64>({before + 1, before + 2}));
  }
}

TEST_F(PanesTest, BoxesWithoutAddressesAreDisabledWithAReason) {
  KvMakerServicesConfig none;
  // Set before the pane is built, so that the pane loads with a configuration that has no
  // addresses. Each pane lives in its own block and is gone before the configuration changes.
  KvMakerServicesConfig::setCurrent(none);
  {
    KvAppGeneralPreferencePane pane;
    pane.loadNib();
    EXPECT_FALSE(pane.sendStatsCheckBox()->isEnabled());
    EXPECT_FALSE(pane.sendStatsUnavailableLabel()->isHidden());
    EXPECT_FALSE(pane.makerMessagesCheckbox()->isEnabled());
    EXPECT_FALSE(pane.makerMessagesUnavailableLabel()->isHidden());
    EXPECT_FALSE(pane.makerMessagesUnavailableLabel()->text().isEmpty());
    // Clicking a disabled box changes nothing.
    click(pane.makerMessagesCheckbox());
    // The box is disabled, so the click must not store anything, not even false.
    EXPECT_FALSE(defaults().hasStoredValueForKey(BRAds::makerMessagesAllowedKey()));
  }
  KvMakerServicesConfig configured;
  configured.setCampaignURL(QUrl(QStringLiteral("https://127.0.0.1:9")));
  configured.setStatisticsURL(QUrl(QStringLiteral("https://127.0.0.1:9")));
  KvMakerServicesConfig::setCurrent(configured);
  {
    KvAppGeneralPreferencePane pane;
    pane.loadNib();
    EXPECT_TRUE(pane.sendStatsCheckBox()->isEnabled());
    EXPECT_TRUE(pane.makerMessagesCheckbox()->isEnabled());
    EXPECT_TRUE(pane.makerMessagesUnavailableLabel()->isHidden());
    // An address makes the box available but doesn't switch it on. It takes the click below to
    // store true.
    EXPECT_FALSE(pane.makerMessagesCheckbox()->isON());
    click(pane.makerMessagesCheckbox());
    EXPECT_EQ(KvAppPreferences::storedBoolean(BRAds::makerMessagesAllowedKey()), true);
  }
  // The configuration is shared by the whole process, so the test puts it back for the tests that
  // follow.
  KvMakerServicesConfig::resetCurrent();
}

// ---- The cloud folder.

TEST_F(PanesTest, CloudFolderAcceptsOnlyAWritableFolderApartFromTheApplicationsData) {
  // Calls the static check directly with folders of its own, so neither a pane nor the
  // application's real data folder is involved. Each row names the message expected for its path.
  QTemporaryDir root;
  const QString basis = root.filePath(QStringLiteral("Kavaro"));
  const QString databases = root.filePath(QStringLiteral("Databases"));
  const QString cloud = root.filePath(QStringLiteral("Cloud"));
  const QString readOnly = root.filePath(QStringLiteral("ReadOnly"));
  // Creating the inner folder creates basis as well. The folder Missing from the table is left out
  // on purpose.
  for (const QString& folder : {basis + QStringLiteral("/inner"), databases, cloud, readOnly})
    ASSERT_TRUE(QDir().mkpath(folder));
  // Takes the write permission away but keeps reading and entering, so the folder is found and
  // fails just on writing.
  QFile(readOnly).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
  const bool root_user = ::geteuid() == 0;  // root writes everywhere
  // The overlap counts in both directions: a folder inside the data, the data folder itself, and a
  // folder that holds it. The path through Cloud/../Kavaro/inner begins with the accepted folder
  // and still ends in the data, so it has to be resolved before it is compared.
  const struct {
    QString path;
    const char* refusal;  // null: accepted
  } rows[] = {
      {cloud, nullptr},
      {basis, "_APP_SETTINGS_CLOUD_FOLDER_OVERLAPS_DATA"},
      {basis + QStringLiteral("/inner"), "_APP_SETTINGS_CLOUD_FOLDER_OVERLAPS_DATA"},
      {root.path(), "_APP_SETTINGS_CLOUD_FOLDER_OVERLAPS_DATA"},  // holds both
      {databases, "_APP_SETTINGS_CLOUD_FOLDER_OVERLAPS_DATA"},
      {cloud + QStringLiteral("/../Kavaro/inner/."), "_APP_SETTINGS_CLOUD_FOLDER_OVERLAPS_DATA"},
      {root.filePath(QStringLiteral("Missing")), "_APP_SETTINGS_CLOUD_FOLDER_MISSING"},
      {QString(), "_APP_SETTINGS_CLOUD_FOLDER_MISSING"},
      {readOnly, root_user ? nullptr : "_APP_SETTINGS_CLOUD_FOLDER_NOT_WRITABLE"},
  };
  for (const auto& row : rows) {
    const QString reason =
        KvAppGeneralPreferencePane::cloudFolderRefusalReason(row.path, basis, databases);
    if (!row.refusal) {
      EXPECT_TRUE(reason.isEmpty()) << row.path.toStdString() << ": " << reason.toStdString();
    } else {
      QString expected = kvp::tr(row.refusal);
      // Not every message has a place for the application's name. QString::arg warns when there is
      // no placeholder, so it is called just for the texts that have one.
      if (expected.contains(QLatin1String("%1")))
        expected = expected.arg(KvCMainAppManager::applicationNameString());
      EXPECT_EQ(reason, expected) << row.path.toStdString();
    }
  }
  // Gives the owner the write permission back before the temporary folder is cleaned up.
  QFile(readOnly).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The blocks build on each other: the folder stored in the first has to survive the refusal and
// the cancelled question, and the last one clears it.
TEST_F(PanesTest, CloudFolderChoiceIsStoredAnnouncedAndCleared) {
  QTemporaryDir root;
  // The temporary folder may be reached through a link. With the canonical path, the comparisons
  // below hold even if the pane resolves links before storing.
  const QString cloud = QDir(root.path()).canonicalPath();
  KvAppGeneralPreferencePane pane;
  pane.loadNib();
  const QString key = KvCDatabaseManagerInterface::cloudFolderPathKey();
  const QString changed = KvCDatabaseManagerInterface::cloudFolderPathChangedNotification();
  EXPECT_FALSE(pane.cloudFolderClearButton()->isEnabled());
  {
    RecordingObserver observer;
    // Replaces the folder dialog with a function that answers at once, so the click runs through
    // without a window waiting for the user.
    pane.setFolderQuestion([&](QWidget*) { return cloud; });
    click(pane.cloudFolderChooseButton());
    EXPECT_EQ(defaults().stringForKey(key), cloud);
    ASSERT_EQ(observer.posts.size(), 1);
    EXPECT_EQ(observer.posts.first(), qMakePair(changed, key));
    EXPECT_EQ(pane.cloudFolderPathLabel()->text(), QDir::toNativeSeparators(cloud));
    EXPECT_TRUE(pane.cloudFolderClearButton()->isEnabled());
    EXPECT_TRUE(pane.cloudFolderRefusalLabel()->isHidden());
  }
  {
    // The application's own data folder is refused with a reason; nothing changes.
    RecordingObserver observer;
    const QString basis = KvCMainAppManager::basisFolderURL().toLocalFile();
    // The folder is created first, so that a missing folder can't be the cause of the refusal.
    ASSERT_TRUE(QDir().mkpath(basis));
    EXPECT_FALSE(pane.setCloudFolderPath(basis));
    EXPECT_EQ(defaults().stringForKey(key), cloud);
    EXPECT_TRUE(observer.posts.isEmpty());
    EXPECT_FALSE(pane.cloudFolderRefusalLabel()->isHidden());
    EXPECT_FALSE(pane.cloudFolderRefusalLabel()->text().isEmpty());
  }
  {
    // Cancelling the question changes nothing.
    RecordingObserver observer;
    // An empty answer stands for a cancelled dialog. It must not be taken for clearing the folder,
    // which has its own button and removes the key.
    pane.setFolderQuestion([](QWidget*) { return QString(); });
    click(pane.cloudFolderChooseButton());
    EXPECT_EQ(defaults().stringForKey(key), cloud);
    EXPECT_TRUE(observer.posts.isEmpty());
  }
  {
    RecordingObserver observer;
    click(pane.cloudFolderClearButton());
    EXPECT_FALSE(defaults().hasStoredValueForKey(key));
    ASSERT_EQ(observer.posts.size(), 1);
    EXPECT_EQ(observer.posts.first(), qMakePair(changed, key));
    // The refusal was shown in the second block. Clearing the folder takes it away too.
    EXPECT_TRUE(pane.cloudFolderRefusalLabel()->isHidden());
    EXPECT_FALSE(pane.cloudFolderClearButton()->isEnabled());
  }
}

// ---- The display pane.

TEST_F(PanesTest, DisplayPaneFallbacksAndActions) {
  KvAppDisplayPreferencePane pane;
  pane.loadNib();
  EXPECT_EQ(KvAppPreferences::storedInteger(KvCCurrencyManager::kIllustrationKey), 0);
  // Checks that a position is stored but not which one, unlike the illustration above, whose
  // fallback is fixed at 0.
  EXPECT_TRUE(KvAppPreferences::storedInteger(KvCCurrencyManager::kPositionKey).has_value());
  EXPECT_EQ(
      KvAppPreferences::storedBoolean(KvTransactionListCtrl::showColorFlagsAsBackgroundColorKey()),
      false);
  EXPECT_EQ(selectedTag(pane.inspectorControlSizePopUpButton()), 0);
  EXPECT_TRUE(pane.showDatePickerAutomaticallyCheckbox()->isON());
  const QString cellDisplay = KvTransactionListCtrl::cellDisplayChangedNotification();
  // The first two rows share one notification. The key that comes with a post tells which of the
  // settings changed, so name and key are compared as a pair.
  const struct {
    KvPopUpButton* popUp;
    qint64 tag;
    QString key;
    QString notification;
  } popUps[] = {
      {pane.upperEntryCellTextPopUpButton(), 1, KvTransactionListCtrl::cellUpperTextKey(),
       cellDisplay},
      {pane.entryImageSizePopUpButton(), 1, KvTransactionListCtrl::cellImageSizeKey(), cellDisplay},
      {pane.organizerCellSizePopUpButton(), 3, KvOrganizerTreeSectionCtrl::kCellSizeKey,
       KvOrganizerGuiCtrl::kRowHeightChangedNotification},
      {pane.inspectorControlSizePopUpButton(), 2, KvEntryInspectorGuiCtrl::controlSizeKey(),
       KvEntryInspectorGuiCtrl::controlSizeChangedName()},
      {pane.currencyPositioningPopUpButton(), 1, KvCCurrencyManager::kPositionKey,
       KvCCurrencyManager::kPositionChangedNotification},
      {pane.currencyIllustrationPopUpButton(), 1, KvCCurrencyManager::kIllustrationKey,
       KvCCurrencyManager::kIllustrationChangedNotification},
  };
  for (const auto& row : popUps) {
    RecordingObserver observer;
    choose(row.popUp, row.tag);
    EXPECT_EQ(KvAppPreferences::storedInteger(row.key), row.tag) << row.key.toStdString();
    ASSERT_EQ(observer.posts.size(), 1) << row.key.toStdString();
    EXPECT_EQ(observer.posts.first(), qMakePair(row.notification, row.key));
  }
  const QString shown = KvOrganizerGuiCtrlInterface::shownElementsChangedNotification();
  // Each box is clicked once, so expected is the opposite of its start: the three boxes for the
  // organizer's parts and the date picker start on, the coloured background starts off.
  const struct {
    KvCheckbox* checkbox;
    QString key;
    QString notification;
    bool expected;
  } boxes[] = {
      {pane.showDateCheckbox(), KvAccountsSectionGuiCtrl::organizerShowsDateKey(), shown, false},
      {pane.showStocksCheckbox(), KvOrganizerGuiCtrl::kShowsStocksKey, shown, false},
      {pane.showBudgetsCheckbox(), KvOrganizerGuiCtrl::kShowsBudgetsKey, shown, false},
      {pane.showEntryMarksAsColorBackgroundCheckbox(),
       KvTransactionListCtrl::showColorFlagsAsBackgroundColorKey(), cellDisplay, true},
      {pane.showDatePickerAutomaticallyCheckbox(), KvDateTextView::showDatePickerAutomaticallyKey(),
       KvAppPreferences::showDatePickerAutomaticallyNotification(), false},
  };
  for (const auto& row : boxes) {
    RecordingObserver observer;
    click(row.checkbox);
    EXPECT_EQ(KvAppPreferences::storedBoolean(row.key), row.expected) << row.key.toStdString();
    ASSERT_EQ(observer.posts.size(), 1) << row.key.toStdString();
    EXPECT_EQ(observer.posts.first(), qMakePair(row.notification, row.key));
  }
}

TEST_F(PanesTest, NoImageDisablesTheImageSize) {
  KvAppDisplayPreferencePane pane;
  pane.loadNib();
  EXPECT_TRUE(pane.entryImageSizePopUpButton()->isEnabled());
  RecordingObserver observer;
  // The tag 100 is the choice of no image, for which a size has no use. The choice itself is
  // stored and announced once; disabling the size menu posts nothing.
  choose(pane.entryImageSourcePopUpButton(), 100);
  EXPECT_FALSE(pane.entryImageSizePopUpButton()->isEnabled());
  EXPECT_EQ(KvAppPreferences::storedInteger(KvTransactionListCtrl::cellShownImageKey()), 100);
  EXPECT_EQ(observer.posts.size(), 1);
  choose(pane.entryImageSourcePopUpButton(), 1);
  EXPECT_TRUE(pane.entryImageSizePopUpButton()->isEnabled());
}

TEST_F(PanesTest, DisplayPaneSwitchesSettingsViewsAndSizesToTheSection) {
  KvAppDisplayPreferencePane pane;
  pane.loadNib();
  KvView* content = pane.paneContentView();
  EXPECT_EQ(pane.currentShownSettingsView(),
            pane.settingsView(KvAppDisplayPreferencePane::Organizer));
  const double organizer = pane.section(KvAppDisplayPreferencePane::Organizer)->frame().height();
  // The section starts 102 points from the top and has 20 below it, which makes the 122 added to
  // its height. The same sum is expected after the switch, so the pane grows and shrinks with the
  // section shown.
  EXPECT_EQ(content->frame().height(), organizer + 122);
  EXPECT_EQ(pane.currentShownSettingsView()->frame(), QRectF(20, 102, 420, organizer));
  click(pane.segmentedControl()->buttonAtIndex(2));
  EXPECT_EQ(pane.currentShownSettingsView(),
            pane.settingsView(KvAppDisplayPreferencePane::Amounts));
  EXPECT_TRUE(pane.settingsView(KvAppDisplayPreferencePane::Organizer)->isHidden());
  // The height is asked for at 420 points, the width of the settings view, because it can depend
  // on the width.
  const double amounts =
      *pane.section(KvAppDisplayPreferencePane::Amounts)->neededHeightForWidth(420);
  EXPECT_EQ(content->frame().height(), amounts + 122);
  // The segment shown already changes nothing.
  const QRectF before = content->frame();
  click(pane.segmentedControl()->buttonAtIndex(2));
  EXPECT_EQ(content->frame(), before);
}

// ---- The colours pane.

TEST_F(PanesTest, ColoursStoreOneArchiveAndResetAnnouncesOnlyStoredKeys) {
  // Gives the colours stored values. Reset announces just the keys it removes, so without this the
  // first reset below would not post for all five.
  KvAppPreferences::setStandardPrefValues();
  KvAppColorsPreferencePane pane;
  pane.loadNib();
  // The others section stands 20 points right of the numbers section, at the same top.
  EXPECT_EQ(pane.sectionOthers()->frame().left(), pane.sectionNumbers()->frame().right() + 20);
  EXPECT_EQ(pane.sectionOthers()->frame().top(), pane.sectionNumbers()->frame().top());
  const KvColor picked = KvColor::colorWithRedGreenBlueAlpha(0.25, 0.5, 0.75, 1);
  {
    RecordingObserver observer;
    // The colour panel is shared by the buttons, so the negative colour is kept here to show later
    // that a pick for the positive one leaves it alone.
    const QByteArray negativeBefore = defaults().dataForKey(
        KvAppColorsPreferencePane::keyOfColour(KvAppColorsPreferencePane::Negative));
    KvColorChooserButton* button = pane.colorButton(KvAppColorsPreferencePane::Positive);
    click(button);  // the shared colour panel now talks to this button
    KvColorChooserButton::sharedColorPanel()->setCurrentColor(picked.systemColor());
    // The panel outlives this step. Once it is disconnected, later changes in it no longer reach
    // this button.
    button->disconnectFromColorPanel();
    const QString key = KvAppColorsPreferencePane::keyOfColour(KvAppColorsPreferencePane::Positive);
    EXPECT_EQ(defaults().dataForKey(key).size(), 16);
    // Reads the stored bytes back into a colour and compares it with the button's, not with
    // picked: the picked colour went through the panel's QColor on its way, which may round its
    // parts.
    EXPECT_EQ(*KvColor::initWithData(defaults().dataForKey(key)), button->color());
    EXPECT_EQ(defaults().dataForKey(
                  KvAppColorsPreferencePane::keyOfColour(KvAppColorsPreferencePane::Negative)),
              negativeBefore);
    ASSERT_EQ(observer.posts.size(), 1);
    EXPECT_EQ(observer.posts.first(), qMakePair(KvColor::colorsChangedNotification(), key));
  }
  {
    RecordingObserver observer;
    click(pane.resetToDefaultsButton());
    // Doesn't stop the test when the number is wrong, which is why the loop below checks the index
    // before it reads a post.
    EXPECT_EQ(observer.posts.size(), 5);
    for (int colour = 0; colour < KvAppColorsPreferencePane::ColourCount; ++colour) {
      const QString key =
          KvAppColorsPreferencePane::keyOfColour(KvAppColorsPreferencePane::Colour(colour));
      EXPECT_FALSE(defaults().hasStoredValueForKey(key));
      if (colour < observer.posts.size())
        EXPECT_EQ(observer.posts[colour], qMakePair(KvColor::colorsChangedNotification(), key));
    }
    // With the stored value gone, the button falls back to the named colour.
    EXPECT_EQ(pane.colorButton(KvAppColorsPreferencePane::Positive)->color().data(),
              KvColor::colorWithName(QStringLiteral("kavaroPositiveColor")).data());
  }
  {
    RecordingObserver observer;
    click(pane.resetToDefaultsButton());
    // The keys were removed by the first reset, so the second has nothing to announce.
    EXPECT_TRUE(observer.posts.isEmpty());
  }
}

// The address book's vCard folder: the standard one until the user picks another, and back.
TEST_F(PanesTest, GeneralPaneChoosesTheAddressBookFolder) {
  QTemporaryDir data, own;
  ASSERT_TRUE(data.isValid() && own.isValid());
  // An unset variable and an empty one both read as an empty array. The flag beside it keeps them
  // apart, so that the end of the test can restore exactly what was there.
  const QByteArray previous = qgetenv("XDG_DATA_HOME");
  const bool hadPrevious = qEnvironmentVariableIsSet("XDG_DATA_HOME");
  // The standard folder is contacts below this data folder, so the variable has to be set before a
  // pane or the address book asks for it. The test then doesn't depend on the user's own contacts.
  qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
  const QString standard = QDir(data.path()).filePath(QStringLiteral("contacts"));
  ASSERT_TRUE(QDir().mkpath(standard));
  const QString key = kvp::AddressBook::folderDefaultsKey();
  defaults().removeObjectForKey(key);
  {
    KvAppGeneralPreferencePane pane;
    pane.loadNib();
    EXPECT_EQ(pane.addressBookPathLabel()->text(), QDir::toNativeSeparators(standard));
    // There is nothing to go back to while the standard folder is in use. The button becomes
    // available when another folder is stored.
    EXPECT_FALSE(pane.addressBookStandardButton()->isEnabled());
    pane.setFolderQuestion([&own](QWidget*) { return own.path(); });
    click(pane.addressBookChooseButton());
    EXPECT_EQ(defaults().stringForKey(key), own.path());
    EXPECT_EQ(kvp::AddressBook::folderPath(), own.path());
    EXPECT_EQ(pane.addressBookPathLabel()->text(), QDir::toNativeSeparators(own.path()));
    // Stops here if the button is disabled, since the click on it would then do nothing and the
    // checks after it would mislead.
    ASSERT_TRUE(pane.addressBookStandardButton()->isEnabled());
    click(pane.addressBookStandardButton());
    // Going back removes the key and doesn't store the standard path, so the folder goes on
    // following the data folder of the system.
    EXPECT_FALSE(defaults().hasStoredValueForKey(key));
    EXPECT_EQ(kvp::AddressBook::folderPath(), standard);
  }
  if (hadPrevious)
    qputenv("XDG_DATA_HOME", previous);
  else
    qunsetenv("XDG_DATA_HOME");
}

// ---- The stocks pane.

TEST_F(PanesTest, StocksPaneShowsTheCurrentRateAndStoresProfitOrLoss) {
  KvAppStocksPreferencePane pane;
  pane.loadNib();
  EXPECT_EQ(selectedTag(pane.stocksIndicationPopUpButton()), 0);
  EXPECT_EQ(KvAppPreferences::storedInteger(KvStockOrganizerLayer::kDisplayModeKey), 0);
  // The note beneath the address wraps to the lines its words need and none is cut off: the
  // pane is as tall as the note needs at its width, and a narrower pane needs more.
  const KvLabel* note = pane.quoteServiceNoteLabel();
  // The needed height can be a fraction, so it is rounded up before it is compared with the frame.
  const QRectF noteFrame = note->frame();
  EXPECT_LE(std::ceil(note->currentNeededSizeForWidth(noteFrame.width()).height()),
            noteFrame.height());
  const QRectF content = pane.paneContentView()->frame();
  // The pane's height has to be what it reports for its own width. The lines after this check the
  // margin of 20 points below the note, and that wrapping at 200 points takes more height than at
  // 800.
  EXPECT_EQ(content.height(), pane.neededHeightForWidth(content.width()));
  EXPECT_LE(noteFrame.bottom(), content.height() - 20);
  EXPECT_GT(pane.neededHeightForWidth(200), pane.neededHeightForWidth(800));
  RecordingObserver observer;
  choose(pane.stocksIndicationPopUpButton(), 2);
  EXPECT_EQ(KvAppPreferences::storedInteger(KvStockOrganizerLayer::kDisplayModeKey), 2);
  ASSERT_EQ(observer.posts.size(), 1);
  EXPECT_EQ(observer.posts.first(),
            qMakePair(KvStockOrganizerLayer::kDisplayModeChangedNotification,
                      KvStockOrganizerLayer::kDisplayModeKey));
}

// The quote service's address is the user's to set, https only; an empty field means none.
TEST_F(PanesTest, StocksPaneSetsTheQuoteServiceAddressHttpsOnly) {
  const QString key = KvCQuoteService::kServiceURLKey;
  // Starts without an address, so that the empty field and the invalid URL below don't depend on
  // what was stored before.
  defaults().removeObjectForKey(key);
  KvAppStocksPreferencePane pane;
  pane.loadNib();
  KvTextField* field = pane.quoteServiceTextField();
  ASSERT_TRUE(field);
  EXPECT_TRUE(field->text().isEmpty());
  EXPECT_FALSE(KvCQuoteService::baseURL().isValid());
  // Enters text as a user would: it empties the field, focuses it, types into the editor and
  // confirms with Return. The editor is there while the field has the focus, so the focus comes
  // first. A failed assertion in here leaves just this function, not the test.
  const auto type = [field](const QString& text) {
    field->setText(QString());
    field->focusWithCaret(0);
    ASSERT_TRUE(field->currentEditor());
    QTest::keyClicks(field->currentEditor(), text);
    QTest::keyClick(field->currentEditor(), Qt::Key_Return);
    QApplication::processEvents();
  };
  type(QStringLiteral("https://quotes.example.org/base"));
  EXPECT_EQ(defaults().stringForKey(key), QStringLiteral("https://quotes.example.org/base"));
  EXPECT_EQ(KvCQuoteService::baseURL(), QUrl(QStringLiteral("https://quotes.example.org/base")));
  // Refused, with a word, and the address stays as it was.
  for (const char* refused : {"http://quotes.example.org", "quotes.example.org", "https://"}) {
    type(QString::fromLatin1(refused));
    // The address accepted before is still stored after each refusal, so a typing mistake doesn't
    // lose a working service.
    EXPECT_EQ(defaults().stringForKey(key), QStringLiteral("https://quotes.example.org/base"))
        << refused;
    // The note label also serves for the refusal, with the refused text put into the message. Its
    // length changes with the address, so the checks below measure the label again for each case.
    EXPECT_EQ(pane.quoteServiceNoteLabel()->text(),
              kvp::tr("_APP_SETTINGS_QUOTE_SERVICE_REFUSED").arg(QString::fromLatin1(refused)));
    // The refusal, however long the address, shows whole.
    const KvLabel* note = pane.quoteServiceNoteLabel();
    EXPECT_LE(std::ceil(note->currentNeededSizeForWidth(note->frame().width()).height()),
              note->frame().height());
    EXPECT_LE(note->frame().bottom(), pane.paneContentView()->frame().height());
  }
  // With KV_SCREENSHOT_DIR set, saves a picture of the pane. It has to be taken here, while the
  // last refusal is still shown.
  if (const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR"); !folder.isEmpty())
    pane.paneContentView()->grab().save(QDir(folder).filePath("stocks-pane-refused.png"));
  type(QString());
  // An empty field removes the key, where a refused address leaves it alone. The label then goes
  // back to its usual note.
  EXPECT_FALSE(defaults().hasStoredValueForKey(key));
  EXPECT_EQ(pane.quoteServiceNoteLabel()->text(), kvp::tr("_APP_SETTINGS_QUOTE_SERVICE_NOTE"));
  // A second showing reads the stored address back.
  field->resignFirstResponder();
  // Changes the store behind the pane's back, after the field has given up the focus. The update
  // then has to bring the new address into the field.
  defaults().setObjectForKey(QStringLiteral("https://rates.example.net"), key);
  pane.update();
  EXPECT_EQ(field->text(), QStringLiteral("https://rates.example.net"));
  defaults().removeObjectForKey(key);
}

// ---- The pane pattern.

TEST_F(PanesTest, LoadingTwiceAddsNothingAndUnloadingReleasesTheView) {
  KvAppStocksPreferencePane pane;
  EXPECT_EQ(pane.nibName(), QStringLiteral("StocksPreferencePane"));
  EXPECT_FALSE(pane.paneName().isEmpty());
  EXPECT_EQ(pane.icon().size(), QSize(44, 44));
  pane.loadNib();
  // QPointer turns null when the widget is destroyed. A plain pointer couldn't show below that
  // unloading really deleted the view.
  QPointer<QWidget> view = pane.contentView();
  // Counts the widgets at every depth, so a second set of controls would be noticed wherever it
  // was added.
  const int children = view->findChildren<QWidget*>().size();
  pane.loadNib();
  EXPECT_EQ(pane.contentView(), view.data());
  EXPECT_EQ(view->findChildren<QWidget*>().size(), children);
  pane.unloadNib();
  EXPECT_TRUE(view.isNull());
  // The accessors have to return null after unloading and not point to deleted controls. Loading
  // once more then builds new ones.
  EXPECT_EQ(pane.stocksIndicationPopUpButton(), nullptr);
  pane.loadNib();
  EXPECT_NE(pane.stocksIndicationPopUpButton(), nullptr);
}

}  // namespace
}  // namespace kvpreftest
