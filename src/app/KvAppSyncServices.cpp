#include "KvAppSyncServices.h"

#include "KvCDatabaseManager.h"
#include "KvCDatabaseManagerICloud.h"
#include "KvCDatabaseManagerWLAN.h"
#include "KvCDatabaseMergeManager.h"
#include "KvCMainAppManager.h"
#include "KvCMainGuiCtrlProtocol.h"
#include "KvDatabaseMergeGuiCtrlProtocol.h"

#include <QtCore/QVariant>

namespace KvAppSyncServices {

void install() {
  installWLANSyncServices();
  installCloudSyncServices();
}

namespace {

// What a WLAN run needs of the program: the merge engine, this device's merge window and the
// user's answer to a database password question.
KvCWLANManager::Setup::SyncHooks wlanSyncHooks() {
  KvCWLANManager::Setup::SyncHooks hooks;
  hooks.newDatabaseMergeManager =
      [](const QUrl& a, const QUrl& b) -> std::shared_ptr<KvCDatabaseMergeEngineInterface> {
    return KvCDatabaseMergeManager::create(a, b);
  };
  hooks.createNewMergeDatabaseGuiCtrl = []() -> std::shared_ptr<KvDatabaseMergeGuiCtrlProtocol> {
    KvCMainAppManager* main = KvCMainAppManager::defaultManager();
    KvCMainGuiCtrlProtocol* gui = main ? main->mainGuiCtrl() : nullptr;
    return gui ? gui->createNewMergeDatabaseGuiCtrl() : nullptr;
  };
  hooks.askUserForPasswordWithLocalizedQuestion = [](const QString& question,
                                                     const QUrl& databaseURL,
                                                     std::function<void(const QString&)> answer,
                                                     std::function<void()> cancel) {
    // The run waits for exactly one of the two answers, whatever the dialog does.
    auto answered = std::make_shared<bool>(false);
    auto typed = [answer, answered](const QString& password, const QVariant&) {
      if (*answered) return;
      *answered = true;
      // No copy is kept here: the dialog wipes the typed text once this returns, the run
      // wipes what it passed on.
      answer(password);
    };
    auto cancelled = [cancel, answered](const QVariant&) {
      if (*answered) return;
      *answered = true;
      cancel();
    };
    KvCMainAppManager* main = KvCMainAppManager::defaultManager();
    const bool asked = main && main->askUserForPasswordWithLocalizedQuestion(
                                   question, nullptr, typed, cancelled, QVariant(), databaseURL);
    if (!asked) cancelled(QVariant());
  };
  return hooks;
}

}  // namespace

void installWLANSyncServices() {
  KvCDatabaseManagerWLAN::setSyncHooks(wlanSyncHooks());
  // Every database manager answers its WLAN calls (sync metadata files, the database a
  // synchronisation holds, the WLAN manager) through its own WLAN part.
  KvCDatabaseManager::installWLANPartMaker([](KvCDatabaseManager& manager) {
    return std::make_unique<KvCDatabaseManagerWLAN>(manager);
  });
}

void installCloudSyncServices() {
  KvCDatabaseManager::installCloudFactory(
      [](KvCDatabaseManager* manager) -> std::unique_ptr<KvCDatabaseCloudInterface> {
        return std::make_unique<KvCDatabaseManagerICloud>(manager);
      });
}

}  // namespace KvAppSyncServices
