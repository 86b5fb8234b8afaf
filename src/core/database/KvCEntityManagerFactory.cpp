/*
 * Supplies the base factory. Its methods build plain instances of the manager interfaces, whose
 * defaults stand in for the real subsystems, or return null where no importer exists; migration
 * goes to KvCDatabaseMigrationManager, and currency and person come from the system. One
 * process-wide slot holds the factory in use: install fills it, and installed reads it or falls
 * back to a shared base instance.
 */
#include "KvCEntityManagerFactory.h"

#include "Kavaro3DatabaseImportManagerInterface.h"

#include "KvCAccountsManagerInterface.h"
#include "KvCAnalyserManagerInterface.h"
#include "KvCBudgetManagerInterface.h"
#include "KvCCategoryManagerInterface.h"
#include "KvCChartsManagerInterface.h"
#include "KvCContactManagerInterface.h"
#include "KvCDatabaseMigrationManager.h"
#include "KvCExchangeRateManagerInterface.h"
#include "KvCImportManagerInterface.h"
#include "KvCOnlineManagerInterface.h"
#include "KvCReconcileManagerInterface.h"
#include "KvCReportsManagerInterface.h"
#include "KvCStockManagerInterface.h"

#include <QtCore/QLocale>

#include <pwd.h>
#include <unistd.h>

namespace {

// The slot is made at first use, so it is ready even when another source file's static
// initialisation asks for it.
std::shared_ptr<KvCEntityManagerFactory>& installedFactory() {
  static std::shared_ptr<KvCEntityManagerFactory> factory;
  return factory;
}

}  // namespace

KvCEntityManagerFactory::~KvCEntityManagerFactory() = default;

// Returned by value: the caller's share keeps the factory alive even when install replaces it
// meanwhile. The fallback is made once and shared by later calls.
std::shared_ptr<KvCEntityManagerFactory> KvCEntityManagerFactory::installed() {
  static const auto leastDefault = std::make_shared<KvCEntityManagerFactory>();
  const auto& factory = installedFactory();
  return factory ? factory : leastDefault;
}

void KvCEntityManagerFactory::install(std::shared_ptr<KvCEntityManagerFactory> factory) {
  installedFactory() = std::move(factory);
}

// The check is a static function and needs no migration object, unlike the run below.
int KvCEntityManagerFactory::needsMigrationForDatabaseContainerURLWithPassword(
    const QUrl& url, const QString& password, KvCOpenDatabaseManager* manager) {
  return KvCDatabaseMigrationManager::
      needsMigrationForDatabaseContainerURLWithPasswordOpenDatabasemanager(url, password, manager);
}

int KvCEntityManagerFactory::standardMigrationToActualFormatForDatabaseContainerURL(
    const QUrl& url, const QString& password, KvCOpenDatabaseManager* manager, KvErrorPtr* error) {
  // One manager per migration: it keeps nothing beyond the run.
  KvCDatabaseMigrationManager migration;
  return migration
      .standardMigrationToActualFormatForDatabaseContainerURLWithPasswordOpenDatabasemanagerError(
          url, password, manager, error);
}

// The handle stays unused here and in the similar methods below. They are defined in this source
// file because make_unique needs the complete interface classes, which the header only declares.
std::unique_ptr<KvCContactManagerInterface> KvCEntityManagerFactory::newContactManager(
    KvCOpenDatabaseManager*) {
  return std::make_unique<KvCContactManagerInterface>();
}
std::unique_ptr<KvCAccountsManagerInterface> KvCEntityManagerFactory::newAccountsManager(
    KvCOpenDatabaseManager*) {
  return std::make_unique<KvCAccountsManagerInterface>();
}
std::unique_ptr<KvCOnlineManagerInterface> KvCEntityManagerFactory::newOnlineManager(
    KvCOpenDatabaseManager*) {
  return std::make_unique<KvCOnlineManagerInterface>();
}
// Unlike its neighbours, this one passes the handle on, as the header promises; an override has to
// do the same. The store's URL is not used here.
std::unique_ptr<KvCExchangeRateManagerInterface> KvCEntityManagerFactory::newExchangeRateManager(
    const QUrl&, KvCOpenDatabaseManager* manager) {
  auto exchangeRates = std::make_unique<KvCExchangeRateManagerInterface>();
  exchangeRates->setOpenDBManager(manager);
  return exchangeRates;
}
std::unique_ptr<KvCAnalyserManagerInterface> KvCEntityManagerFactory::newAnalyserManager(
    KvCOpenDatabaseManager*) {
  return std::make_unique<KvCAnalyserManagerInterface>();
}
std::unique_ptr<KvCCategoryManagerInterface> KvCEntityManagerFactory::newCategoryManager(
    KvCOpenDatabaseManager*) {
  return std::make_unique<KvCCategoryManagerInterface>();
}
std::unique_ptr<KvCBudgetManagerInterface> KvCEntityManagerFactory::newBudgetManager(
    KvCOpenDatabaseManager*) {
  return std::make_unique<KvCBudgetManagerInterface>();
}
std::unique_ptr<KvCStockManagerInterface> KvCEntityManagerFactory::newStockManager(
    KvCOpenDatabaseManager*) {
  return std::make_unique<KvCStockManagerInterface>();
}
std::unique_ptr<KvCReconcileManagerInterface> KvCEntityManagerFactory::newReconcileManager(
    KvCOpenDatabaseManager*) {
  return std::make_unique<KvCReconcileManagerInterface>();
}
std::unique_ptr<KvCChartsManagerInterface> KvCEntityManagerFactory::newChartsManager(
    KvCOpenDatabaseManager*) {
  return std::make_unique<KvCChartsManagerInterface>();
}
std::unique_ptr<KvCReportsManagerInterface> KvCEntityManagerFactory::newReportsManager(
    KvCOpenDatabaseManager*) {
  return std::make_unique<KvCReportsManagerInterface>();
}

// Null tells the caller that no import can run, whatever the kind or file.
std::unique_ptr<KvCImportManagerInterface> KvCEntityManagerFactory::newImportManager(
    int, const QUrl&, kvp::ManagedObject*, KvCOpenDatabaseManager*) {
  return nullptr;
}

QString KvCEntityManagerFactory::currencyIsoCodeForCurrentLocale() {
  const QLocale locale = QLocale::system();
  // A locale without a territory, such as C, has no currency to name; de_DE gives "EUR".
  if (locale.territory() == QLocale::AnyTerritory) return QString();
  return locale.currencySymbol(QLocale::CurrencyIsoCode);
}

// getpwuid returns storage of the C library that a later lookup may overwrite, so the text is
// copied into a QString at once and the pointer is not kept.
QString KvCEntityManagerFactory::nameOfLoggedInPerson() {
  // The first field of the account's comment is the person's full name.
  const passwd* entry = getpwuid(getuid());
  if (!entry || !entry->pw_gecos) return QString();
  // "Full Name,Room 12,555" gives "Full Name"; a comment without a comma is taken whole.
  return QString::fromLocal8Bit(entry->pw_gecos).section(QLatin1Char(','), 0, 0).trimmed();
}

// Null, as with newImportManager: the base class has no importer to offer.
std::unique_ptr<Kavaro3DatabaseImportManagerInterface>
KvCEntityManagerFactory::newKavaro3DatabaseImportManager(const QUrl& /*url*/,
                                                         const QUrl& /*databasesFolder*/) {
  return nullptr;
}
