/*
 * Builds the managers that serve one open database and joins each to what it depends on, such as
 * ledger services, the country registry, chart sources or analysers. Most methods only construct
 * an object and hand over its ownership; some importers and the exchange rates are also given the
 * open database before they are returned. Rates for stocks and analysers go through
 * newLedgerServices, so a change there reaches both. Import kinds not handled here go to the base
 * factory.
 */
#include "KvAppEntityManagerFactory.h"

#include "Kavaro3DatabaseImportManager.h"

#include "BRChartStockChartFactory.h"
#include "KvAppExchangeRateManager.h"
#include "KvAppLedgerServices.h"
#include "KvCAnalyserManager.h"
#include "KvCBudgetManager.h"
#include "KvCCategoryManager.h"
#include "KvCChartsManager.h"
#include "KvCReportsManager.h"
#include "KvCContactManager.h"
#include "KvCContactServicesInterface.h"
#include "KvCCountry.h"
#include "KvCCountryManager.h"
#include "KvCCurrencyManager.h"
#include "KvCDAccount.h"
#include "KvCDatabaseMergeManager.h"
#include "KvCCategoryImportManager.h"
#include "KvCImportCSVManager.h"
#include "KvCImportMT940Manager.h"
#include "KvCImportOFXManager.h"
#include "KvCImportQIFManager.h"
#include "KvCImportQueue.h"
#include "KvCMediaObjectsManager.h"
#include "KvCOnlineManager.h"
#include "KvCStandardAnalyserFactory.h"
#include "KvCStockManager.h"
#include "SVGData.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

namespace {

// Address countries typed or taken over from the address book, found in the country registry.
class CountryRegistryContactServices : public KvCContactServicesInterface {
 public:
  // Only the two codes are handed on, not the registry's object; a text without a match gives
  // nullopt rather than a country with empty codes.
  std::optional<KvCContactCountry> findMatchingCountryForString(const QString& text) override {
    const std::shared_ptr<KvCCountry> country =
        KvCCountryManager::sharedManager().findMatchingCountryForString(text);
    if (!country) return std::nullopt;
    return KvCContactCountry{country->iso_code(), country->hbci_code()};
  }
};

}  // namespace

std::shared_ptr<KvCLedgerServicesInterface> KvAppEntityManagerFactory::newLedgerServices(
    KvCOpenDatabaseManager* manager) {
  return std::make_shared<KvAppLedgerServices>(manager);
}

std::unique_ptr<KvCMediaObjectsManagerInterface> KvAppEntityManagerFactory::newMediaObjectsManager(
    KvCTransactionsManager* transactions) {
  return std::make_unique<KvCMediaObjectsManager>(transactions);
}

std::unique_ptr<KvCContactManagerInterface> KvAppEntityManagerFactory::newContactManager(
    KvCOpenDatabaseManager* manager) {
  return std::make_unique<KvCContactManager>(manager,
                                             std::make_shared<CountryRegistryContactServices>());
}

std::unique_ptr<KvCOnlineManagerInterface> KvAppEntityManagerFactory::newOnlineManager(
    KvCOpenDatabaseManager* manager) {
  return std::make_unique<KvCOnlineManager>(manager);
}

std::unique_ptr<KvCExchangeRateManagerInterface> KvAppEntityManagerFactory::newExchangeRateManager(
    const QUrl& exchangeRateDBURL, KvCOpenDatabaseManager* manager) {
  auto exchangeRates = std::make_unique<KvAppExchangeRateManager>(exchangeRateDBURL.toLocalFile());
  exchangeRates->setOpenDBManager(manager);
  return exchangeRates;
}

std::unique_ptr<KvCStockManagerInterface> KvAppEntityManagerFactory::newStockManager(
    KvCOpenDatabaseManager* manager) {
  return std::make_unique<KvCStockManager>(manager, newLedgerServices(manager),
                                           std::make_shared<BRChartStockChartFactory>());
}

QString KvAppEntityManagerFactory::currencyIsoCodeForCurrentLocale() {
  const std::shared_ptr<KvCCurrency> currency =
      KvCCurrencyManager::sharedManager().currencyForCurrentLocale();
  return currency ? currency->iso_code() : QString();
}

std::unique_ptr<KvCCategoryManagerInterface> KvAppEntityManagerFactory::newCategoryManager(
    KvCOpenDatabaseManager* manager) {
  return std::make_unique<KvCCategoryManager>(manager);
}

std::unique_ptr<KvCBudgetManagerInterface> KvAppEntityManagerFactory::newBudgetManager(
    KvCOpenDatabaseManager* manager) {
  return std::make_unique<KvCBudgetManager>(manager,
                                            std::make_shared<KvCStandardAnalyserFactory>());
}

std::unique_ptr<KvCAnalyserManagerInterface> KvAppEntityManagerFactory::newAnalyserManager(
    KvCOpenDatabaseManager* manager) {
  std::shared_ptr<KvCLedgerServicesInterface> services = newLedgerServices(manager);
  // The lambda captures the shared pointer by value, which keeps the services alive as long as the
  // function exists. A capture by reference would dangle once this method returns.
  return std::make_unique<KvCAnalyserManager>(
      manager, [services](const QString& from, const QString& to) {
        return services->currentExchangeRateFromTo(from, to);
      });
}

std::unique_ptr<KvCChartsManagerInterface> KvAppEntityManagerFactory::newChartsManager(
    KvCOpenDatabaseManager* manager) {
  return std::make_unique<KvCChartsManager>(manager);
}

std::unique_ptr<KvCReportsManagerInterface> KvAppEntityManagerFactory::newReportsManager(
    KvCOpenDatabaseManager* manager) {
  return std::make_unique<KvCReportsManager>(manager);
}

std::unique_ptr<KvCImportManagerInterface> KvAppEntityManagerFactory::newImportManager(
    int kind, const QUrl& file, kvp::ManagedObject* account, KvCOpenDatabaseManager* manager) {
  // The dynamic_cast gives null for a null `account` as well as for an object of another class,
  // and either way no MT940 importer is made.
  if (kind == KvCImportQueue::MT940) {
    auto* target = dynamic_cast<KvCDAccount*>(account);
    return target ? std::make_unique<KvCImportMT940Manager>(file, target, manager) : nullptr;
  }
  // `account` is not used for OFX, nor for the category and QIF files below, so it may be null for
  // them.
  if (kind == KvCImportQueue::OFX) {
    auto importer = std::make_unique<KvCImportOFXManager>(file);
    importer->setOpenDatabaseManager(manager);
    return importer;
  }
  if (kind == KvCImportQueue::CategoryFile) {
    auto importer = std::make_unique<KvCCategoryImportManager>(file);
    importer->setOpenDBManager(manager);
    return importer;
  }
  if (kind == KvCImportQueue::QIF) {
    auto importer = std::make_unique<KvCImportQIFManager>(file);
    importer->setOpenDatabaseManager(manager);
    return importer;
  }
  // CSV is the last kind handled here, so every other kind leaves for the base factory before the
  // account is checked.
  if (kind != KvCImportQueue::CSV)
    return KvCLedgerEntityManagerFactory::newImportManager(kind, file, account, manager);
  auto* target = dynamic_cast<KvCDAccount*>(account);
  if (!target) return nullptr;
  auto importer = std::make_unique<KvCImportCSVManager>(file, target);
  importer->setOpenDatabaseManager(manager);
  return importer;
}

std::shared_ptr<KvCDatabaseMergeEngineInterface> KvAppEntityManagerFactory::newDatabaseMergeManager(
    const QUrl& databaseAURL, const QUrl& databaseBURL) {
  auto engine = KvCDatabaseMergeManager::create(databaseAURL, databaseBURL);
  // The renderer is a static function, so this callback holds no pointer to the factory.
  engine->setSymbolRenderer(&KvAppEntityManagerFactory::symbolPictureWithColor);
  return engine;
}

QImage KvAppEntityManagerFactory::symbolPictureWithColor(const QString& name, const QColor& color) {
  const std::shared_ptr<SVGData> loaded =
      SVGData::svgNamed(QStringLiteral("svg/") + name + QStringLiteral(".svg"));
  if (!loaded) return QImage();
  // A copy: the cached document is shared with every view that shows the symbol.
  const std::shared_ptr<SVGData> svg = loaded->copyWithZone();
  svg->setMainColor(color);
  const QRectF box = svg->viewBox();
  // An empty box has no positive width or height, and the scale below divides by both.
  if (box.isEmpty()) return QImage();
  // 64 points at twice the pixels, sharp on both kinds of screen.
  constexpr int kPixels = 128;
  QImage image(kPixels, kPixels, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has uninitialised pixels, so it must be cleared first; what the symbol does not
  // cover stays transparent.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // The smaller ratio fits the whole box and keeps its proportions. A box 24 wide and 12 high
  // gives min(5.33, 10.67) = 5.33, so the drawing takes 128 by 64 pixels and the next line moves
  // it 0 right and 32 down to centre it.
  const qreal scale = qMin(kPixels / box.width(), kPixels / box.height());
  painter.translate((kPixels - box.width() * scale) / 2, (kPixels - box.height() * scale) / 2);
  painter.scale(scale, scale);
  // Painter transforms act on a point in the reverse of their call order: the box's corner goes to
  // the origin, then comes scaling, then centring. If the same box starts at (10, 10), its far
  // corner (34, 22) becomes (24, 12), then (128, 64), then (128, 96).
  painter.translate(-box.topLeft());
  svg->drawInCGContext(painter);
  painter.end();
  // Set only after painting: with the ratio already on the image, the painter would work in 64
  // logical units, and the transforms above, reckoned in 128 pixels, would draw twice too large.
  image.setDevicePixelRatio(2.0);
  return image;
}

bool KvAppEntityManagerFactory::deleteOldDeleteSyncLogsWithErrorManagedObjectContext(
    KvErrorPtr* error, kvp::ManagedObjectContext* context) {
  return KvCDatabaseMergeManager::deleteOldDeleteSyncLogsWithErrorManagedObjectContext(error,
                                                                                       context);
}

std::unique_ptr<Kavaro3DatabaseImportManagerInterface>
KvAppEntityManagerFactory::newKavaro3DatabaseImportManager(const QUrl& url,
                                                           const QUrl& databasesFolder) {
  return std::make_unique<Kavaro3DatabaseImportManager>(url, databasesFolder);
}
