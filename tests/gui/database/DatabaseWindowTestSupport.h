/*
 * Opens a real database in a temporary folder and lets its window work with sections that only
 * record what is asked of them, so tests can check which calls the window controller makes and in
 * what order. The fixture installs the recording services before the database opens; the sections
 * they make append to one shared log, which shows the order across sections too. Each section
 * keeps a bare pointer to that log, so the services must outlive the sections, and TearDown closes
 * the database before uninstalling them. A test calls showWindow, acts, and then reads the log.
 */
#pragma once

#include "CollectingStats.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "KvAccountsSectionGuiCtrlInterface.h"
#include "KvAnalysesSectionGuiCtrlProtocol.h"
#include "KvAppEntityManagerFactory.h"
#include "KvCObjectToCloseOnDatabaseCloseProtocol.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCategoriesSectionGuiCtrlInterface.h"
#include "KvContactsSectionGuiCtrlInterface.h"
#include "KvDBSettingsSectionGuiCtrlInterface.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvSectionServices.h"
#include "KvView.h"
#include "ManagedObject.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

// Lets GoogleTest print a readable string when a comparison fails. It finds the function through
// the namespace of the argument's type, so it has to stand beside QString in the global namespace
// and not in dbwintest.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace dbwintest {

// A section that writes every call of the section contract (and of its interface) to a shared
// log as "<name>.<call>", with views of its own and the answers a test sets.
template <class Interface>
class RecordingSection : public Interface {
 public:
  // The log is borrowed and must outlive the section. Whether there are content views is fixed
  // here for the section's whole life.
  RecordingSection(QString name, QStringList* log, bool contentViews)
      : name_(std::move(name)), log_(log), contentViews_(contentViews) {}
  // Views may already have gone with the window that took them as children; their QPointers are
  // null then, and deleting null does nothing.
  ~RecordingSection() override {
    delete organizer_.data();
    delete content_.data();
    delete bar_.data();
  }
  // Const, so that const overrides can log as well; the entry goes through the pointer and leaves
  // the section itself unchanged.
  void note(const char* call) const { log_->append(name_ + QLatin1Char('.') + call); }

  void setOpenDatabaseManager(KvCOpenDatabaseManager* manager) override {
    // Taking the manager away gets an entry of its own, so a test can tell attaching from
    // detaching, as in "finances.setOpenDatabaseManager(null)".
    note(manager ? "setOpenDatabaseManager" : "setOpenDatabaseManager(null)");
  }
  void loadOrganizerGuiElements() override {
    note("loadOrganizerGuiElements");
    // Loading twice keeps the first view. After an unload the QPointer is null again, so the next
    // load makes a new one.
    if (!organizer_) organizer_ = new KvView(QRectF(0, 0, 300, 300));
  }
  void unloadOrganizerGuiElements() override {
    note("unloadOrganizerGuiElements");
    delete organizer_.data();
  }
  QWidget* currentOrganizerView() override {
    note("currentOrganizerView");
    // Null before the first load and after an unload.
    return organizer_;
  }
  QWidget* currentOrganizerBar() override {
    note("currentOrganizerBar");
    return nullptr;
  }
  void organizerViewIsVisibleNow() override { note("organizerViewIsVisibleNow"); }
  std::optional<KvColor> sectionBorderColor() override {
    note("sectionBorderColor");
    return KvColor::redColor();
  }
  bool hasContentViews() override {
    note("hasContentViews");
    return contentViews_;
  }
  void loadContentGuiElements() override {
    note("loadContentGuiElements");
    if (!content_) content_ = new KvView(QRectF(0, 0, 300, 300));
    // Tested apart from the content view, because either of the two can be deleted without the
    // other.
    if (!bar_) bar_ = new KvView(QRectF(0, 0, 100, 20));
  }
  void unloadContentGuiElements() override {
    note("unloadContentGuiElements");
    delete content_.data();
    delete bar_.data();
  }
  void fireFirstResponderActionsBeforeUnload() override {
    note("fireFirstResponderActionsBeforeUnload");
  }
  QWidget* currentContentView() override {
    note("currentContentView");
    return content_;
  }
  QWidget* currentContentBarView() override {
    note("currentContentBarView");
    return bar_;
  }

  // QPointers, because a parent widget may delete these views; they then turn null instead of
  // dangling.
  QPointer<KvView> organizer_, content_, bar_;

 protected:
  QString name_;
  QStringList* log_;
  bool contentViews_;
};

// The finances section as a recording double: its selection and its command answers.
class RecordingFinances : public RecordingSection<KvAccountsSectionGuiCtrlInterface> {
 public:
  using RecordingSection::RecordingSection;
  QList<kvp::ManagedObject*> selection;
  // One switch for search, print, duplicate and CSV export together.
  bool commandsAvailable = true;
  // Reading the selection and asking for available commands leave no log entry, so tests need not
  // expect them among the recorded calls.
  QList<kvp::ManagedObject*> selectedElements() const override { return selection; }
  void selectElements(const QList<kvp::ManagedObject*>& elements) override {
    note("selectElements");
    selection = elements;
  }
  void restoreOrganizerSelection() override { note("restoreOrganizerSelection"); }
  // Only noted; unlike selectElements it leaves `selection` as it was.
  void selectEntriesFromArray(const QList<kvp::ManagedObject*>&) override {
    note("selectEntriesFromArray");
  }
  void showAccountListAndSelect(kvp::ManagedObject*, bool) override {
    note("showAccountListAndSelect");
  }
  bool isSearchAvailable() override { return commandsAvailable; }
  bool isPrintAvailable() override { return commandsAvailable; }
  bool isDuplicateAvailable() override { return commandsAvailable; }
  bool isCSVExportAvailable() override { return commandsAvailable; }
};

class RecordingAnalyses : public RecordingSection<KvAnalysesSectionGuiCtrlProtocol> {
 public:
  using RecordingSection::RecordingSection;
  bool isPrintAvailable() override { return true; }
  bool isDuplicateAvailable() override { return true; }
  void restoreCachedObjects() override { note("restoreCachedObjects"); }
};

class RecordingContacts : public RecordingSection<KvContactsSectionGuiCtrlInterface> {
 public:
  using RecordingSection::RecordingSection;
  void selectContact(kvp::ManagedObject*) override { note("selectContact"); }
};

// Section services making recording sections, all writing to one log.
class RecordingSectionServices : public KvSectionServices {
 public:
  // Sections hold the address of this list, so it has to stay in place while any of them lives.
  QStringList log;
  // Read when the finances section is made, so a test must change it before then; a later change
  // has no effect on an existing section.
  bool financesHaveContentViews = true;
  // Replaced each time a finances section is made, and dangling once that section is destroyed.
  RecordingFinances* lastFinances = nullptr;  // not owned

  std::unique_ptr<KvAccountsSectionGuiCtrlInterface> newAccountsSection(
      KvOpenDatabaseGuiCtrl*) override {
    auto section = std::make_unique<RecordingFinances>(QStringLiteral("finances"), &log,
                                                       financesHaveContentViews);
    // Noted before the return gives the ownership away.
    lastFinances = section.get();
    return section;
  }
  std::unique_ptr<KvAnalysesSectionGuiCtrlProtocol> newAnalysesSection(
      KvOpenDatabaseGuiCtrl*) override {
    return std::make_unique<RecordingAnalyses>(QStringLiteral("analyses"), &log, true);
  }
  std::unique_ptr<KvContactsSectionGuiCtrlInterface> newContactsSection(
      KvOpenDatabaseGuiCtrl*) override {
    // The one section here that always reports no content views.
    return std::make_unique<RecordingContacts>(QStringLiteral("contacts"), &log, false);
  }
  std::unique_ptr<KvCategoriesSectionGuiCtrlInterface> newCategoriesSection(
      KvOpenDatabaseGuiCtrl*) override {
    // This interface asks for nothing beyond the common section calls, so the template is used
    // directly without a class of its own.
    return std::make_unique<RecordingSection<KvCategoriesSectionGuiCtrlInterface>>(
        QStringLiteral("categories"), &log, true);
  }
  std::unique_ptr<KvDBSettingsSectionGuiCtrlInterface> newDBSettingsSection(
      KvOpenDatabaseGuiCtrl*) override {
    return std::make_unique<RecordingSection<KvDBSettingsSectionGuiCtrlInterface>>(
        QStringLiteral("settings"), &log, true);
  }
};

// The children of `parent` of class T (by dynamic_cast: the toolkit's views have no
// meta-object of their own, so findChildren<T*> would take any widget for one).
template <class T>
QList<T*> childrenOfClass(const QWidget* parent) {
  // findChildren searches at every depth, so widgets nested in other views are found too. `parent`
  // must not be null.
  QList<T*> found;
  for (QWidget* child : parent->findChildren<QWidget*>())
    if (auto* typed = dynamic_cast<T*>(child)) found << typed;
  return found;
}

// A database opened headless in a temporary folder with the application's managers, and its
// window controller (shown with showWindow). The section services and the screen are reset
// afterwards.
class DatabaseWindowFixture : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // User defaults outlast a single test; values left by an earlier one could otherwise change
    // how the window starts.
    kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
    for (const char* key :
         {"StartSectionKey", "KavaroMainWindow", "lastCSVImportFolderPath",
          "lastOFXImportFolderPath", "lastQIFImportFolderPath", "lastMT940ImportFolderPath"})
      defaults.removeObjectForKey(QString::fromLatin1(key));
    // A fixed screen of 1920 × 1080 with the top 25 taken off the visible part makes window places
    // independent of the machine.
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(
        KvOpenDatabaseGuiCtrl::ScreenFrames{QRectF(0, 25, 1920, 1055), QRectF(0, 0, 1920, 1080)});
    services = std::make_shared<RecordingSectionServices>();
    KvSectionServices::install(services);
    openDatabase(QStringLiteral("0A1B - Household.kvdb"), &db);
    db->setLastRunningSetupVersion(2);
  }
  void TearDown() override {
    // Comes first, while the services and their log are still there for the calls that closing
    // brings about.
    closeDatabase(db);
    // Closed alerts let go of themselves on a later turn: before the application goes.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    KvSectionServices::install(nullptr);
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(std::nullopt);
  }
  // Hands the manager back through `out`, because ASSERT_TRUE needs a function returning void;
  // `out` is filled only after a successful opening.
  void openDatabase(const QString& name, std::unique_ptr<KvCOpenDatabaseManager>* out) {
    auto manager = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(dir.path()).filePath(name)),
        std::make_shared<KvAppEntityManagerFactory>());
    bool wrong = true;
    ASSERT_TRUE(manager->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
    *out = std::move(manager);
  }
  // The controller of `manager` (made and handed to it on first use), its window shown.
  KvOpenDatabaseGuiCtrl* showWindow(KvCOpenDatabaseManager* manager) {
    // Every call makes a new controller and hands it to the manager. The returned pointer doesn't
    // own it and is good only while the manager keeps that controller.
    auto controller = std::make_shared<KvOpenDatabaseGuiCtrl>();
    manager->setOpenDatabaseGuiCtrl(controller);
    controller->showOpenDatabaseMainGUI(manager);
    return controller.get();
  }
  KvOpenDatabaseGuiCtrl* showWindow() { return showWindow(db.get()); }
  // Takes the pointer by reference and empties it, so a test may close a database itself and
  // TearDown's call then returns at once.
  static void closeDatabase(std::unique_ptr<KvCOpenDatabaseManager>& manager) {
    if (!manager) return;
    // Background work has to finish before the database closes beneath it.
    manager->waitForCryptAndSyncThread();
    manager->closeDatabaseWithSaveingWithCloudSync(false, false);
    manager.reset();
  }

  // Declared before the managers and so destroyed after them; the folder is removed only when no
  // database in it is in use.
  QTemporaryDir dir;
  kvtest::CollectingStats collecting;  // the sections' counts are read back
  std::shared_ptr<RecordingSectionServices> services;
  std::unique_ptr<KvCOpenDatabaseManager> db;
};

}  // namespace dbwintest
