/*
 * Builds the general settings pane, fills it from the stored preferences and writes each change
 * back. loadControls creates the controls once, with fixed frames for the upper rows; update then
 * copies stored values into them, and the change actions store what the user picked. From the
 * statistics description downwards the rows have no fixed place: layoutAdditions stacks them by
 * measured text height, so it has to run again whenever a text or a label's visibility changes.
 * The cloud folder takes a longer path, being checked for overlap with the application's own data
 * before it is stored and announced.
 */
#include "AddressBook.h"
#include "KvAppGeneralPreferencePane.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QFileDialog>

#include <cmath>

#include "BRAds.h"
#include "BreloraStats.h"
#include "FileDialogStartFolder.h"
#include "FontTable.h"
#include "KvAppPreferences.h"
#include "KvButton.h"
#include "KvCDatabaseManager.h"
#include "KvCDatabaseManagerInterface.h"
#include "KvCMainAppManager.h"
#include "KvCheckbox.h"
#include "KvHelper.h"
#include "KvLabel.h"
#include "KvMakerServicesConfig.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvPopUpButton.h"
#include "KvPreferencePane.h"
#include "KvTransactionListCtrl.h"
#include "KvView.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

namespace {

// Section labels start at x = 20 and their controls mostly at 40. The rows above kDescriptionTop
// are 26 or 30 apart; 370 is the statistics checkbox's 344 plus 26.
constexpr double kLabelWidth = 444;
constexpr double kRowHeight = 18;
constexpr double kDescriptionTop = 370;
constexpr double kDescriptionWidth = 408;
// Menu entries with no title key are separators (with their tag).
constexpr const char* kSeparator = nullptr;

// Shorthand for the one shared defaults object, so reads and writes in this pane go to the same
// store.
kvp::UserDefaults& defaults() { return kvp::UserDefaults::standardUserDefaults(); }

// The absolute, clean form of a folder path; the real one (links resolved) when it exists.
QString resolvedFolder(const QString& path) {
  // An empty path stays empty, which cloudFolderRefusalReason takes as "folder not known" and
  // skips.
  if (path.isEmpty()) return QString();
  const QFileInfo info(path);
  // Qt returns an empty canonical path for something that does not exist. The fallback then only
  // tidies the text: "/data/x/../y" becomes "/data/y", with links left unresolved.
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// Whether `inner` is `outer` or lies inside it.
bool liesInside(const QString& inner, const QString& outer) {
  if (inner == outer) return true;
  // The closing slash makes the match end at a folder boundary: "/data/app2" starts with
  // "/data/app" but not with "/data/app/". The root folder already ends in one and must not get a
  // second, or nothing would match it.
  const QString prefix = outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/');
  return inner.startsWith(prefix);
}

// Makes an empty small-type label as a child of `content`. It gets no frame here, because the
// height depends on the text set later; layoutAdditions measures and places it.
KvLabel* descriptionLabel(KvView& content) {
  KvLabel* label = KvPreferencePane::createSettingsLabelWithText(QString());
  label->setParent(&content);
  label->setFont(kvp::FontTable::systemFont(11));
  label->setTextColor(KvPreferencePane::settingsTextColor());
  label->setLineBreakMode(0);  // wrapped by words to the height measured for it
  return label;
}

// Rounded up so that a fractional height never cuts the last line: 41.2 becomes 42.
double neededHeight(const KvLabel* label, double width) {
  return std::ceil(label->currentNeededSizeForWidth(width).height());
}

}  // namespace

// Only the title key, identifier and icon are handed on here; the controls wait for loadControls.
KvAppGeneralPreferencePane::KvAppGeneralPreferencePane()
    : KvAppPreferencePane("_GENERAL", identifier(), "settings_prefs.svg") {}

// Unloading has to happen in this destructor: once the base destructor runs, virtual calls no
// longer reach this class's overrides such as forgetControls.
KvAppGeneralPreferencePane::~KvAppGeneralPreferencePane() { unloadNib(); }

// Each control is made only while its field is null, so a repeated call keeps the existing
// controls and fills gaps. Labels given y = 0 are only parked there until layoutAdditions, at the
// end, moves them to their real row.
void KvAppGeneralPreferencePane::loadControls(KvView& content) {
  const auto label = [&](QPointer<KvLabel>& field, double y, const char* key) {
    if (field) return;
    field = KvPreferencePane::createSettingsLabelWithText(kvp::tr(key));
    field->setParent(&content);
    field->setFrame(QRectF(20, y, kLabelWidth, kRowHeight));
  };
  // Builds a pop-up from pairs of title key and tag. The tag is the preference value itself: the
  // change actions store it, and update selects by the stored number. An entry with a null key
  // becomes a separator without an action.
  const auto popUp = [&](QPointer<KvPopUpButton>& field, double y,
                         std::initializer_list<MenuEntry> entries,
                         void (KvAppGeneralPreferencePane::*action)(KvMenuItem&)) {
    if (field) return;
    field = KvPreferencePane::createSettingsPopUpButton();
    auto* menu = new KvMenu();  // owned by the pop-up
    for (const auto& [key, tag] : entries) {
      auto* item =
          key ? new KvMenuItem(kvp::tr(key), QImage(), QString(), this,
                               [this, action](KvMenuItem& chosen) { (this->*action)(chosen); })
              : new KvMenuItem();
      item->setSeparator(key == kSeparator);
      item->setTag(tag);
      menu->addItem(item);
    }
    field->setMenu(menu);
    field->setParent(&content);
    field->setFrame(QRectF(40, y, 200, KvPreferencePane::paneButtonHeight));
  };
  // The action is a member pointer bound to this pane, and it receives the checkbox so that it can
  // compare it with its own field.
  const auto checkbox = [&](QPointer<KvCheckbox>& field, QRectF frame, const char* key,
                            void (KvAppGeneralPreferencePane::*action)(KvCheckbox&)) {
    if (field) return;
    field = makeCheckbox(key, [this, action](KvCheckbox& sender) { (this->*action)(sender); });
    field->setParent(&content);
    field->setFrame(frame);
  };

  label(firstWeekdayLabel_, 20, "_FIRST_WEEKDAY");
  // The tags count from Saturday = 0 and Sunday = 1, while the list starts on Monday. Choosing
  // Wednesday therefore stores 4, not its position 2; entries may be reordered but must keep their
  // tags.
  popUp(firstWeekdayPopUp_, 46,
        {{"_MONDAY", 2},
         {"_TUESDAY", 3},
         {"_WEDNESDAY", 4},
         {"_THURSDAY", 5},
         {"_FRIDAY", 6},
         {"_SATURDAY", 0},
         {"_SUNDAY", 1}},
        &KvAppGeneralPreferencePane::firstWeekdayChanged);
  label(standardLoadIntervalLabel_, 76, "_STANDARD_LOAD_INTERVALL");
  // popUp checks the field too, but this outer test also keeps the preselection below from
  // resetting the choice in a control that already exists.
  if (!standardLoadIntervalPopUp_) {
    // Positive tags are seconds: 900 is 15 minutes, 7200 is 120. The separators carry -128 and
    // -129 so that they cannot be mistaken for the real choices -1 and 0.
    popUp(standardLoadIntervalPopUp_, 102,
          {{"_ACC_SETTINGS_INTERVAL_START_UP", -1},
           {kSeparator, -128},
           {"_ACC_SETTINGS_INTERVAL_MANUALLY", 0},
           {kSeparator, -129},
           {"_ACC_SETTINGS_INTERVAL_15", 900},
           {"_ACC_SETTINGS_INTERVAL_30", 1800},
           {"_ACC_SETTINGS_INTERVAL_60", 3600},
           {"_ACC_SETTINGS_INTERVAL_120", 7200}},
          &KvAppGeneralPreferencePane::onlineUpdateIntervalChanged);
    // Shows the manual entry until update puts the stored interval in its place.
    standardLoadIntervalPopUp_->selectItemWithTag(0);
  }
  label(startupSectionLabel_, 132, "_APP_SETTINGS_STARTUP_SECTION");
  popUp(startupSectionPopUp_, 158, {{"_OVERVIEW", 0}, {"_FINANCES", 1}},
        &KvAppGeneralPreferencePane::startSectionChanged);
  label(reconcileAvailableLabel_, 188, "_RECONCILE");
  checkbox(reconcileAvailabelCheckbox_, QRectF(40, 214, 200, kRowHeight),
           "_APP_SETTINGS_SECTION_RECONCILE_ENABLE_TITLE",
           &KvAppGeneralPreferencePane::reconcilingAvailabilityChanged);
  label(databasesLabel_, 240, "_DATABASES");
  checkbox(openLastDatabaseAfterLaunchCheckbox_, QRectF(40, 266, 400, kRowHeight),
           "_APP_SETTINGS_SECTION_OPEN_LAST_DB_AFTER_LAUNCH",
           &KvAppGeneralPreferencePane::openLastDBAfterLaunchChanged);
  checkbox(closeDatabaseManagerAfterOpeningDatabaseCheckbox_, QRectF(40, 292, 400, kRowHeight),
           "_APP_SETTINGS_CLOSE_DATABASEMANAGER_AFTER_OPENING_DATABASE_TITLE",
           &KvAppGeneralPreferencePane::closeDBManagerAfterOpeningDBChanged);
  checkbox(wifiSyncActiveCheckbox_, QRectF(20, 318, 420, kRowHeight),
           "_APP_SETTINGS_WIFI_SYNC_ACTIVE", &KvAppGeneralPreferencePane::wifiSyncActiveChanged);
  // The field is set for certain here, since the call above has just created it or found it in
  // place.
  wifiSyncActiveCheckbox_->setCheckboxStyle(0);
  // The handler ignores its sender, because statsSendingChanged reads the state from the field.
  if (!sendStatsCheckBox_) {
    sendStatsCheckBox_ =
        makeCheckbox("_SEND_STATS_BUTTON", [this](KvCheckbox&) { statsSendingChanged(); });
    sendStatsCheckBox_->setParent(&content);
    sendStatsCheckBox_->setFrame(QRectF(20, 344, 420, kRowHeight));
    sendStatsCheckBox_->setCheckboxStyle(0);
  }
  if (!sendStatsDescLabel_) {
    sendStatsDescLabel_ = descriptionLabel(content);
    // The translated text needs a place marker such as %1, which takes the application's name.
    sendStatsDescLabel_->setText(
        kvp::tr("_SEND_STATS_DESC").arg(KvCMainAppManager::applicationNameString()));
  }
  // The text is fixed; update decides whether the label shows.
  if (!sendStatsUnavailableLabel_) {
    sendStatsUnavailableLabel_ = descriptionLabel(content);
    sendStatsUnavailableLabel_->setText(kvp::tr("_SEND_STATS_UNAVAILABLE"));
  }

  // This application's additions: the cloud folder and the maker's messages.
  label(cloudFolderLabel_, 0, "_APP_SETTINGS_CLOUD_FOLDER_TITLE");
  if (!cloudFolderPathLabel_) {
    cloudFolderPathLabel_ = descriptionLabel(content);
    cloudFolderPathLabel_->setFont(kvp::FontTable::systemFont(13));
    // Replaces the word wrapping set by descriptionLabel: layoutAdditions gives the path a single
    // row, however long it is.
    cloudFolderPathLabel_->setLineBreakMode(5);  // the middle of a long path goes
  }
  // Takes a plain function and drops the value the button passes along. No frame is set, because
  // the width depends on the translated title and is measured in layoutAdditions.
  const auto button = [&](QPointer<KvButton>& field, const char* key, const char* action,
                          std::function<void()> perform) {
    if (field) return;
    field = KvPreferencePane::createSettingsButton();
    field->setParent(&content);
    field->setText(kvp::tr(key));
    field->setActionForTarget(QLatin1String(action), this,
                              [perform](const QVariant&) { perform(); });
  };
  button(cloudFolderChooseButton_, "_APP_SETTINGS_CLOUD_FOLDER_CHOOSE",
         "chooseCloudFolder:", [this] { chooseCloudFolder(); });
  button(cloudFolderClearButton_, "_APP_SETTINGS_CLOUD_FOLDER_CLEAR",
         "clearCloudFolder:", [this] { clearCloudFolder(); });
  // Starts hidden, so it takes no room until showCloudFolderRefusal has a reason to show.
  if (!cloudFolderRefusalLabel_) {
    cloudFolderRefusalLabel_ = descriptionLabel(content);
    cloudFolderRefusalLabel_->setTextColor(KvColor::kavaroWarningColor());
    cloudFolderRefusalLabel_->hide();
  }
  label(addressBookLabel_, 0, "_APP_SETTINGS_ADDRESS_BOOK_TITLE");
  if (!addressBookPathLabel_) {
    addressBookPathLabel_ = descriptionLabel(content);
    addressBookPathLabel_->setFont(kvp::FontTable::systemFont(13));
    addressBookPathLabel_->setLineBreakMode(5);
  }
  button(addressBookChooseButton_, "_APP_SETTINGS_ADDRESS_BOOK_CHOOSE",
         "chooseAddressBookFolder:", [this] { chooseAddressBookFolder(); });
  button(addressBookStandardButton_, "_APP_SETTINGS_ADDRESS_BOOK_STANDARD",
         "useStandardAddressBookFolder:", [this] { useStandardAddressBookFolder(); });
  if (!makerMessagesCheckbox_) {
    makerMessagesCheckbox_ =
        makeCheckbox("_APP_SETTINGS_MAKER_MESSAGES",
                     [this](KvCheckbox& sender) { makerMessagesChanged(sender); });
    makerMessagesCheckbox_->setParent(&content);
    makerMessagesCheckbox_->setCheckboxStyle(0);
  }
  if (!makerMessagesUnavailableLabel_) {
    makerMessagesUnavailableLabel_ = descriptionLabel(content);
    makerMessagesUnavailableLabel_->setText(kvp::tr("_APP_SETTINGS_MAKER_MESSAGES_UNAVAILABLE"));
  }
  // Must stay last: it uses the controls made above and checks only one of them for null.
  layoutAdditions();
}

// Clears the pointers without deleting the controls. loadControls skips a field that is not null,
// so a newly added control needs its field listed here as well, or it could be left out of the
// next build.
void KvAppGeneralPreferencePane::forgetControls() {
  for (QPointer<KvLabel>* field :
       {&firstWeekdayLabel_, &standardLoadIntervalLabel_, &startupSectionLabel_,
        &reconcileAvailableLabel_, &databasesLabel_, &sendStatsDescLabel_,
        &sendStatsUnavailableLabel_, &cloudFolderLabel_, &cloudFolderPathLabel_,
        &cloudFolderRefusalLabel_, &makerMessagesUnavailableLabel_, &addressBookLabel_,
        &addressBookPathLabel_})
    *field = nullptr;
  for (QPointer<KvPopUpButton>* field :
       {&firstWeekdayPopUp_, &standardLoadIntervalPopUp_, &startupSectionPopUp_})
    *field = nullptr;
  for (QPointer<KvCheckbox>* field :
       {&reconcileAvailabelCheckbox_, &openLastDatabaseAfterLaunchCheckbox_,
        &closeDatabaseManagerAfterOpeningDatabaseCheckbox_, &wifiSyncActiveCheckbox_,
        &sendStatsCheckBox_, &makerMessagesCheckbox_})
    *field = nullptr;
  cloudFolderChooseButton_ = nullptr;
  cloudFolderClearButton_ = nullptr;
  addressBookChooseButton_ = nullptr;
  addressBookStandardButton_ = nullptr;
}

// Places everything from the statistics description down, carrying y from row to row, and then
// fits the pane's height. It may run at any time: before loading it does nothing. The test of
// sendStatsDescLabel_ stands for all the controls, which are created and forgotten together.
void KvAppGeneralPreferencePane::layoutAdditions() {
  KvView* content = paneContentView();
  if (!content || !sendStatsDescLabel_) return;
  // With a measured height of 41.2 the label gets 42 and covers 370 to 412, so the next row starts
  // at y = 420.
  const double descriptionHeight = neededHeight(sendStatsDescLabel_, kDescriptionWidth);
  sendStatsDescLabel_->setFrame(QRectF(40, kDescriptionTop, kDescriptionWidth, descriptionHeight));
  double y = kDescriptionTop + descriptionHeight + 8;
  // A hidden label takes neither height nor gap, so the rows below it close up.
  const auto place = [&y](KvLabel* label) {
    if (label->isHidden()) return;
    const double height = neededHeight(label, kDescriptionWidth);
    label->setFrame(QRectF(40, y, kDescriptionWidth, height));
    y += height + 8;
  };
  place(sendStatsUnavailableLabel_);
  // Extra space before a new section: 12 on top of the 8 left by the row above.
  y += 12;
  cloudFolderLabel_->setFrame(QRectF(20, y, kLabelWidth, kRowHeight));
  y += 26;
  cloudFolderPathLabel_->setFrame(QRectF(40, y, kDescriptionWidth, kRowHeight));
  y += 24;
  double x = 40;
  for (KvButton* field : {cloudFolderChooseButton_.data(), cloudFolderClearButton_.data()}) {
    // Buttons are as wide as their translated title. A needed width of 80.3 gives 81; if the frame
    // stays at that, it ends at 121 and the next button starts at 129.
    const double width = std::ceil(field->neededWidth());
    field->setFrame(QRectF(x, y, width, KvPreferencePane::paneButtonHeight));
    // The system look widens a low button's frame for its bezel: the next one follows the frame.
    x = field->frame().right() + 8;
  }
  y += KvPreferencePane::paneButtonHeight + 8;
  // Sits directly below the cloud folder buttons and, when shown, pushes the address book section
  // down.
  place(cloudFolderRefusalLabel_);
  y += 4;
  addressBookLabel_->setFrame(QRectF(20, y, kLabelWidth, kRowHeight));
  y += 26;
  addressBookPathLabel_->setFrame(QRectF(40, y, kDescriptionWidth, kRowHeight));
  y += 24;
  x = 40;
  for (KvButton* field : {addressBookChooseButton_.data(), addressBookStandardButton_.data()}) {
    const double width = std::ceil(field->neededWidth());
    field->setFrame(QRectF(x, y, width, KvPreferencePane::paneButtonHeight));
    x = field->frame().right() + 8;
  }
  y += KvPreferencePane::paneButtonHeight + 12;
  makerMessagesCheckbox_->setFrame(QRectF(20, y, 420, kRowHeight));
  y += 26;
  place(makerMessagesUnavailableLabel_);
  // Only the height follows the rows, with 12 left below the last one; the width stays as it is.
  content->setFrameSize(QSizeF(content->bounds().width(), std::ceil(y + 12)));
}

// Copies the stored state into the controls and may be called before they exist. Where one
// control's test covers a second one, such as the path label and its clear button, it relies on
// loadControls having made both.
void KvAppGeneralPreferencePane::update() {
  showInteger(firstWeekdayPopUp_, KvHelper::firstWeekdayKey());
  showInteger(standardLoadIntervalPopUp_, KvAppPreferences::accountRefreshIntervalKey());
  showInteger(startupSectionPopUp_, KvOpenDatabaseGuiCtrl::startSectionKey());
  if (wifiSyncActiveCheckbox_)
    wifiSyncActiveCheckbox_->setIsON(KvAppPreferences::hasWLANSyncEnabled());
  showBoolean(reconcileAvailabelCheckbox_, KvTransactionListCtrl::reconcilingAvailabilityKey());
  showBoolean(openLastDatabaseAfterLaunchCheckbox_, KvCDatabaseManager::kOpenLastDatabaseKey);
  showBoolean(closeDatabaseManagerAfterOpeningDatabaseCheckbox_,
              KvCDatabaseManager::kCloseManagerAfterOpenKey);
  const KvMakerServicesConfig& config = KvMakerServicesConfig::current();
  // Without a statistics address the checkbox still shows the stored choice but cannot be changed,
  // and the label beneath explains why.
  if (sendStatsCheckBox_) {
    sendStatsCheckBox_->setIsON(BreloraStats::sharedStats().collectingStatsAllowed());
    sendStatsCheckBox_->setEnabled(config.hasStatisticsURL());
    sendStatsUnavailableLabel_->setHidden(config.hasStatisticsURL());
  }
  if (cloudFolderPathLabel_) {
    const QString path = defaults().stringForKey(KvCDatabaseManagerInterface::cloudFolderPathKey());
    cloudFolderPathLabel_->setText(path.isEmpty() ? kvp::tr("_APP_SETTINGS_CLOUD_FOLDER_NONE")
                                                  : QDir::toNativeSeparators(path));
    // There is something to clear only while a path is stored.
    cloudFolderClearButton_->setEnabled(!path.isEmpty());
  }
  if (addressBookPathLabel_) {
    const QString path = kvp::AddressBook::folderPath();
    addressBookPathLabel_->setText(path.isEmpty() ? kvp::tr("_APP_SETTINGS_ADDRESS_BOOK_NONE")
                                                  : QDir::toNativeSeparators(path));
    // Depends on a value being stored, not on the path shown, because removing that value is all
    // the button does.
    addressBookStandardButton_->setEnabled(
        defaults().hasStoredValueForKey(kvp::AddressBook::folderDefaultsKey()));
  }
  if (makerMessagesCheckbox_) {
    const bool available = !config.campaignURL().isEmpty();
    // No stored value counts as off, so the messages stay off until the user ticks the box.
    makerMessagesCheckbox_->setIsON(
        KvAppPreferences::storedBoolean(BRAds::makerMessagesAllowedKey()).value_or(false));
    makerMessagesCheckbox_->setEnabled(available);
    makerMessagesUnavailableLabel_->setHidden(available);
  }
  // The labels hidden or shown above change which rows take up room.
  layoutAdditions();
}

// The tag is stored as it stands, so Sunday stores 1. This menu has no separators to filter out.
void KvAppGeneralPreferencePane::firstWeekdayChanged(KvMenuItem& sender) {
  KvAppPreferences::storeAndAnnounce(KvHelper::firstWeekdayKey(), sender.tag());
}

void KvAppGeneralPreferencePane::onlineUpdateIntervalChanged(KvMenuItem& sender) {
  // Otherwise a separator's tag, -128 or -129, could be stored as an interval.
  if (sender.isSeparator()) return;
  KvAppPreferences::storeAndAnnounce(KvAppPreferences::accountRefreshIntervalKey(), sender.tag());
}

void KvAppGeneralPreferencePane::startSectionChanged(KvMenuItem& sender) {
  KvAppPreferences::storeAndAnnounce(KvOpenDatabaseGuiCtrl::startSectionKey(), sender.tag());
}

void KvAppGeneralPreferencePane::reconcilingAvailabilityChanged(KvCheckbox& sender) {
  // Accepts only the pane's own checkbox. While the controls are not loaded the field is null and
  // matches no sender, so nothing is stored.
  if (&sender != reconcileAvailabelCheckbox_) return;
  // Counts that the setting was changed, whichever way it went. The counter is found by this exact
  // string, so a different spelling would count separately.
  BreloraStats::sharedStats().incrementCounterForStatsKey(
      QStringLiteral("use_reconile_feature_changed"));
  KvAppPreferences::storeAndAnnounce(KvTransactionListCtrl::reconcilingAvailabilityKey(),
                                     sender.isON());
}

void KvAppGeneralPreferencePane::openLastDBAfterLaunchChanged(KvCheckbox& sender) {
  if (&sender != openLastDatabaseAfterLaunchCheckbox_) return;
  BreloraStats::sharedStats().incrementCounterForStatsKey(
      QStringLiteral("open_last_db_after_launch_changed"));
  KvAppPreferences::storeAndAnnounce(KvCDatabaseManager::kOpenLastDatabaseKey, sender.isON());
}

// Guarded like the two actions above, but without a statistics counter.
void KvAppGeneralPreferencePane::closeDBManagerAfterOpeningDBChanged(KvCheckbox& sender) {
  if (&sender != closeDatabaseManagerAfterOpeningDatabaseCheckbox_) return;
  KvAppPreferences::storeAndAnnounce(KvCDatabaseManager::kCloseManagerAfterOpenKey, sender.isON());
}

// Reads the pane's own checkbox instead of the sender and goes through the setter that pairs with
// hasWLANSyncEnabled, which update reads.
void KvAppGeneralPreferencePane::wifiSyncActiveChanged(KvCheckbox& /*sender*/) {
  if (!wifiSyncActiveCheckbox_) return;
  KvAppPreferences::setWLANSyncEnabled(wifiSyncActiveCheckbox_->isON());
}

// Goes through BreloraStats, the same object update asks, so the checkbox shows what that object
// holds.
void KvAppGeneralPreferencePane::statsSendingChanged() {
  if (!sendStatsCheckBox_) return;
  BreloraStats::sharedStats().setCollectingStatsAllowed(sendStatsCheckBox_->isON());
}

void KvAppGeneralPreferencePane::makerMessagesChanged(KvCheckbox& sender) {
  if (&sender != makerMessagesCheckbox_) return;
  // Written straight to the defaults, without the storeAndAnnounce used by the other checkbox
  // actions.
  defaults().setBoolForKey(sender.isON(), BRAds::makerMessagesAllowedKey());
}

// Returns an empty string for a usable folder, otherwise the translated reason to show. Existence
// is tested before writability, since a missing folder is not writable either and would get the
// less helpful message.
QString KvAppGeneralPreferencePane::cloudFolderRefusalReason(const QString& path,
                                                             const QString& basisFolder,
                                                             const QString& databasesFolder) {
  const QFileInfo info(path);
  if (path.isEmpty() || !info.exists() || !info.isDir())
    return kvp::tr("_APP_SETTINGS_CLOUD_FOLDER_MISSING");
  if (!info.isWritable()) return kvp::tr("_APP_SETTINGS_CLOUD_FOLDER_NOT_WRITABLE");
  // The folder is known to exist by now, so links are resolved and a link leading into the data
  // folder is judged by its target.
  const QString folder = resolvedFolder(path);
  for (const QString& own : {resolvedFolder(basisFolder), resolvedFolder(databasesFolder)}) {
    // An empty outer path must not reach liesInside: its prefix would become "/", which every
    // absolute Unix path starts with, and each folder would be refused.
    if (own.isEmpty()) continue;
    // Both directions count. With data in /home/a/Data, the choices /home/a/Data/Cloud (inside it)
    // and /home/a (around it) are refused, while /home/a/Data2 passes.
    if (liesInside(folder, own) || liesInside(own, folder))
      return kvp::tr("_APP_SETTINGS_CLOUD_FOLDER_OVERLAPS_DATA")
          .arg(KvCMainAppManager::applicationNameString());
  }
  return QString();
}

// An empty reason clears and hides the message. The rows below move either way, hence the new
// layout.
void KvAppGeneralPreferencePane::showCloudFolderRefusal(const QString& reason) {
  if (!cloudFolderRefusalLabel_) return;
  cloudFolderRefusalLabel_->setText(reason);
  cloudFolderRefusalLabel_->setHidden(reason.isEmpty());
  layoutAdditions();
}

// Returns whether the folder was accepted. A refused one leaves the stored path untouched and
// shows the reason in the pane.
bool KvAppGeneralPreferencePane::setCloudFolderPath(const QString& path) {
  // Stays empty when there is no main or database manager yet; the check then covers the basis
  // folder alone.
  QString databasesFolder;
  if (const KvCMainAppManager* main = KvCMainAppManager::defaultManager())
    if (const KvCDatabaseManager* databases = main->theDatabaseManager())
      databasesFolder = databases->databasesFolderURL().toLocalFile();
  const QString reason = cloudFolderRefusalReason(
      path, KvCMainAppManager::basisFolderURL().toLocalFile(), databasesFolder);
  // Also called when there is no reason, to take away the message of an earlier refusal.
  showCloudFolderRefusal(reason);
  if (!reason.isEmpty()) return false;
  const QString key = KvCDatabaseManagerInterface::cloudFolderPathKey();
  // Stored in resolved form, and before the notification, so that an observer reading the defaults
  // finds the new path.
  defaults().setObjectForKey(resolvedFolder(path), key);
  kvp::NotificationCenter::defaultCenter().post(
      KvCDatabaseManagerInterface::cloudFolderPathChangedNotification(), nullptr,
      {{kvp::UserDefaults::changedKeyUserInfoKey(), key}});
  update();
  return true;
}

// Removes the stored path and any refusal message. The notification goes out only if there was a
// value to remove, so a second call announces nothing.
void KvAppGeneralPreferencePane::clearCloudFolder() {
  const QString key = KvCDatabaseManagerInterface::cloudFolderPathKey();
  showCloudFolderRefusal(QString());
  if (defaults().hasStoredValueForKey(key)) {
    defaults().removeObjectForKey(key);
    kvp::NotificationCenter::defaultCenter().post(
        KvCDatabaseManagerInterface::cloudFolderPathChangedNotification(), nullptr,
        {{kvp::UserDefaults::changedKeyUserInfoKey(), key}});
  }
  update();
}

// Asks for a folder, through folderQuestion_ when one is set and otherwise with the dialog. The
// pane's window becomes the parent, or none if there is no content view.
void KvAppGeneralPreferencePane::chooseCloudFolder() {
  QWidget* parent = paneContentView() ? paneContentView()->window() : nullptr;
  QString path;
  if (folderQuestion_) {
    path = folderQuestion_(parent);
  } else {
    const QString current =
        defaults().stringForKey(KvCDatabaseManagerInterface::cloudFolderPathKey());
    path = QFileDialog::getExistingDirectory(
        parent, kvp::tr("_APP_SETTINGS_CLOUD_FOLDER_DIALOG_TITLE"),
        kvp::fileDialogStartFolder(QString(), current),
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  }
  // Cancelling gives an empty path, which leaves the stored folder and any message as they were.
  if (!path.isEmpty()) setCloudFolderPath(path);
}

// Asks in the same way as chooseCloudFolder, but the chosen folder is stored without the overlap
// check and without a notification from here.
void KvAppGeneralPreferencePane::chooseAddressBookFolder() {
  QWidget* parent = paneContentView() ? paneContentView()->window() : nullptr;
  QString path;
  if (folderQuestion_) {
    path = folderQuestion_(parent);
  } else {
    const QString current = kvp::AddressBook::folderPath();
    path = QFileDialog::getExistingDirectory(
        parent, kvp::tr("_APP_SETTINGS_ADDRESS_BOOK_TITLE"),
        kvp::fileDialogStartFolder(QString(), current),
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  }
  if (path.isEmpty()) return;
  // Made absolute so that the stored path does not depend on the working directory.
  defaults().setObjectForKey(QDir(path).absolutePath(), kvp::AddressBook::folderDefaultsKey());
  update();
}

// Deletes the stored value instead of writing a path in its place; update then finds none and
// disables the button.
void KvAppGeneralPreferencePane::useStandardAddressBookFolder() {
  defaults().removeObjectForKey(kvp::AddressBook::folderDefaultsKey());
  update();
}

// Does nothing until the controls are loaded.
void KvAppGeneralPreferencePane::focusCloudFolderChooser() {
  if (cloudFolderChooseButton_) cloudFolderChooseButton_->setFocus(Qt::OtherFocusReason);
}

// ---- Accessors (the controls are only forward-declared in the header).

KvPopUpButton* KvAppGeneralPreferencePane::firstWeekdayPopUp() const { return firstWeekdayPopUp_; }
// Like the other accessors, returns null before loading and after forgetControls, so callers have
// to check. The control belongs to the pane's view and must not be deleted by the caller.
KvPopUpButton* KvAppGeneralPreferencePane::standardLoadIntervalPopUp() const {
  return standardLoadIntervalPopUp_;
}
KvPopUpButton* KvAppGeneralPreferencePane::startupSectionPopUp() const {
  return startupSectionPopUp_;
}
KvCheckbox* KvAppGeneralPreferencePane::reconcileAvailabelCheckbox() const {
  return reconcileAvailabelCheckbox_;
}
KvCheckbox* KvAppGeneralPreferencePane::openLastDatabaseAfterLaunchCheckbox() const {
  return openLastDatabaseAfterLaunchCheckbox_;
}
KvCheckbox* KvAppGeneralPreferencePane::closeDatabaseManagerAfterOpeningDatabaseCheckbox() const {
  return closeDatabaseManagerAfterOpeningDatabaseCheckbox_;
}
KvCheckbox* KvAppGeneralPreferencePane::wifiSyncActiveCheckbox() const {
  return wifiSyncActiveCheckbox_;
}
KvCheckbox* KvAppGeneralPreferencePane::sendStatsCheckBox() const { return sendStatsCheckBox_; }
KvLabel* KvAppGeneralPreferencePane::sendStatsDescLabel() const { return sendStatsDescLabel_; }
KvLabel* KvAppGeneralPreferencePane::sendStatsUnavailableLabel() const {
  return sendStatsUnavailableLabel_;
}
// The text is for display, with native separators or the wording for "none"; the path itself is to
// be read from the defaults.
KvLabel* KvAppGeneralPreferencePane::cloudFolderPathLabel() const { return cloudFolderPathLabel_; }
KvLabel* KvAppGeneralPreferencePane::cloudFolderRefusalLabel() const {
  return cloudFolderRefusalLabel_;
}
KvButton* KvAppGeneralPreferencePane::cloudFolderChooseButton() const {
  return cloudFolderChooseButton_;
}
KvButton* KvAppGeneralPreferencePane::cloudFolderClearButton() const {
  return cloudFolderClearButton_;
}
KvCheckbox* KvAppGeneralPreferencePane::makerMessagesCheckbox() const {
  return makerMessagesCheckbox_;
}
// Hidden by update as long as a campaign address is configured.
KvLabel* KvAppGeneralPreferencePane::makerMessagesUnavailableLabel() const {
  return makerMessagesUnavailableLabel_;
}

KvLabel* KvAppGeneralPreferencePane::addressBookPathLabel() const { return addressBookPathLabel_; }
KvButton* KvAppGeneralPreferencePane::addressBookChooseButton() const {
  return addressBookChooseButton_;
}
// Disabled by update while no address book folder is stored.
KvButton* KvAppGeneralPreferencePane::addressBookStandardButton() const {
  return addressBookStandardButton_;
}
