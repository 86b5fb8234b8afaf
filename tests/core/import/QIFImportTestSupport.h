#pragma once

#include "ImportTestSupport.h"

#include "KvCDAccountList.h"
#include "KvCDSplitEntry.h"
#include "KvCDUser.h"
#include "KvCImportQIFAccountObject.h"
#include "KvCImportQIFEntryObject.h"
#include "KvCImportQIFGuiCtrlProtocol.h"
#include "KvCImportQIFManager.h"

#include "UserDefaults.h"

namespace qiftest {

using namespace importtest;

// The QIF sheets as a script: they record what they are sent and answer the lists they were
// last shown, with `choices` over them; `acceptOnShow` accepts from the event loop as soon as
// the settings sheet is shown.
class QIFWindow : public KvCImportQIFGuiCtrlProtocol {
 public:
  KvCImportQIFManager* manager = nullptr;
  QVariantMap choices;
  bool acceptOnShow = false;
  QStringList calls;
  QList<QVariantMap> progress;
  QVariantMap shown;  // every key as last sent
  QList<QVariantMap> settingsSeen;

  void showQIFImportGuiSettings() override {
    calls << "show";
    if (acceptOnShow)
      QTimer::singleShot(0, [this] {
        if (manager) manager->acceptImportSettings();
      });
  }
  void dismissQIFImportGuiSettings() override { calls << "dismiss"; }
  void updateGUIWithSettings(const QVariantMap& settings) override {
    settingsSeen << settings;
    shown.insert(settings);
  }
  void showImportProgress() override { calls << "progress"; }
  void dismissImportProgress() override { calls << "done"; }
  void updateProgressWithInfo(const QVariantMap& info) override { progress << info; }
  QVariantMap importSettings() override {
    QVariantMap settings;
    for (const char* key : {"AccountsMapping", "AccountsToImportArray", "AccountsCurrenciesMapping",
                            "AdvancedAssignmentsArray"})
      if (shown.contains(key)) settings.insert(key, shown.value(key));
    settings.insert(choices);
    return settings;
  }
};

// The import fixture with QIF files: the last accepted settings cleared before and after.
class QIFFixture : public ImportFixture {
 protected:
  void SetUp() override {
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvCImportQIFManager::kLastSettingsKey);
    ImportFixture::SetUp();
  }
  void TearDown() override {
    qifManagers.clear();
    ImportFixture::TearDown();
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvCImportQIFManager::kLastSettingsKey);
  }
  QIFWindow& newQIFWindow() { return qifWindows.emplace_back(); }
  KvCImportQIFManager* newQIFManager(const QUrl& file, QIFWindow* window) {
    auto manager = std::make_unique<KvCImportQIFManager>(file);
    manager->setOpenDatabaseManager(db.get());
    manager->setGuiCtrlProvider([window](KvCImportQIFManager* m) -> KvCImportQIFGuiCtrlProtocol* {
      if (!window) return nullptr;
      window->manager = m;
      return window;
    });
    qifManagers.push_back(std::move(manager));
    return qifManagers.back().get();
  }
  // The position of `target` among the accounts the importer offers.
  qint64 positionOf(KvCDAccount* target) const {
    const KvCDUser* user = accounts->currentUser();
    return user && user->mainAccountList()
               ? user->mainAccountList()->allIncludesAccounts().indexOf(target)
               : -1;
  }
  // The standard account Giro, categories imported, no options.
  QVariantMap standardChoices() const {
    return {{"StandardAccount", positionOf(account)},
            {"ImportCategories", true},
            {"MarkImportedEntries", false},
            {"MarkEntriesAsInactive", false},
            {"AutoAssingCategory", false}};
  }
  // Starts, accepts with `choices` and waits for the end; false when it did not end.
  bool importQIF(const QUrl& file, const QVariantMap& choices, QIFWindow* window = nullptr) {
    QIFWindow& used = window ? *window : newQIFWindow();
    KvCImportQIFManager* manager = newQIFManager(file, &used);
    manager->importQIFFile();
    used.choices = choices;
    manager->acceptImportSettings();
    return waitFor([&] { return used.calls.contains("done") && !manager->isImportRunning(); });
  }
  KvCDAccount* accountTitled(const QString& title) const {
    for (KvCDAccount* a : all<KvCDAccount>(QStringLiteral("Account")))
      if (!a->isDeleted() && a->title() == title) return a;
    return nullptr;
  }
  QList<KvCDEntry*> allEntries() const {
    QList<KvCDEntry*> result;
    for (KvCDEntry* e : all<KvCDEntry>(QStringLiteral("Entry")))
      if (!e->isDeleted()) result.append(e);
    return result;
  }
  // Every account's ledger recomputed; empty when all hold.
  QString allLedgerFaults() const {
    QStringList faults;
    for (KvCDAccount* a : all<KvCDAccount>(QStringLiteral("Account")))
      if (!a->isDeleted())
        if (const QString f = ledgerFaults(a); !f.isEmpty()) faults << a->title() + ": " + f;
    return faults.join(" | ");
  }

  std::deque<QIFWindow> qifWindows;
  std::vector<std::unique_ptr<KvCImportQIFManager>> qifManagers;
};

}  // namespace qiftest
