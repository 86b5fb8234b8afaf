// The widget follows the application's account files: one changed file reloaded (read,
// decrypted, unarchived, its row updated) beside decrypting and unarchiving the same bytes
// alone (goal: within 3×), and a full listing of 50 account files with their rows beside one
// reload (goal: within 60×), in the same run.
#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include "BenchHome.h"
#include "BenchRatioReporter.h"
#include "Decimal.h"
#include "KvCWidgetAccountFiles.h"
#include "KvKeychainController.h"
#include "KvWidgetLauncher.h"
#include "TodayViewController.h"

namespace {

using Files = KvCWidgetAccountFiles;
// Has to stay above 7, because the baseline and the reload both work on idOf(7).
constexpr int kAccounts = 50;

// The number is padded to three digits, so idOf(7) is "ACCOUNT-007".
QString idOf(int n) { return QStringLiteral("ACCOUNT-%1").arg(n, 3, 10, QLatin1Char('0')); }

// A record as the application writes it: texts, a 128-pixel picture, an online connection.
QVariantMap record(int n) {
  QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
  // The hue steps by 37 degrees and wraps at 360: account 9 gets 333, account 10 gets 370 % 360 =
  // 10. As 37 and 360 share no factor, all 50 pictures differ in colour.
  image.fill(QColor::fromHsv((n * 37) % 360, 160, 220));
  // The temporary painter ends with this statement, so nothing is still painting on the image when
  // it is saved below.
  QPainter(&image).drawEllipse(QRectF(16, 16, 96, 96));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  // A fixed moment instead of the current time keeps the records alike from run to run.
  const QDateTime date(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
  QVariantMap provider{{"hbci_medium", 0},
                       {Files::kUPDAccountID, "1234567"},
                       {Files::kUPDTANMethod, 942},
                       {"country_id", 280},
                       {"bank_id", "12030000"},
                       {"user_id", "user1"},
                       {"server_url", "https://bank.example/fints"},
                       {"version", 300}};
  return {{Files::kSyncIdentifier, idOf(n)},
          {Files::kTitle, QStringLiteral("Account %1").arg(n)},
          {Files::kAccountID, "1234567"},
          {Files::kIBAN, "DE02120300000000202051"},
          {Files::kDatabase, "DB-1"},
          {Files::kImage, png},
          {Files::kShowsBalance, true},
          {Files::kCurrency, "EUR"},
          {Files::kBalance, QVariant::fromValue(kvp::Decimal::fromString(u"1234.56"))},
          {Files::kLastUpdate, date},
          {Files::kShowsChanges, true},
          {Files::kOnlineRelation,
           QVariantMap{
               {Files::kLastImportDate, date},
               {Files::kOnlineAmount, QVariant::fromValue(kvp::Decimal::fromString(u"1234.56"))},
               {Files::kOnlineProvider, provider}}},
          {Files::kDayBalanceValues, QVariantMap{{"260531", 3}, {"260601", 2}}}};
}

// Writes all the account files once, then keeps the raw bytes of account 7 and the password, so
// that the baseline can decrypt from memory without touching the disk.
struct Folder {
  Folder() {
    for (int n = 0; n < kAccounts; ++n) Files::saveAccountInformation(record(n), idOf(n));
    QFile file(Files::widgetFilePathForSyncID(idOf(7)));
    file.open(QIODevice::ReadOnly);
    bytes = file.readAll();
    password = Files::existingWidgetFilePassword();
  }
  QByteArray bytes;
  QString password;
};

// Built at the first call, not at program start: main() must have set up the private home and the
// keychain choice before any account file is written.
Folder& folder() {
  static Folder shared;
  return shared;
}

// Decrypts and unarchives the bytes held in memory; reading the file and updating a row are left
// out, and they are what the reload adds.
void BM_Reload_Baseline(benchmark::State& state) {
  Folder& f = folder();
  for (auto _ : state) {
    const auto loaded = Files::accountInformationFromData(f.bytes, f.password);
    benchmark::DoNotOptimize(loaded);
  }
}

// The controller's first update runs before the loop, so the timing covers repeated reloads and
// not the initial set-up. It reloads account 7, the same one whose bytes the baseline decodes.
void BM_Reload_Ours(benchmark::State& state) {
  folder();
  TodayViewController controller;
  controller.widgetPerformUpdate();
  const QString id = idOf(7);
  for (auto _ : state) {
    controller.updateCurrentAccountsWithAccountIdentifier(id);
    benchmark::DoNotOptimize(controller.createOrUpdateViewWithIdentifier(id));
  }
}

// Each pass reads the whole folder of 50 accounts again and updates their views, where the reload
// handles one. A goal of 60 reloads therefore leaves an allowance of ten beyond the 50 files.
void BM_Listing_Ours(benchmark::State& state) {
  folder();
  TodayViewController controller;
  controller.widgetPerformUpdate();
  for (auto _ : state) {
    controller.updateCurrentAccountsWithContentOfGroupContainer();
    benchmark::DoNotOptimize(controller.updateViews());
  }
}

// One reload again, as the listing's yardstick.
void BM_Listing_Baseline(benchmark::State& state) { BM_Reload_Ours(state); }

}  // namespace

// The order matters: the home comes first, and the environment variables are set before
// QApplication, which picks its platform plugin while it is constructed. Without a widget password
// the program ends with 1 before any benchmark is registered.
int main(int argc, char** argv) {
  kvbench::PrivateHome home;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("KAVARO_KEYCHAIN", "file");
  QApplication app(argc, argv);
  KvKeychainController::setServiceProgramName(QStringLiteral("Kavaro"));
  if (Files::widgetFilePassword().isEmpty()) return 1;
  // Registered by hand, since this main() replaces the stock one. Each pair shares the name before
  // the slash, and "Baseline" after it is the word handed to runWithRatios() below.
  for (const auto& [name, function] :
       std::initializer_list<std::pair<const char*, void (*)(benchmark::State&)>>{
           {"Reload/Baseline", BM_Reload_Baseline},
           {"Reload/Ours", BM_Reload_Ours},
           {"Listing50/Baseline", BM_Listing_Baseline},
           {"Listing50/Ours", BM_Listing_Ours}})
    benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMicrosecond);
  return kvbench::runWithRatios(argc, argv, "Baseline");
}
