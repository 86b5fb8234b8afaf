/*
 * Builds a live settings section around a test database, so that tests can pick panes by row or by
 * provider and inspect the real views. SetUp installs the banking backend and the pane and wizard
 * services before makeSection() loads the section into the window; TearDown starts with the
 * section and removes the services last. Tests reach the panes through list() and find a
 * provider's row with rowOfProvider(). Adding or deleting a provider makes the panes anew, and
 * dropped ones are freed later, so nextTurn() belongs between such a change and a check that
 * something is gone.
 */
#pragma once

// What the settings panes' tests share: a user's database (password-protected, with the shipped
// online manager) whose Database section is hosted in a window, the pane list it makes, and
// helpers that add providers and pick panes.

#include "OnlineTestDatabase.h"

#include "KavaroHBCIController.h"
#include "KvAppDBSettingsPaneServices.h"
#include "KvBankInfoImporter.h"
#include "KvBankInfoManager.h"
#include "KvHBCICacheDataController.h"
#include "KvHBCIFileCacheDataController.h"
#include "KvHBCIJobsControllerBackend.h"
#include "KvAppWizardServices.h"
#include "KvWizardServices.h"

#include "KvCDHBCIProvider.h"
#include "KvCDOFXProvider.h"
#include "KvCOnlineManager.h"
#include "KvDBSettingsSectionGuiCtrl.h"
#include "KvDeferredRelease.h"
#include "KvHBCIProviderPrefPane.h"
#include "KvOFXProviderPrefPane.h"
#include "KvOnlineProviderPrefPane.h"
#include "KvSettingsOrganizerDataSource.h"
#include "KvTableView.h"
#include "KvView.h"
#include "TestEnvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace settingstest {

// The bank directory of the tests: the test bank's code with a PIN/TAN address of its own, and
// the code whose address stands for the data centre that names its identifiers differently.
inline const QString kTestBankAddress = QStringLiteral("https://fints.testbank.example.de/pintan");
inline const QString kDataCentreAddress = QStringLiteral("https://fints.datacentre.example.de/pt");

// Writes a two-bank list, imports it into a store file and opens a manager on that store. The
// result is kept for the whole process. A failed step returns null and keeps nothing, so the next
// call tries again from the start.
inline std::shared_ptr<KvBankInfoManager> testDirectory() {
  // Static like the manager, so the store's folder is not removed while the manager is still in
  // use.
  static QTemporaryDir dir;
  static std::shared_ptr<KvBankInfoManager> directory;
  if (directory) return directory;
  const QString list = dir.filePath(QStringLiteral("fints.csv"));
  QFile file(list);
  if (!file.open(QIODevice::WriteOnly)) return nullptr;
  // Joins one line of 22 fields with semicolons. Nothing is quoted, so a semicolon inside a value
  // would shift the fields after it.
  const auto line = [](int number, const char* code, const char* name, const QString& url) {
    QStringList fields = {QString::number(number),
                          QString::fromLatin1(code),
                          QString::fromLatin1(name),
                          QStringLiteral("Berlin"),
                          QString(),
                          QString(),
                          QString(),
                          QString(),
                          QString()};
    // Nine fields stand before these eleven empty ones, which puts the address in field 21 and the
    // version in field 22.
    for (int flag = 0; flag < 11; ++flag) fields << QString();
    fields << url << QStringLiteral("FinTS V3.0");
    return fields.join(QLatin1Char(';')).toLatin1() + "\n";
  };
  file.write(line(1, "12030000", "Kavaro Test Bank", kTestBankAddress));
  file.write(line(2, "13090000", "Data Centre Bank", kDataCentreAddress));
  // Closing flushes the lines to disk before the importer opens the same path.
  file.close();
  const QString store = dir.filePath(QStringLiteral("BankInfo.data"));
  KvBankInfoImporter importer(store);
  if (!importer.importGermanListFinTSList(QString(), list)) return nullptr;
  directory = std::make_shared<KvBankInfoManager>(store);
  return directory;
}

// Installs the FinTS queue with the test directory, trusting `transport`'s certificates.
inline void installBanking(const KvCTransportSettings& transport) {
  KavaroHBCIController::defaultHBCIController().installBackend(
      std::make_shared<KvHBCIJobsControllerBackend>(
          transport, std::make_shared<KvHBCIFileCacheDataController>(std::chrono::milliseconds(20)),
          testDirectory()));
}

// Lets the freed-after-this-turn objects go.
inline void nextTurn() {
  // The first pass runs queued calls, which may ask for deletions; the second step carries the
  // deletions out; the last pass handles what the destructors posted.
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// Tests derive from this and may call makeSection() again to get a fresh section on the same
// database.
class SettingsFixture : public onlinetest::OnlineTestDatabase {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OnlineTestDatabase::SetUp());
    window.resize(1000, 700);
    // Backend and services are in place before makeSection(), so the section and its panes can
    // find them from the moment they are built.
    installBanking(KvCTransportSettings());
    KavaroHBCIController::defaultHBCIController().registerContextKeyWithSavePath(
        db->contextKey(), dir.filePath(QStringLiteral("hbci-cache")));
    KvDBSettingsPaneServices::install(std::make_shared<KvAppDBSettingsPaneServices>());
    KvWizardServices::install(std::make_shared<KvAppWizardServices>());
    makeSection();
    window.show();
  }
  void TearDown() override {
    // The section goes first and its deferred objects with it, while the database, backend and
    // services still exist.
    section.reset();
    nextTurn();
    // GoogleTest runs TearDown even after a failed SetUp, so the manager and the database may be
    // null here.
    if (online) online->databaseWillBeClosed();
    KavaroHBCIController& hbci = KavaroHBCIController::defaultHBCIController();
    hbci.cancelAllJobs();
    // The key is read from the database, so this has to come before the base class's teardown.
    if (db) hbci.unregisterContextKey(db->contextKey());
    OnlineTestDatabase::TearDown();
    hbci.installBackend(nullptr);
    KvHBCICacheDataController::install(nullptr);
    nextTurn();
    KvDBSettingsPaneServices::install(nullptr);
    KvWizardServices::install(nullptr);
  }

  // A new Database section for the database, hosted in the window (list left, content right).
  void makeSection() {
    // The old section and its deferred views leave the window before new ones are put into it.
    section.reset();
    nextTurn();
    section = std::make_unique<KvDBSettingsSectionGuiCtrl>(nullptr);
    section->setOpenDatabaseManager(db.get());
    section->loadOrganizerGuiElements();
    section->loadContentGuiElements();
    QWidget* organizer = section->currentOrganizerView();
    QWidget* content = section->currentContentView();
    organizer->setParent(&window);
    content->setParent(&window);
    // The two frames fill the window of 1000 x 700: 250 points for the list and 750 for the
    // content.
    if (auto* view = dynamic_cast<kvp::ViewInterface*>(organizer))
      view->setFrame(QRectF(0, 0, 250, 700));
    if (auto* view = dynamic_cast<kvp::ViewInterface*>(content))
      view->setFrame(QRectF(250, 0, 750, 700));
    // setParent() hides a widget, so both have to be shown again.
    organizer->show();
    content->show();
  }
  // Needs a section. The result is null if its data source has another type.
  KvSettingsOrganizerDataSource* list() const {
    return dynamic_cast<KvSettingsOrganizerDataSource*>(section->datasource());
  }
  // Adding makes the list rebuild, so pane pointers taken earlier are stale afterwards. A negative
  // index keeps the one the manager gave.
  KvCDHBCIProvider* addHBCI(const QString& bank, const QString& user, qint64 index = -1) {
    KvCDHBCIProvider* provider = online->addNewHBCIProvider();
    if (!provider) return nullptr;
    // Banks are looked up by code and country, so the country is set before the code.
    provider->setCountry_id(280);
    online->changeBankIdFor(bank, provider);
    online->changeUserIdFor(user, provider);
    // This changes the object after the list was rebuilt. For the order to follow, call
    // guiUpdateOnlineProviderAddedOrDeleted() on the manager.
    if (index >= 0) provider->setIndex(index);
    return provider;
  }
  KvCDOFXProvider* addOFX(const QString& fid, const QString& org, const QString& user,
                          qint64 index = -1) {
    KvCDOFXProvider* provider = online->addNewOFXProvider();
    if (!provider) return nullptr;
    provider->setCountry_id(840);
    online->changeFIDForOFXProvider(fid, provider);
    online->changeOrgForOFXProvider(org, provider);
    online->changeUserIdForOFXProvider(user, provider);
    if (index >= 0) provider->setIndex(index);
    return provider;
  }
  // Compares addresses only, and skips the separator, whose pane is null. Gives -1 if no pane
  // shows the provider.
  int rowOfProvider(kvp::ManagedObject* provider) const {
    for (int row = 0; row < list()->rowCount(); ++row)
      if (KvPreferencePane* pane = list()->paneAtRow(row); pane && pane->provider() == provider)
        return row;
    return -1;
  }
  // Selects the pane of the provider and records its errors.
  KvHBCIProviderPrefPane* showHBCI(KvCDHBCIProvider* provider) {
    const int row = rowOfProvider(provider);
    // Selecting row -1 would clear the selection, so an unknown provider leaves the current pane
    // alone.
    if (row < 0) return nullptr;
    list()->selectRow(row);
    auto* pane = dynamic_cast<KvHBCIProviderPrefPane*>(list()->currentPane());
    if (pane) pane->setErrorPresenter([this](const KvErrorPtr& error) { errors << error; });
    return pane;
  }
  // Works like showHBCI() for OFX panes, and also gives null if the row's pane is of another type.
  KvOFXProviderPrefPane* showOFX(KvCDOFXProvider* provider) {
    const int row = rowOfProvider(provider);
    if (row < 0) return nullptr;
    list()->selectRow(row);
    auto* pane = dynamic_cast<KvOFXProviderPrefPane*>(list()->currentPane());
    if (pane) pane->setErrorPresenter([this](const KvErrorPtr& error) { errors << error; });
    return pane;
  }

  QWidget window;
  std::unique_ptr<KvDBSettingsSectionGuiCtrl> section;
  // Filled by the presenters that showHBCI() and showOFX() set, and collected over the whole test.
  QList<KvErrorPtr> errors;
};

}  // namespace settingstest
