// The saved-passwords pane on a user's database with the file keychain in the test's home: the
// list built from the keychain services and the allowed devices, deleting each kind of entry,
// and the database password flows (add, change, remove, remember) through the real dialogs.
#include "SettingsTestSupport.h"

#include "KvAlert.h"
#include "KvCOpenDatabaseManager.h"
#include "DarkThemeSwitch.h"
#include "BusySheetLatch.h"
#include "KvBusySheet.h"
#include "KvButton.h"
#include "KvCDatabaseManagerInterface.h"
#include "KvCMainAppManagerInterface.h"
#include "KvCOnlineImageManager.h"
#include "KvCheckbox.h"
#include "KvErrorLogger.h"
#include "KvImageView.h"
#include "KvKeyChainPrefPanView.h"
#include "KvKeyDerivation.h"
#include "KvKeychainController.h"
#include "KvKeychainPrefPane.h"
#include "KvLabel.h"
#include "KvOsxTableView.h"
#include "KvSectionView.h"
#include "KvSimpleTableViewCellView.h"
#include "KvViewBorderedContainerView.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "QtPrinting.h"
#include "SVGDataSource.h"
#include "UserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileDevice>
#include <QtCore/QStandardPaths>
#include <QtCore/QSemaphore>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <cstdlib>

using namespace settingstest;
using Kind = KvPreferencePaneInterface::Kind;
using SectionKind = KvKeychainPrefPane::SectionKind;

namespace {

// No package is registered under this ID in these tests, so its saved password has to appear under
// the unknown-database title.
const QString kOtherDatabaseID = QStringLiteral("A1B2-C3D4-E5F6-0708-0910-1112-131415161718");
// A database made by this program: its ID is an upper-case UUID.
const QString kKnownDatabaseID = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
// A demo database's ID is a UUID with a prefix. The look table pairs it with a bare UUID that has
// no package: the prefixed ID resolves to "Demo", the bare one to the unknown title.
const QString kKnownDemoDatabaseID =
    QStringLiteral("DEMODBKV4!0E984725-C51C-4BF4-9960-E1C80E27ABA0");

// Empties the four password services account by account, then replaces the allowed-devices map,
// which lives in the user defaults and not in the keychain. It runs before and after each test,
// and again for each deletion case, so that row counts start from a known state.
void clearKeychain() {
  const QString services[] = {KvKeychainController::hbciPinServiceName(),
                              KvKeychainController::ofxPinServiceName(),
                              KvKeychainController::genericServiceName(),
                              KvKeychainController::databasePasswordServiceName()};
  for (const QString& service : services)
    for (const QString& name : KvKeychainController::getPasswordNamesForService(service))
      KvKeychainController::deletePasswordForServiceAccount(service, name);
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(
      QVariantMap(), KvKeychainPrefPane::devicesWiFiSyncAlwaysAllowedKey());
}

// The database manager of the tests: package names "<ID> - <name>", and iCloud as set.
class FakeDatabaseManager : public KvCDatabaseManagerInterface {
 public:
  // One answer for every URL. The password flow switches it on to check that removal is refused,
  // then off again so that removal can go on.
  bool inICloud = false;
  QMap<QString, QList<QUrl>> packages;  // database ID -> its packages, in the list's order
  // QMap::value gives an empty list for an unregistered ID; the pane then has no package name to
  // show for that entry.
  QList<QUrl> databasesWithDatabaseID(const QString& id) override { return packages.value(id); }
  void closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(const QUrl&, bool, bool) override {}
  bool isDatabaseSyncedWithiCloud(const QUrl&) override { return inICloud; }
};

// Answers the database-password question with the next queued answer (none: cancel).
class FakeMainAppManager : public KvCMainAppManagerInterface {
 public:
  FakeDatabaseManager databases;
  // Used up from the front, one per question. Once it is empty, further questions count as
  // cancelled, so a test must queue an answer before it clicks.
  QStringList answers;
  // Counts questions whether they are answered or cancelled. Tests set it to 0 before a click to
  // show that a flow asked for no password.
  int asked = 0;
  // Errors that arrive through the application manager are kept here, apart from those the pane
  // hands to its own presenter.
  QList<KvErrorPtr> presented;
  KvCDatabaseManagerInterface* databaseManager() override { return &databases; }
  void presentError(const KvErrorPtr& error) override { presented << error; }
  bool askUserForDatabasePasswordFor(
      const QUrl&, KvErrorPtr*, const std::function<void(const QString&, const QVariant&)>& result,
      const std::function<void(const QVariant&)>& cancel, const QVariant& userInfo,
      KvCOpenDatabaseManager*) override {
    // Either callback runs before this method returns, and userInfo goes back unchanged. A button
    // click in a test therefore comes back with the password step already finished, and the next
    // line can look at its result.
    ++asked;
    if (answers.isEmpty())
      cancel(userInfo);
    else
      result(answers.takeFirst(), userInfo);
    // True for a cancelled question as well: the question was dealt with, and its outcome travels
    // through the callbacks.
    return true;
  }
};

class KeychainPaneTest : public SettingsFixture {
 protected:
  // The keychain is emptied and the fake manager installed before the base fixture is set up, so
  // whatever that builds already finds both in place.
  void SetUp() override {
    clearKeychain();
    KvCMainAppManagerInterface::setDefaultManager(&main);
    // A fatal failure inside the base SetUp only leaves that function; the macro makes this one
    // stop too, before db is used.
    ASSERT_NO_FATAL_FAILURE(SettingsFixture::SetUp());
    // The database ID is the account name under which the password is saved, so an empty one would
    // make the keychain checks meaningless.
    ASSERT_FALSE(db->databaseID().isEmpty());
  }
  // Runs in the reverse order of SetUp: the base fixture is taken down while the fake manager is
  // still installed. The default pointer is cleared afterwards because it points to a member that
  // dies with this fixture.
  void TearDown() override {
    SettingsFixture::TearDown();
    KvCMainAppManagerInterface::setDefaultManager(nullptr);
    clearKeychain();
  }
  FakeMainAppManager main;
  // Finds the keychain pane by its kind and selects its row, which makes it the current pane. The
  // result is null when the current pane is of another type, so callers assert it first.
  KvKeychainPrefPane* showPane() {
    for (int row = 0; row < list()->rowCount(); ++row)
      if (KvPreferencePane* pane = list()->paneAtRow(row); pane && pane->kind() == Kind::Keychain)
        list()->selectRow(row);
    auto* pane = dynamic_cast<KvKeychainPrefPane*>(list()->currentPane());
    // What the pane reports is collected in errors instead of being shown. Success messages come
    // the same way, which is why tests compare lastDescription() with texts such as the
    // password-changed one.
    if (pane) pane->setErrorPresenter([this](const KvErrorPtr& error) { errors << error; });
    return pane;
  }
  // ASSERT_TRUE needs a void function and ends only this helper, not the calling test. The fixed
  // secret is what the cell checks later search for by its beginning, "secret value".
  static void add(const QString& service, const QString& account) {
    ASSERT_TRUE(KvKeychainController::addOrUpdatePasswordForServiceAccountPassword(
        service, account, QStringLiteral("secret value 9")));
  }
  // Gives an empty string when nothing was reported, so that a comparison fails with a readable
  // difference instead of reading from an empty list.
  std::string lastDescription() const {
    return errors.isEmpty() ? std::string() : errors.last()->error_description().toStdString();
  }
  // Answers the new-password dialog with the two texts and checks it kept nothing.
  void answerNewPassword(KvKeychainPrefPane* pane, const QString& first, const QString& second) {
    // The pane must already be asking for the new password. Holding the shared pointer keeps the
    // alert alive past the click, so that its fields can still be examined afterwards.
    std::shared_ptr<KvAlert> alert = pane->newPasswordAlert();
    ASSERT_TRUE(alert);
    ASSERT_EQ(alert->textFields().size(), 2);
    alert->setTextForTextField(first, 0);
    alert->setTextForTextField(second, 1);
    KvButton* ok = nullptr;
    // The button is recognised by its action name, not its title, since titles depend on the
    // language.
    for (const QPointer<KvButton>& button : alert->buttons())
      if (button && button->actionName().contains(QLatin1String("ok"), Qt::CaseInsensitive))
        ok = button;
    ASSERT_TRUE(ok);
    ok->click();
    // The new password's keys are derived off the window's thread; the change follows here.
    ASSERT_TRUE(kvtest::waitUntil([pane] { return !pane->isChangingPassword(); }));
    // The change also involves the database's own thread; waiting for it lets callers check the
    // password right after this helper returns.
    db->waitForCryptAndSyncThread();
    for (const QPointer<QLineEdit>& field : alert->textFields())
      if (field) {
        // The field pointers turn null if the widgets are gone, and those are skipped. A surviving
        // field must have lost its undo history as well as its text, because undo could bring the
        // password back.
        EXPECT_TRUE(field->text().isEmpty());
        EXPECT_FALSE(field->isUndoAvailable());
      }
    nextTurn();
  }
};

}  // namespace

// Fills each kind of entry once or more, then checks the same data at three levels: the pane's
// sections, the look worked out for a single entry, and the cells in the table.
TEST_F(KeychainPaneTest, SectionsTitlesAndPicturesFromTheKeychainAndTheAllowedDevices) {
  add(KvKeychainController::hbciPinServiceName(), QStringLiteral("280-12030000-jdoe"));
  // The hyphen inside the user part shows how an account is split: the text after the last hyphen
  // becomes the title, "doe", and "j" moves into the subtitle behind the bank code.
  add(KvKeychainController::hbciPinServiceName(), QStringLiteral("280-12030000-j-doe"));
  add(KvKeychainController::ofxPinServiceName(), QStringLiteral("840-10898-KAVBANK-jsmith"));
  add(KvKeychainController::genericServiceName(), QStringLiteral("mail"));
  add(KvKeychainController::databasePasswordServiceName(), db->databaseID());
  add(KvKeychainController::databasePasswordServiceName(), kOtherDatabaseID);
  add(KvKeychainController::databasePasswordServiceName(), kKnownDatabaseID);
  // The readable name is the part of the file name after "<ID> - ", without the extension:
  // "Household 2024" for the first package. The third saved ID, kOtherDatabaseID, is left out on
  // purpose and stays unknown.
  main.databases.packages = {
      {kKnownDatabaseID,
       {QUrl::fromLocalFile(
           dir.filePath(kKnownDatabaseID + QStringLiteral(" - Household 2024.kvdb")))}},
      {kKnownDemoDatabaseID,
       {QUrl::fromLocalFile(dir.filePath(kKnownDemoDatabaseID + QStringLiteral(" - Demo.kvdb")))}}};
  // One allowed device under its own key. The map has one entry per device, and the pane takes the
  // row's title from PeerName and its picture from PeerDeviceType.
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(
      QVariantMap{
          {QStringLiteral("dev-1"),
           QVariantMap{
               {QStringLiteral("PeerName"), QStringLiteral("Kitchen laptop")},
               {QStringLiteral("PeerAcceptDate"), QDateTime(QDate(2026, 3, 4), QTime(10, 0))},
               {QStringLiteral("PeerDeviceType"), QStringLiteral("MacBookPro11,1")}}}},
      KvKeychainPrefPane::devicesWiFiSyncAlwaysAllowedKey());
  // The application's picture source draws the device pictures; the logo keeper knows the test
  // bank's logo (a red square), the other bank has none.
  SVGDataSource::installSharedSource();
  KvCOnlineImageManager* logos = KvCOnlineImageManager::sharedManager();
  ASSERT_TRUE(logos);
  // QImage::save does not create folders, so the cache folder has to exist first.
  ASSERT_TRUE(QDir().mkpath(logos->imageCacheFolder()));
  QImage logo(16, 16, QImage::Format_ARGB32);
  logo.fill(Qt::red);
  // The cache file is named for "280-12030000", the account name without its user part, so
  // accounts at that bank can find the logo. This has to happen before the pane is shown and its
  // rows are built.
  ASSERT_TRUE(logo.save(
      QDir(logos->imageCacheFolder())
          .filePath(KvCOnlineImageManager::cacheFileNameForImgID(QStringLiteral("280-12030000"))),
      "PNG"));
  KvKeychainPrefPane* pane = showPane();
  ASSERT_TRUE(pane);
  const QList<KvKeychainPrefPane::Section>& sections = pane->sections();
  ASSERT_EQ(sections.size(), 5);
  // The expected order of the sections. The three password services use their service name as the
  // heading, while database passwords and devices have localized ones.
  const struct {
    SectionKind kind;
    QString name;
    int count;
  } expectedSections[] = {
      {SectionKind::HbciPins, KvKeychainController::hbciPinServiceName(), 2},
      {SectionKind::OfxPins, KvKeychainController::ofxPinServiceName(), 1},
      {SectionKind::Generic, KvKeychainController::genericServiceName(), 1},
      {SectionKind::DatabasePasswords, kvp::tr("_DB_PASSWORD_DATABASE_SECTION_TITLE"), 3},
      {SectionKind::WLANDevices, kvp::tr("_WLAN_SAVED_PEERS_TO_ALLOW_WIFI_SYNC_SECTION_TITLE"), 1}};
  // Walks the flat table, in which each section takes one header row plus its entries. The headers
  // fall on rows 0, 3, 5, 7 and 11, and the walk ends at 13: five headers and eight entries.
  int row = 0;
  KvOsxTableView* table = pane->paneView()->tableView()->osxTableView();
  // Lets pending layout and paint events run, so that the table has its row views before they are
  // read.
  QCoreApplication::processEvents();
  for (int s = 0; s < 5; ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(sections[s].kind, expectedSections[s].kind);
    EXPECT_EQ(sections[s].name, expectedSections[s].name);
    EXPECT_EQ(sections[s].count(), expectedSections[s].count);
    EXPECT_TRUE(pane->isHeaderRow(row));
    auto* header = dynamic_cast<KvSectionView*>(table->viewAtRow(row));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->detailText(), expectedSections[s].name);
    EXPECT_EQ(header->countText(), QString::number(expectedSections[s].count));
    // A header may carry its picture as a vector or as a bitmap; either will do.
    EXPECT_TRUE(header->svgData() || !header->image().isNull());
    row += 1 + expectedSections[s].count;
  }
  EXPECT_EQ(pane->countOfRows(), row);
  EXPECT_TRUE(pane->paneView()->infoLabel()->isHidden());
  EXPECT_FALSE(pane->paneView()->borderView()->isHidden());

  // Each entry as its row shows it; never a secret value. Pictures: the bank's logo, else the
  // keys; a device's own picture; none for a device without a type.
  enum class Picture { None, Logo, Keys, Device };
  // Entries go straight to lookForEntry, so some of them, such as the account at bank 50010517 and
  // the demo database, need not be saved in the keychain at all.
  const struct {
    QVariant entry;
    QString title;
    QString subtitle;
    Picture picture;
  } entries[] = {
      {QStringLiteral("280-12030000-jdoe"), QStringLiteral("jdoe"),
       QStringLiteral("12030000 - Kavaro Test Bank"), Picture::Logo},
      {QStringLiteral("280-12030000-j-doe"), QStringLiteral("doe"), QStringLiteral("12030000 - j"),
       Picture::Keys},
      {QStringLiteral("280-50010517-jdoe"), QStringLiteral("jdoe"), QStringLiteral("50010517"),
       Picture::Keys},
      {QStringLiteral("840-10898-KAVBANK-jsmith"), QStringLiteral("jsmith"),
       QStringLiteral("10898 - KAVBANK"), Picture::Keys},
      {QStringLiteral("mail"), QStringLiteral("mail"), QString(), Picture::None},
      {db->databaseID(), db->databasePresentationName(), QString(), Picture::Keys},
      {kKnownDatabaseID, QStringLiteral("Household 2024"), QString(), Picture::Keys},
      {kKnownDemoDatabaseID, QStringLiteral("Demo"), QString(), Picture::Keys},
      {QStringLiteral("0E984725-C51C-4BF4-9960-E1C80E27ABA1"), kvp::tr("_DB_UNKNOWN_TITLE"),
       QString(), Picture::Keys},
      {kOtherDatabaseID, kvp::tr("_DB_UNKNOWN_TITLE"), QString(), Picture::Keys},
      {QVariantMap{{QStringLiteral("PeerName"), QStringLiteral("Kitchen laptop")}},
       QStringLiteral("Kitchen laptop"), QString(), Picture::None},
      {QVariantMap{{QStringLiteral("PeerName"), QStringLiteral("Phone")},
                   {QStringLiteral("PeerDeviceType"), QStringLiteral("iPhone6,2")}},
       QStringLiteral("Phone"), QString(), Picture::Device},
  };
  for (const auto& entry : entries) {
    SCOPED_TRACE(entry.entry.toString().toStdString());
    // The three picture fields exclude each other. The checks below require exactly the one that
    // belongs to the expected kind and the other two to be unset, or all three unset for
    // Picture::None.
    const KvKeychainPrefPane::EntryLook look = pane->lookForEntry(entry.entry);
    EXPECT_EQ(look.title, entry.title);
    EXPECT_EQ(look.subtitle, entry.subtitle);
    EXPECT_EQ(look.keysPicture, entry.picture == Picture::Keys);
    EXPECT_EQ(!look.image.isNull(), entry.picture == Picture::Logo);
    // Checked only for a logo, because pixelColor on a null image has no valid position. (8, 8) is
    // the middle of the 16 by 16 square.
    if (entry.picture == Picture::Logo) EXPECT_EQ(look.image.pixelColor(8, 8), QColor(Qt::red));
    EXPECT_EQ(bool(look.svg), entry.picture == Picture::Device);
  }
  // The database rows show each database's readable name, never its ID.
  QStringList databaseTitles;
  // Section 3 is the database section in the order checked above. Header rows are left out because
  // they belong to a section too.
  for (int r = 0; r < pane->countOfRows(); ++r)
    if (pane->sectionForRow(r) == 3 && !pane->isHeaderRow(r))
      if (auto* cell = dynamic_cast<KvSimpleTableViewCellView*>(table->viewAtRow(r)))
        databaseTitles << cell->title();
  // Both lists are sorted, so this check does not depend on the order in which the keychain
  // returns the accounts.
  databaseTitles.sort();
  QStringList expectedTitles{db->databasePresentationName(), QStringLiteral("Household 2024"),
                             kvp::tr("_DB_UNKNOWN_TITLE")};
  expectedTitles.sort();
  EXPECT_EQ(databaseTitles, expectedTitles);
  // The cells carry them: the logo in the first PIN's row, the laptop's picture in its row.
  auto* pinCell = dynamic_cast<KvSimpleTableViewCellView*>(table->viewAtRow(1));
  ASSERT_TRUE(pinCell);
  EXPECT_EQ(pinCell->kvImageView()->image().pixelColor(8, 8), QColor(Qt::red));
  // After the walk row is 13, the number of rows, so row - 1 is the last entry, the laptop.
  auto* deviceCell = dynamic_cast<KvSimpleTableViewCellView*>(table->viewAtRow(row - 1));
  ASSERT_TRUE(deviceCell);
  EXPECT_TRUE(deviceCell->kvImageView()->svgData());
  EXPECT_TRUE(deviceCell->kvImageView()->image().isNull());
  for (int r = 0; r < pane->countOfRows(); ++r) {
    if (pane->isHeaderRow(r)) continue;
    auto* cell = dynamic_cast<KvSimpleTableViewCellView*>(table->viewAtRow(r));
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->title().contains(QStringLiteral("secret value")));
    EXPECT_FALSE(cell->subTitle().contains(QStringLiteral("secret value")));
  }

  // Header rows cannot be selected; an entry row enables the delete button.
  EXPECT_FALSE(pane->paneView()->deleteButton()->isEnabled());
  // Disabled, its title still reads against its greyed ground, in either theme.
  {
    kvtest::DarkThemeSwitch themes;
    // The pane stays open while the theme changes, so the button is drawn again in each theme and
    // not created anew.
    for (const bool dark : {false, true}) {
      SCOPED_TRACE(dark ? "dark theme" : "standard theme");
      themes.use(dark);
      KvButton* button = pane->paneView()->deleteButton();
      const QImage picture = button->grab().toImage();
      // The grabbed picture is in device pixels. Positions and the expected count are scaled by
      // this ratio: at a ratio of 2 the ground is read at x = 8 instead of 4.
      const double ratio = picture.devicePixelRatio();
      // The ground: the fill just inside the left end, clear of the outline and the title.
      const QRgb ground = picture.pixel(int(4 * ratio), picture.height() / 2);
      int title = 0;
      // Counts pixels whose grey value differs from the ground by 40 or more of 255, leaving out 6
      // logical pixels at either end so that the outline does not count as title.
      for (int y = 0; y < picture.height(); ++y)
        for (int x = int(6 * ratio); x < picture.width() - int(6 * ratio); ++x)
          if (std::abs(qGray(picture.pixel(x, y)) - qGray(ground)) >= 40) ++title;
      // The ratio is squared because the count is an area: 15 pixels at a ratio of 1 become 60 at
      // a ratio of 2.
      EXPECT_GE(title, int(15 * ratio * ratio)) << "the title's strokes stand out";
    }
  }
  // The header row is tried both ways, selected by code and clicked, and neither may leave a
  // selection behind.
  table->selectRowIndexes({0}, false);
  QTest::mouseClick(table, Qt::LeftButton, {}, table->rectOfRow(0).center().toPoint());
  EXPECT_EQ(table->selectedRow(), -1);
  EXPECT_FALSE(pane->paneView()->deleteButton()->isEnabled());
  // Row 1 is the first entry below the first header.
  QTest::mouseClick(table, Qt::LeftButton, {}, table->rectOfRow(1).center().toPoint());
  EXPECT_EQ(table->selectedRow(), 1);
  EXPECT_TRUE(pane->paneView()->deleteButton()->isEnabled());
}

// A package and its copy carry one ID and so share the saved password: its row names both, in
// the list's order, and says they are copies, instead of naming whichever the folder lists first.
TEST_F(KeychainPaneTest, ThePasswordOfCopiedPackagesNamesEachOfThem) {
  // One keychain entry stands for both packages, since the account name is the ID they share.
  add(KvKeychainController::databasePasswordServiceName(), kKnownDatabaseID);
  const QString package = dir.filePath(kKnownDatabaseID + QStringLiteral(" - Household"));
  // The copy comes first on purpose: the expected title "Household (Kopie), Household" then shows
  // that the order of the list is kept and not sorted.
  main.databases.packages = {{kKnownDatabaseID,
                              {QUrl::fromLocalFile(package + QStringLiteral(" (Kopie).kvdb")),
                               QUrl::fromLocalFile(package + QStringLiteral(".kvdb"))}}};
  KvKeychainPrefPane* pane = showPane();
  ASSERT_TRUE(pane);
  const KvKeychainPrefPane::EntryLook look = pane->lookForEntry(kKnownDatabaseID);
  EXPECT_EQ(look.title, QStringLiteral("Household (Kopie), Household"));
  EXPECT_EQ(look.subtitle, kvp::tr("_DB_SHARED_IDENTITY_TITLE"));
  EXPECT_TRUE(look.keysPicture);
  // The row shows it so.
  KvOsxTableView* table = pane->paneView()->tableView()->osxTableView();
  QCoreApplication::processEvents();
  // Title and subtitle are joined with a bar so that one comparison proves they stand in the same
  // row. Rows whose view is another type, such as headers, are skipped.
  QStringList titles;
  for (int r = 0; r < pane->countOfRows(); ++r)
    if (auto* cell = dynamic_cast<KvSimpleTableViewCellView*>(table->viewAtRow(r)))
      titles << cell->title() + QLatin1Char('|') + cell->subTitle();
  EXPECT_TRUE(titles.contains(look.title + QLatin1Char('|') + look.subtitle))
      << titles.join(' ').toStdString();
}

// SetUp has emptied the keychain and the device list, so the pane opens with no sections and
// therefore no header rows either.
TEST_F(KeychainPaneTest, NothingSavedShowsTheDescriptionOnly) {
  KvKeychainPrefPane* pane = showPane();
  ASSERT_TRUE(pane);
  EXPECT_EQ(pane->countOfRows(), 0);
  EXPECT_FALSE(pane->paneView()->infoLabel()->isHidden());
  EXPECT_TRUE(pane->paneView()->borderView()->isHidden());
  EXPECT_TRUE(pane->paneView()->deleteButton()->isHidden());
  // A password-protected database offers change, removal and remembering.
  EXPECT_EQ(pane->paneView()->addOrChangeDatabasePasswordButton()->text(),
            kvp::tr("_DB_PASSWORD_CHANGE"));
  EXPECT_FALSE(pane->paneView()->deleteDatabasePasswordButton()->isHidden());
  EXPECT_FALSE(pane->paneView()->saveToKeychainCheckbox()->isHidden());
  EXPECT_FALSE(pane->paneView()->saveToKeychainCheckbox()->isON());
}

// Each case rebuilds the full set of entries, deletes one through the selected row, and compares
// what is left. One pane serves all the cases, so each also starts from the state the previous
// deletion left in it.
TEST_F(KeychainPaneTest, DeletingEachKindRemovesOnlyThatEntry) {
  const QString hbci = KvKeychainController::hbciPinServiceName();
  const QString dbService = KvKeychainController::databasePasswordServiceName();
  // rowInSection counts entries without the header. In the database section, 0 is the open
  // database and 1 the other one, which matters because only the first is tied to the check box.
  const struct {
    const char* name;
    SectionKind kind;
    int rowInSection;
  } cases[] = {{"banking PIN", SectionKind::HbciPins, 0},
               {"OFX password", SectionKind::OfxPins, 0},
               {"other password", SectionKind::Generic, 0},
               {"another database", SectionKind::DatabasePasswords, 1},
               {"open database", SectionKind::DatabasePasswords, 0},
               {"device", SectionKind::WLANDevices, 0}};
  KvKeychainPrefPane* pane = showPane();
  ASSERT_TRUE(pane);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clearKeychain();
    add(hbci, QStringLiteral("280-12030000-jdoe"));
    add(hbci, QStringLiteral("280-12030000-other"));
    add(KvKeychainController::ofxPinServiceName(), QStringLiteral("840-10898-KAVBANK-jsmith"));
    add(KvKeychainController::genericServiceName(), QStringLiteral("mail"));
    // The open database's password is saved through the pane, not with add(), so that the check
    // box and the keychain agree before the deletion. The cached password and the ticked box are
    // set up before that save.
    db->setCachedDatabasePassword(password());
    pane->paneView()->saveToKeychainCheckbox()->setCheckboxState(1);
    ASSERT_TRUE(pane->saveToKeychainWithReloadingCheckboxUpdate(true, true, true));
    add(dbService, kOtherDatabaseID);
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(
        QVariantMap{{QStringLiteral("dev-1"), QVariantMap{{"PeerName", "A"}}},
                    {QStringLiteral("dev-2"), QVariantMap{{"PeerName", "B"}}}},
        KvKeychainPrefPane::devicesWiFiSyncAlwaysAllowedKey());
    // The entries above were written directly to the keychain and the defaults, behind the pane's
    // back, so its list has to be read again before rows are counted.
    pane->getInformationForTableViewWithReloading(true);
    const int rowsBefore = pane->countOfRows();
    // The section index is looked up by kind; -1 stays if the kind is not in the list, and the
    // assertion then stops before it is used as an index.
    int section = -1;
    for (int s = 0; s < pane->sections().size(); ++s)
      if (pane->sections()[s].kind == c.kind) section = s;
    ASSERT_GE(section, 0);
    // The last entry of a section takes its header along.
    const int removedRows = pane->sections()[section].count() == 1 ? 2 : 1;
    QStringList before;
    for (const auto& sec : pane->sections()) before += sec.entries;
    // Devices get an empty string here and are checked through the stored map further down, not
    // through the list of entry names.
    const QString entry = c.kind == SectionKind::WLANDevices
                              ? QString()
                              : pane->sections()[section].entries[c.rowInSection];
    const int row = pane->rowForSectionAndRowInSection(section, c.rowInSection);
    // The deletion takes no argument and works on the table's selection, so the row is selected
    // first.
    pane->paneView()->tableView()->osxTableView()->selectRowIndexes({row}, false);
    pane->deleteEntryInKeychain();
    EXPECT_EQ(pane->countOfRows(), rowsBefore - removedRows);
    QStringList after;
    for (const auto& sec : pane->sections()) after += sec.entries;
    if (!entry.isEmpty()) {
      // Taking exactly one copy out and then comparing the whole lists shows that the other
      // entries, and their order, are untouched.
      before.removeOne(entry);
      EXPECT_EQ(after, before);
    }
    if (c.kind == SectionKind::WLANDevices) {
      const QVariantMap left = kvp::UserDefaults::standardUserDefaults().dictionaryForKey(
          KvKeychainPrefPane::devicesWiFiSyncAlwaysAllowedKey());
      // Two devices were allowed, so one must be left in the defaults.
      EXPECT_EQ(left.keys().size(), 1);
    }
    // Only the open database's entry clears the check box.
    EXPECT_EQ(pane->paneView()->saveToKeychainCheckbox()->isON(),
              std::string(c.name) != "open database");
  }
}

TEST_F(KeychainPaneTest, ARefusingKeychainLeavesListAndSelection) {
  add(KvKeychainController::genericServiceName(), QStringLiteral("mail"));
  KvKeychainPrefPane* pane = showPane();
  ASSERT_TRUE(pane);
  KvOsxTableView* table = pane->paneView()->tableView()->osxTableView();
  // Row 0 is the section's header and row 1 the "mail" entry.
  table->selectRowIndexes({1}, false);
  // Without the file store (and no Secret Service in the tests) every keychain call fails.
  const QByteArray store = qgetenv("KAVARO_KEYCHAIN");
  qunsetenv("KAVARO_KEYCHAIN");
  pane->deleteEntryInKeychain();
  // The store is put back before the checks, as the last one reads the keychain itself and would
  // otherwise fail as well.
  qputenv("KAVARO_KEYCHAIN", store);
  // The header and its one entry are both still there.
  EXPECT_EQ(pane->countOfRows(), 2);
  EXPECT_EQ(table->selectedRow(), 1);
  EXPECT_TRUE(KvKeychainController::getGenericPasswordNames().contains(QStringLiteral("mail")));
}

namespace {

// A Qt message handler is a plain function pointer and cannot capture anything, so the recorded
// messages sit in a static list. It outlives a single test and has to be cleared before use.
QStringList& keychainPaneMessages() {
  static QStringList messages;
  return messages;
}

void recordKeychainPaneMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
  keychainPaneMessages() << message;
}

// Every file below `folder` that holds `text` in clear.
QStringList filesHoldingInClear(const QString& folder, const QString& text) {
  QStringList found;
  // Hidden files are included and subfolders searched. A folder that does not exist simply yields
  // no files, and a file that cannot be opened is passed over.
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8()))
      found << file.fileName();
  }
  return found;
}

}  // namespace

// Re-keying the database takes seconds on the window's thread: while it runs, a drawn message
// over the window says so, and it goes with the work.
TEST_F(KeychainPaneTest, AMessageIsDrawnWhileTheDatabaseIsReKeyed) {
  KvKeychainPrefPane* pane = showPane();
  ASSERT_TRUE(pane);
  // Installed on the application object, the filter sees events for every object in the main
  // thread before they are delivered. Returning false lets them go on, so counting does not
  // disturb the drawing.
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint && watched->objectName() == QLatin1String("KvBusySheet"))
        ++paints;
      return false;
    }
  } counter;
  qApp->installEventFilter(&counter);
  QStringList shownWhileReKeyed;
  // -1 means that the notification did not arrive, 0 that it came before any painting. Only 1 or
  // more shows that the message was on screen first.
  int paintsBefore = -1;
  QWidget* holder = pane->paneView()->window();
  // The password-changed notification serves as a probe into the middle of the work: the observer
  // notes how often the sheet was painted so far and which texts it shows. It captures local
  // variables by reference, so it is removed once the change is done.
  const auto token = kvp::NotificationCenter::defaultCenter().addObserver(
      KvCOpenDatabaseManager::kDatabasePasswordChangedNotification, nullptr,
      [&](const kvp::Notification&) {
        paintsBefore = counter.paints;
        for (QWidget* sheet : holder->findChildren<QWidget*>(QStringLiteral("KvBusySheet"),
                                                             Qt::FindDirectChildrenOnly))
          if (sheet->isVisible())
            for (const QWidget* child : sheet->findChildren<QWidget*>())
              if (const auto* label = dynamic_cast<const KvLabel*>(child))
                shownWhileReKeyed << label->text();
      });
  const QString newPassword = QStringLiteral("Zq7#mark");
  // Enters the flow just after the question for the current password, so the fake manager's
  // answers are not needed.
  pane->enteredOldPasswordForChange(password());
  ASSERT_NO_FATAL_FAILURE(answerNewPassword(pane, newPassword, newPassword));
  kvp::NotificationCenter::defaultCenter().removeObserver(token);
  qApp->removeEventFilter(&counter);
  EXPECT_TRUE(db->isDatabasePasswordCorrect(newPassword));
  // Comparing the whole list also requires that exactly one visible label was found, not just that
  // the text was among several.
  EXPECT_EQ(shownWhileReKeyed, QStringList{kvp::tr("_DB_PASSWORD_SETTING_PROGRESS")});
  EXPECT_GE(paintsBefore, 1) << "the message was drawn before the work";
  EXPECT_EQ(lastDescription(), kvp::tr("_DB_PASSWORD_CHANGED").toStdString());
  for (QWidget* sheet : holder->findChildren<QWidget*>(QStringLiteral("KvBusySheet")))
    EXPECT_FALSE(sheet->isVisible());
}

// The new password's keys are derived off the window's thread: while the derivation waits on its
// latch, the window's timers run (one lets the derivation go), the message stays shown, and the
// change is done with the derived keys once it ends.
TEST_F(KeychainPaneTest, TheWindowGoesOnWhileTheNewPasswordsKeysAreDerived) {
  KvKeychainPrefPane* pane = showPane();
  ASSERT_TRUE(pane);
  // The latch holds the background derivation: entered tells the test that it has begun, and
  // release lets it go on. That makes the order of events certain without relying on timing.
  kvtest::BusySheetLatch latch;
  QSemaphore& entered = latch.entered;
  QSemaphore& release = latch.release;
  bool changedNotified = false, timerFired = false, timerBeforeChange = false;
  quint64 derivationsBefore = 0, derivationsAtChange = 0;
  QStringList shownDuringDerivation;
  QWidget* holder = pane->paneView()->window();
  const auto token = kvp::NotificationCenter::defaultCenter().addObserver(
      KvCOpenDatabaseManager::kDatabasePasswordChangedNotification, nullptr,
      [&](const kvp::Notification&) {
        changedNotified = true;
        derivationsAtChange = KvKeyDerivation::count();
      });
  // An interval of 0 fires on the next pass of the event loop, so the timer running at all shows
  // that the window's thread is not blocked.
  QTimer timer;
  timer.setInterval(0);
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    timerFired = true;
    timerBeforeChange = !changedNotified;
    // Read while the derivation is still held, so the keys derived for this change are not counted
    // yet.
    derivationsBefore = KvKeyDerivation::count();
    for (QWidget* sheet : holder->findChildren<QWidget*>(QStringLiteral("KvBusySheet")))
      if (sheet->isVisible())
        for (const QWidget* child : sheet->findChildren<QWidget*>())
          if (const auto* label = dynamic_cast<const KvLabel*>(child))
            shownDuringDerivation << label->text();
    // The only release in this test. The change can finish only if the event loop ran the timer,
    // so a blocked window would show up as a failed wait.
    release.release();
  });

  const QString newPassword = QStringLiteral("Wy4$keys2");
  pane->enteredOldPasswordForChange(password());
  std::shared_ptr<KvAlert> alert = pane->newPasswordAlert();
  ASSERT_TRUE(alert);
  ASSERT_EQ(alert->textFields().size(), 2);
  for (const QPointer<QLineEdit>& field : alert->textFields()) {
    ASSERT_TRUE(field);
    field->setFocus();
    // Real key events go through the focused field, unlike answerNewPassword, which sets the texts
    // directly.
    QTest::keyClicks(field, newPassword);
  }
  KvButton* ok = nullptr;
  for (const QPointer<KvButton>& button : alert->buttons())
    if (button && button->actionName().contains(QLatin1String("ok"), Qt::CaseInsensitive))
      ok = button;
  ASSERT_TRUE(ok);
  QTest::mouseClick(ok, Qt::LeftButton);
  // The derivation has started and waits: the click came back to the event loop meanwhile.
  ASSERT_TRUE(entered.tryAcquire(1, 20000));
  EXPECT_TRUE(pane->isChangingPassword());
  // Started only after the derivation is known to be waiting, so the timer cannot fire too early
  // and look at a sheet that is not there yet.
  timer.start();
  ASSERT_TRUE(kvtest::waitUntil([&] { return !pane->isChangingPassword(); }));
  db->waitForCryptAndSyncThread();
  // Removes the hook so that later background work does not wait on semaphores that are local to
  // this test.
  KvBusySheet::setBeforeBackgroundWorkForTesting({});
  kvp::NotificationCenter::defaultCenter().removeObserver(token);
  EXPECT_TRUE(timerFired);
  EXPECT_TRUE(timerBeforeChange) << "the timer ran only after the change";
  EXPECT_EQ(shownDuringDerivation, QStringList{kvp::tr("_DB_PASSWORD_SETTING_PROGRESS")});
  EXPECT_TRUE(changedNotified);
  // The store's and the key file's keys, both on the deriving thread: the change derived none.
  EXPECT_EQ(derivationsAtChange - derivationsBefore, 2u);
  EXPECT_EQ(lastDescription(), kvp::tr("_DB_PASSWORD_CHANGED").toStdString());
  EXPECT_TRUE(db->isDatabasePasswordCorrect(newPassword));
  nextTurn();
  for (QWidget* sheet : holder->findChildren<QWidget*>(QStringLiteral("KvBusySheet")))
    EXPECT_FALSE(sheet->isVisible());
}

// The pane going while the keys are derived: nothing is changed, the message goes, no crash.
TEST_F(KeychainPaneTest, ThePaneGoingWhileTheKeysAreDerivedChangesNothing) {
  KvKeychainPrefPane* pane = showPane();
  ASSERT_TRUE(pane);
  kvtest::BusySheetLatch latch;
  QSemaphore& entered = latch.entered;
  QSemaphore& release = latch.release;
  const QString newPassword = QStringLiteral("Wy4$keys2");
  pane->enteredOldPasswordForChange(password());
  {
    // The inner block drops the test's reference to the alert before the settings go, so the test
    // does not keep the dialog alive itself.
    std::shared_ptr<KvAlert> alert = pane->newPasswordAlert();
    ASSERT_TRUE(alert);
    for (const QPointer<QLineEdit>& field : alert->textFields()) {
      ASSERT_TRUE(field);
      field->setFocus();
      QTest::keyClicks(field, newPassword);
    }
    for (const QPointer<KvButton>& button : alert->buttons())
      if (button && button->actionName().contains(QLatin1String("ok"), Qt::CaseInsensitive))
        QTest::mouseClick(button, Qt::LeftButton);
  }
  ASSERT_TRUE(entered.tryAcquire(1, 20000));
  // Fetched now, because the pane can no longer be asked for its window after the reset.
  QWidget* holder = pane->paneView()->window();
  // The change follows on the window's thread after the derivation. This test does not go back to
  // the event loop between the release and the reset, so the pane is gone before that step can be
  // delivered.
  release.release();
  section.reset();  // the settings with the pane go; the derivation ends on its own
  nextTurn();
  KvBusySheet::setBeforeBackgroundWorkForTesting({});
  db->waitForCryptAndSyncThread();
  // Both directions are checked: the old password still opens the database and the new one does
  // not.
  EXPECT_TRUE(db->isDatabasePasswordCorrect(password()));
  EXPECT_FALSE(db->isDatabasePasswordCorrect(newPassword));
  for (QWidget* sheet : holder->findChildren<QWidget*>(QStringLiteral("KvBusySheet")))
    EXPECT_FALSE(sheet->isVisible());
}

// One database goes through the whole life of a password: refused changes, a change, remembering
// and forgetting, removal, and adding again. Each part relies on the state the one before it left,
// so their order matters.
TEST_F(KeychainPaneTest, DatabasePasswordFlows) {
  const QString newPassword = QStringLiteral("Zq7#mark");
  keychainPaneMessages().clear();
  // Records Qt's messages from here on, so the final check can search them for the password. The
  // previous handler is kept to be put back.
  const QtMessageHandler previous = qInstallMessageHandler(recordKeychainPaneMessage);
  KvKeychainPrefPane* pane = showPane();
  ASSERT_TRUE(pane);
  KvKeyChainPrefPanView* view = pane->paneView();

  // Change with a wrong current password: refused before any new password is asked.
  main.answers = QStringList{QStringLiteral("not it")};
  view->addOrChangeDatabasePasswordButton()->click();
  // The current password was asked for exactly once, and the flow stopped there without opening
  // the second dialog.
  EXPECT_EQ(main.asked, 1);
  EXPECT_FALSE(pane->newPasswordAlert());
  EXPECT_EQ(lastDescription(), kvp::tr("_DB_WRONG_PASSWORD").toStdString());

  // Unequal and missing new passwords change nothing.
  const struct {
    QString first, second, problem;
  } refused[] = {{newPassword, QStringLiteral("Zq7#marc"), kvp::tr("_DB_PASSWORD_NEW_REPEAT_FAIL")},
                 {newPassword, QString(), kvp::tr("_DB_PASSWORD_NEW_MISSING")},
                 {QString(), QString(), kvp::tr("_DB_PASSWORD_NEW_MISSING")}};
  // Each round starts again behind the first question, because a refusal ends the flow. The
  // current password must still be correct after each one.
  for (const auto& r : refused) {
    SCOPED_TRACE(r.problem.toStdString());
    pane->enteredOldPasswordForChange(password());
    ASSERT_NO_FATAL_FAILURE(answerNewPassword(pane, r.first, r.second));
    EXPECT_EQ(lastDescription(), r.problem.toStdString());
    EXPECT_TRUE(db->isDatabasePasswordCorrect(password()));
  }

  // Change with the right current password.
  main.answers = QStringList{password()};
  // The queued answer is delivered during the click, so the new-password dialog is already open
  // for the next line.
  view->addOrChangeDatabasePasswordButton()->click();
  ASSERT_NO_FATAL_FAILURE(answerNewPassword(pane, newPassword, newPassword));
  EXPECT_EQ(lastDescription(), kvp::tr("_DB_PASSWORD_CHANGED").toStdString());
  EXPECT_TRUE(db->isDatabasePasswordCorrect(newPassword));
  EXPECT_FALSE(db->isDatabasePasswordCorrect(password()));

  // Remember, then forget, the password in the keychain.
  view->saveToKeychainCheckbox()->setCheckboxState(1);
  // Setting the state in code is followed by an explicit call to the pane's handler, which does
  // the saving or the forgetting.
  pane->saveToKeychainChanged();
  EXPECT_TRUE(KvKeychainController::getDatabasePasswordNames().contains(db->databaseID()));
  // Reads the entry back to make sure the new password was stored, not the one from before the
  // change.
  EXPECT_EQ(KvKeychainController::getPasswordForServiceAccount(
                KvKeychainController::databasePasswordServiceName(), db->databaseID()),
            newPassword);
  // The keychain was empty before, so this entry makes the only section; forgetting it below takes
  // the count of rows back to 0, header included.
  ASSERT_EQ(pane->sections().size(), 1);
  EXPECT_EQ(pane->sections()[0].kind, SectionKind::DatabasePasswords);
  view->saveToKeychainCheckbox()->setCheckboxState(0);
  pane->saveToKeychainChanged();
  EXPECT_FALSE(KvKeychainController::getDatabasePasswordNames().contains(db->databaseID()));
  EXPECT_EQ(pane->countOfRows(), 0);

  // Removing is refused for a database in iCloud before any password is asked.
  main.databases.inICloud = true;
  // Set back so that the check after the click counts this flow alone.
  main.asked = 0;
  view->deleteDatabasePasswordButton()->click();
  EXPECT_EQ(main.asked, 0);
  EXPECT_EQ(lastDescription(), kvp::tr("_DB_PASSWORD_DELETE_FAILED_ICLOUD_REASON").toStdString());
  main.databases.inICloud = false;
  // Removing asks the current password; a wrong one keeps the password.
  const qsizetype errorCount = errors.size();
  main.answers = QStringList{QStringLiteral("not it")};
  view->deleteDatabasePasswordButton()->click();
  EXPECT_TRUE(db->isPasswordProtected());
  EXPECT_EQ(errors.size(), errorCount + 1);
  main.answers = QStringList{newPassword};
  view->deleteDatabasePasswordButton()->click();
  // Removal finishes on the database's own thread, so the test waits before it reads the
  // protection state.
  db->waitForCryptAndSyncThread();
  EXPECT_FALSE(db->isPasswordProtected());
  // Without a password there is nothing to remove or remember, so only the add button is left.
  EXPECT_EQ(view->addOrChangeDatabasePasswordButton()->text(), kvp::tr("_DB_PASSWORD_ADD"));
  EXPECT_TRUE(view->deleteDatabasePasswordButton()->isHidden());
  EXPECT_TRUE(view->saveToKeychainCheckbox()->isHidden());

  // Adding asks only for the new password twice.
  main.asked = 0;
  view->addOrChangeDatabasePasswordButton()->click();
  EXPECT_EQ(main.asked, 0);
  ASSERT_NO_FATAL_FAILURE(answerNewPassword(pane, newPassword, newPassword));
  // The text differs from the one for a change, so this also shows that the pane took the path for
  // an unprotected database.
  EXPECT_EQ(lastDescription(), kvp::tr("_DB_PASSWORD_SET").toStdString());
  EXPECT_TRUE(db->isPasswordProtected());
  EXPECT_TRUE(db->isDatabasePasswordCorrect(newPassword));
  EXPECT_EQ(view->addOrChangeDatabasePasswordButton()->text(), kvp::tr("_DB_PASSWORD_CHANGE"));
  // Remembered once more: the keychain holds it encrypted only.
  view->saveToKeychainCheckbox()->setCheckboxState(1);
  pane->saveToKeychainChanged();
  EXPECT_TRUE(KvKeychainController::getDatabasePasswordNames().contains(db->databaseID()));
  // Recording ends before the search, so the list no longer grows, and output from the checks goes
  // to the usual handler again.
  qInstallMessageHandler(previous);
  // No error, Qt message, log or keychain file carries the password in clear.
  for (const KvErrorPtr& error : errors) EXPECT_FALSE(error->description().contains(newPassword));
  for (const QString& message : keychainPaneMessages()) EXPECT_FALSE(message.contains(newPassword));
  // An empty list is the expected result; if the check fails, it prints the names of the files
  // that hold the password.
  EXPECT_EQ(
      filesHoldingInClear(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                          newPassword),
      QStringList());
  // There may be no shared logger, and then there is no log folder to search.
  if (KvErrorLogger* logger = KvErrorLogger::sharedLogger())
    EXPECT_EQ(filesHoldingInClear(logger->folderURL(), newPassword), QStringList());
}
