// The application delegate's part in the maker's services: the usage statistics' collector
// and its questions, the campaign check and its questions.

#include "KvOsxAppDelegate.h"

#include "BRAds.h"
#include "BreloraStats.h"
#include "KvAppMakerServices.h"
#include "KvCMainAppManager.h"
#include "KvOrganizerGuiCtrl.h"
#include "KvTransactionListCtrl.h"

#include "Localization.h"
#include "UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>
#include <QtCore/QTimer>

namespace {
constexpr int kCampaignCheckDelayMs = 10000;
}

void KvOsxAppDelegate::startMakerServices() {
  // The collector comes right after the launch defaults, before anything can count; the
  // choice itself is made in the preferences, never asked for by the collector.
  if (!m_stats) m_stats = BreloraStats::initWithDelegateUseAutomaticUserQuests(this, false);
  KvAppMakerServices::installCampaignViewer();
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
