// The application delegate's part in the maker's services: the usage statistics' collector
// and its questions, the campaign check and its questions.

#include "KvOsxAppDelegate.h"

#include "BRAds.h"
#include "BRXPCAutoUpdate.h"
#include "BRXPCAutoUpdateWindowController.h"
#include "BreloraStats.h"
#include "KvAppMakerServices.h"
#include "KvCMainAppManager.h"
#include "KvDatabaseGuiCtrl.h"
#include "KvOrganizerGuiCtrl.h"
#include "KvTransactionListCtrl.h"

#include "Localization.h"
#include "UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>
#include <QtCore/QTimer>
#include <QtWidgets/QMenu>

namespace {
constexpr int kCampaignCheckDelayMs = 10000;
}

void KvOsxAppDelegate::startMakerServices() {
  // The collector comes right after the launch defaults, before anything can count; the
  // choice itself is made in the preferences, never asked for by the collector.
  if (!m_stats) m_stats = BreloraStats::initWithDelegateUseAutomaticUserQuests(this, false);
  KvAppMakerServices::installCampaignViewer();
  // The updater and its silent check; without an update address it never sends anything.
  if (!m_updater) {
    BRXPCAutoUpdate::setUserInterfaceFactory([](BRXPCAutoUpdate* updater) {
      return std::make_unique<BRXPCAutoUpdateWindowController>(updater);
    });
    m_updater = std::make_unique<BRXPCAutoUpdate>();
    m_updater->setClientDelegate(this);
    m_updater->setQuitHandler([this] { terminate(); });
  }
  m_updater->checkForUpdateWithDialog(false);
  if (std::exchange(m_updateInstallFailed, false))
    QTimer::singleShot(0, this, [this] {
      if (m_updater) m_updater->reportInstallFailedAtLaunch();
    });
  QTimer::singleShot(kCampaignCheckDelayMs, this, [this] { checkForAds(); });
}

void KvOsxAppDelegate::checkForAds() { BRAds::sharedBRAds().checkAndShowAdsWithDelegate(this); }

QString KvOsxAppDelegate::applicationIdentifierForAds(BRAds*) {
  return KvCMainAppManager::applicationNameString();
}

QString KvOsxAppDelegate::applicationVersionForAds(BRAds*) {
  return QCoreApplication::applicationVersion();
}

QString KvOsxAppDelegate::applicationLanguageIdentifierForAds(BRAds*) {
  return QLocale::system().uiLanguages().value(0);
}

void KvOsxAppDelegate::updateStatisticValuesBeforeFinishedForStats(BreloraStats* stats) {
  if (!stats) return;
  const kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  const auto flag = [&defaults](const QString& key, bool absent) {
    return defaults.hasStoredValueForKey(key) ? defaults.boolForKey(key) : absent;
  };
  stats->setBoolValueForStatsKey(flag(KvTransactionListCtrl::reconcilingAvailabilityKey(), false),
                                 QStringLiteral("feature_used_reconcile"));
  stats->setBoolValueForStatsKey(flag(KvOrganizerGuiCtrl::kShowsStocksKey, true),
                                 QStringLiteral("feature_used_stocks"));
  stats->setBoolValueForStatsKey(flag(KvOrganizerGuiCtrl::kShowsBudgetsKey, true),
                                 QStringLiteral("feature_used_budgets"));
}

QString KvOsxAppDelegate::customStatsUserQuestDescription() {
  const QString name = KvCMainAppManager::applicationNameString();
  return kvp::tr("_SEND_STATS_QUEST_DESC").arg(name, kvp::tr("_SEND_STATS_DESC").arg(name));
}

void KvOsxAppDelegate::addCheckForUpdatesItem(QMenu* menu, const QString& title) {
  QAction* action = menu->addAction(title);
  action->setObjectName(QStringLiteral("checkForUpdatesItem"));
  action->setEnabled(BRXPCAutoUpdate::isAvailable());
  connect(action, &QAction::triggered, this, [this] {
    if (m_updater) m_updater->checkForUpdate();
  });
}

void KvOsxAppDelegate::prepareForUpdateInstall() { prepareForUpdateInstallAsync(); }

void KvOsxAppDelegate::prepareForUpdateInstallAsync() {
  // Every database closes and the main app manager goes before the helper replaces the program.
  if (m_mainAppManager && m_mainAppManager->theDatabaseManager())
    m_mainAppManager->theDatabaseManager()->closeAllOpenDatabases();
  m_mainAppManager.reset();
  m_databaseManagerGuiCtrl.reset();
}

void KvOsxAppDelegate::updateInstallFailed() {
  if (!m_mainAppManager) m_mainAppManager = KvCMainAppManager::initWithMainGuiCtrl(this, m_factory);
}
