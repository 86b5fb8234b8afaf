// Pictures of the open-database window in each kind of section and of the overview page, in two
// themes at ratio 1 and 2, for a reviewer.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "Bundle.h"
#include "GalleryThemes.h"
#include "KvAppEntityManagerFactory.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvAppFinancesContentServices.h"
#include "KvAppOrganizer.h"
#include "KvAppSectionServices.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDEntry.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvColor.h"
#include "KvDBSetupCtrl.h"
#include "KvFinancesPaneServices.h"
#include "KvSectionServices.h"
#include "KvInitialSetupSectionGuiCtrl.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOrganizerGuiCtrl.h"
#include "KvOsxDBWindow.h"
#include "KvScrollView.h"
#include "KvVisualEffectView.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

namespace {

// Opens a small real database per theme, shows it in the application's main window and walks that
// one window through a table of scenes, saving each at both ratios. A scene is a file-name part
// plus a function that switches the section; since all share one controller, each starts from what
// the scene before it left. Section services, screen frames, resources folder and theme are
// process-wide: they are installed before the controller is made and removed after the last theme.
// Sidebar animations and late refreshes are waited out, so that pictures show settled rows.
QImage renderWindow(QWidget& widget, double ratio) {
  QImage image(
      QSize(int(std::lround(widget.width() * ratio)), int(std::lround(widget.height() * ratio))),
      QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// Lets the sidebar's rebuild animation end (bounded), so the rows stand where they stay.
void settleOrganizer(KvOpenDatabaseGuiCtrl& c) {
  // Both casts give null when another section is open or its organizer is of another type; there
  // is then no sidebar to wait for.
  auto* section = dynamic_cast<KvAccountsSectionGuiCtrl*>(c.currentSectionGuiController());
  auto* organizer = section ? dynamic_cast<KvAppOrganizer*>(section->organizer()) : nullptr;
  if (!organizer) return;
  KvOrganizerGuiCtrl* ctrl = organizer->organizerCtrl();
  kvtest::waitUntil([ctrl] { return !ctrl->hasPendingCompletions(); });
  // The condition is never true, so this lets the event loop run for the whole 300 ms after the
  // last completion.
  kvtest::waitUntil([] { return false; }, std::chrono::milliseconds(300));
}

struct Scene {
  const char* name;
  std::function<void(KvOpenDatabaseGuiCtrl&, KvCOpenDatabaseManager&)> show;
};

TEST(DatabaseWindowGallery, WritesAPictureOfEachSection) {
  QTemporaryDir temporary;
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  QTemporaryDir resources;
  const QString real = kvp::Bundle::resourcesFolder();
  ASSERT_TRUE(gallery::writeNightTheme(real + QStringLiteral("/themes/VerdaniTheme.theme"),
                                       resources.path()));
  QFile::copy(real + QStringLiteral("/themes/VerdaniTheme.theme"),
              resources.path() + QStringLiteral("/themes/VerdaniTheme.theme"));
  for (const char* folder : {"/svg", "/images", "/localization", "/model"})
    QFile::link(real + QLatin1String(folder), resources.path() + QLatin1String(folder));
  kvp::Bundle::setResourcesFolderForTesting(resources.path());
  // Fixed frames replace those of the real screen, so the window's geometry does not vary with the
  // machine running the test.
  KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(
      KvOpenDatabaseGuiCtrl::ScreenFrames{QRectF(0, 0, 1440, 875), QRectF(0, 0, 1440, 900)});
  // Removes whatever an earlier run stored under this key, so that it cannot carry over into these
  // pictures.
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("KavaroMainWindow"));

  // The order matters, because the scenes run one after another on the same window. The online
  // setup comes last and loads the setup afresh before it steps on to the next pane.
  const Scene scenes[] = {
      {"finances",
       [](KvOpenDatabaseGuiCtrl& c, KvCOpenDatabaseManager&) {
         c.openAccountGui(nullptr);
         settleOrganizer(c);
       }},
      {"overview",
       [](KvOpenDatabaseGuiCtrl& c, KvCOpenDatabaseManager&) {
         c.openOverviewGui(nullptr);
         // The first refresh comes one turn later.
         kvtest::waitUntil([] { return false; }, std::chrono::milliseconds(50));
       }},
      {"contacts",
       [](KvOpenDatabaseGuiCtrl& c, KvCOpenDatabaseManager&) { c.openContactsGui(nullptr); }},
      {"setup", [](KvOpenDatabaseGuiCtrl& c, KvCOpenDatabaseManager&) { c.loadInitialSetupGui(); }},
      {"finances_account",
       [](KvOpenDatabaseGuiCtrl& c, KvCOpenDatabaseManager& db) {
         c.openAccountGui(nullptr);
         auto* accounts = dynamic_cast<KvCAccountsManager*>(db.accountsManager());
         // Calling last() needs a list that is not empty; the account added below, before the
         // scenes run, guarantees that.
         c.showAccountsInGui(
             {accounts->allAccountsUnsorted().value_or(QList<KvCDAccount*>()).last()});
         settleOrganizer(c);
       }},
      {"settings", [](KvOpenDatabaseGuiCtrl& c,
                      KvCOpenDatabaseManager&) { c.openDatabaseSettingsGui(nullptr); }},
      {"setup_online",
       [](KvOpenDatabaseGuiCtrl& c, KvCOpenDatabaseManager&) {
         c.loadInitialSetupGui();
         // Steps on only if the setup section really is the current one; otherwise the picture
         // shows whatever loadInitialSetupGui left.
         if (auto* setup =
                 dynamic_cast<KvInitialSetupSectionGuiCtrl*>(c.currentSectionGuiController()))
           setup->dbSetupCtrl()->finishCurrentSetupAndLoadNextSetupPane();
       }},
  };
  // The sections, the finances section's sidebar and the transaction lists, as the application
  // installs them.
  KvSectionServices::install(std::make_shared<KvAppSectionServices>());
  KvFinancesPaneServices::install(std::make_shared<KvAppFinancesContentServices>());
  int count = 0;
  for (const QString& theme : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(theme, QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
    QTemporaryDir folder;
    // Held by pointer so that it can be destroyed at a chosen moment at the end of the pass. The
    // file lies in this pass's temporary folder, so each theme starts with a new database.
    auto db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(folder.filePath(QStringLiteral("0A1B - Household.kvdb"))),
        std::make_shared<KvAppEntityManagerFactory>());
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
    db->setLastRunningSetupVersion(2);
    auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    auto* tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    KvCDAccount* account = accounts->addNewAccountToAccountList(nullptr);
    account->setTitle(QStringLiteral("Current account"));
    // A few days of entries, two of them imported and not yet seen (the overview's newest).
    const struct {
      // Counted back from the moment the test runs, so the entries stay recent, but the dates in
      // the pictures change from day to day. The four amounts add up to -42 - 18 + 2350 - 890 =
      // 1400.
      int daysAgo;
      int amount;
      const char* title;
      bool unseen;
    } entries[] = {{1, -42, "Bakery", true},
                   {1, -18, "Pharmacy", false},
                   {3, 2350, "Salary", true},
                   {6, -890, "Rent", false}};
    for (const auto& e : entries) {
      KvCDEntry* entry = tm->addNewTransactionWithDateAmountToAccount(
          QDateTime::currentDateTime().addDays(-e.daysAgo), kvp::Decimal(e.amount), account);
      ASSERT_TRUE(entry);
      entry->setValueForKey(QString::fromLatin1(e.title), "title");
      // Only Bakery and Salary get the flag; the other two keep the value they were created with.
      if (e.unseen) entry->setValueForKey(qint64(10), "flag");
    }
    auto controller = std::make_shared<KvOpenDatabaseGuiCtrl>();
    // The database manager is told of its controller before the window is shown, and the window in
    // turn gets a plain pointer to the manager, which must therefore live until the window is
    // closed.
    db->setOpenDatabaseGuiCtrl(controller);
    controller->showOpenDatabaseMainGUI(db.get());
    // Fetched once, since the scenes change the content of this window and do not open another.
    QWidget* window = controller->mainWindow();
    ASSERT_TRUE(window);
    for (const Scene& scene : scenes) {
      scene.show(*controller, *db);
      // Lets the events posted by the switch run before rendering; scenes that need longer have
      // already waited inside their own function.
      QApplication::processEvents();
      for (double ratio : {1.0, 2.0}) {
        const QImage image = renderWindow(*window, ratio);
        const QString file = QStringLiteral("%1/database_window_%2_%3_%4x.png")
                                 .arg(out, QString::fromLatin1(scene.name), theme)
                                 .arg(int(ratio));
        ASSERT_TRUE(image.save(file)) << file.toStdString();
        ++count;
      }
    }
    // Closed without saving or cloud sync, as the file disappears with its temporary folder.
    db->closeDatabaseWithSaveingWithCloudSync(false, false);
    // Destroys the manager while the local controller pointer is still held; left to the end of
    // the scope, the controller pointer would be released first.
    db.reset();
  }
  // Seven scenes at two ratios in two themes: 7 * 2 * 2 = 28.
  EXPECT_EQ(count, 28);
  // The installed services are shared by the whole process, so they are removed for the tests that
  // run after this one.
  KvFinancesPaneServices::install(nullptr);
  KvSectionServices::install(nullptr);
  KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(std::nullopt);
  kvp::Bundle::setResourcesFolderForTesting(QString());
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ThemeKey"));
  KvColor::reloadKavaroColors();
}

}  // namespace
