#include "../transactions/LedgerTestSupport.h"

#include "KvCDHBCIProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvSVGSource.h"

#include "TestEnvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTimeZone>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainter>

using namespace ledgertest;

namespace {

class WidgetFiles : public LedgerFixture {
 protected:
  QString widgetFile(KvCDAccount* account) const {
    return QDir(KvCAccountsManager::groupContainerURL())
        .filePath(account->sync_unique_id() + ".data");
  }
  // The file read by python3 and openssl: key → {"type", "value"}.
  QJsonObject readIndependently(KvCDAccount* account) {
    QProcess python;
    python.start("/usr/bin/python3",
                 {kvtest::fixturePath(QStringLiteral("read_widget_file.py")), widgetFile(account),
                  KvCAccountsManager::widgetFilePassword()});
    EXPECT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
  }
  static QString type(const QJsonObject& record, const char* key) {
    return record.value(QLatin1String(key)).toObject().value("type").toString();
  }
  bool driveUntil(const std::function<bool()>& condition, int ms = 5000) {
    kvtest::waitUntil([&] { return condition(); }, std::chrono::milliseconds(ms));
    return condition();
  }
};

TEST_F(WidgetFiles, AddedRecordHasTheKeysAndTypesTheWidgetReads) {
  KvCDAccount* account = newAccount("Giro", "EUR", "12.5");
  account->setIban("DE02120300000000202051");
  account->setAccount_id("202051");
  tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 14), dec("3"), account);
  tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 14), dec("4"), account);
  auto* relation = context()->insertNewObject<KvCDOnlineProviderRelation>("OnlineProviderRelation");
  auto* provider = context()->insertNewObject<KvCDHBCIProvider>("HBCIProvider");
  provider->setValueForKey(QString("12030000"), "bank_id");
  relation->setRelatedObject("online_provider", provider);
  relation->setValueForKey(QDateTime(QDate(2026, 6, 10), QTime(10, 0), Qt::UTC),
                           "last_import_date");
  account->setOnline_relation(relation);

  EXPECT_FALSE(accounts->accountIsShownInNotificationCenter(account));
  ASSERT_TRUE(accounts->addAccountToTodayExtensionWidget(account));
  EXPECT_TRUE(accounts->accountIsShownInNotificationCenter(account));
  EXPECT_EQ(QFile::permissions(widgetFile(account)) & 0x0077, 0);  // no group or other bits

  const QJsonObject record = readIndependently(account);
  const std::map<QString, QString> types = {
      {"TodayExtensionAccountSyncIdentifier", "str"},
      {"TodayExtensionAccountID", "str"},
      {"TodayExtensionAccountIBAN", "str"},
      {"TodayExtensionAccountTitle", "str"},
      {"TodayExtensionAccountLastUpdate", "NSDate"},
      {"TodayExtensionShowsBalance", "bool"},
      {"TodayExtensionAccountCurrency", "str"},
      {"TodayExtensionAccountBalance", "NSDecimalNumber"},
      {"TodayExtensionShowsChanges", "bool"},
      {"online_relation", "NSDictionary"},
      {"dayBalanceValues", "NSDictionary"},
  };
  for (const auto& [key, expected] : types)
    EXPECT_EQ(type(record, key.toLatin1()), expected) << key.toStdString();
  EXPECT_FALSE(record.value("TodayExtensionShowsBalance").toObject().value("value").toBool());
  EXPECT_TRUE(record.value("TodayExtensionShowsChanges").toObject().value("value").toBool());
  const QJsonObject days = record.value("dayBalanceValues").toObject().value("value").toObject();
  EXPECT_EQ(days.keys(), QStringList{"260614"});
  EXPECT_EQ(days.value("260614").toObject().value("value").toInt(), 2);
  const QJsonObject online = record.value("online_relation").toObject().value("value").toObject();
  EXPECT_EQ(type(online, "last_import_date"), "NSDate");
  EXPECT_EQ(type(online, "online_provider"), "NSDictionary");
  // No holder name: no key; no online manager: no UPD values.
  EXPECT_FALSE(record.contains("TodayExtensionAccountHolderName"));
  EXPECT_FALSE(online.value("online_provider")
                   .toObject()
                   .value("value")
                   .toObject()
                   .contains("TodayExtensionUPDAccountID"));

  // The program reads its own file back; the first switch stores the integer 1.
  const auto loaded =
      accounts->loadAccountInformationForAccountWithIdentifier(account->sync_unique_id());
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->value("TodayExtensionAccountTitle").toString(), "Giro");
  const QDateTime importDate =
      loaded->value("online_relation").toMap().value("last_import_date").toDateTime();
  const QDateTime stored(QDate(2026, 6, 10), QTime(10, 0), Qt::UTC);
  EXPECT_EQ(importDate, stored.addSecs(-QTimeZone::systemTimeZone().offsetFromUtc(stored)));
  EXPECT_TRUE(accounts->toggleAccountBalanceForAccount(account));
  accounts->performUpdatesForWidgetNow();
  const QJsonObject toggled = readIndependently(account);
  EXPECT_EQ(type(toggled, "TodayExtensionShowsBalance"), "int");
  EXPECT_EQ(toggled.value("TodayExtensionShowsBalance").toObject().value("value").toInt(), 1);
  EXPECT_TRUE(accounts->balanceOfAccountIsShownInNotificationCenter(account));

  EXPECT_TRUE(accounts->removeAccountFromTodayExtensionWidget(account));
  EXPECT_FALSE(QFile::exists(widgetFile(account)));
  EXPECT_FALSE(accounts->balanceOfAccountIsShownInNotificationCenter(account));
  EXPECT_FALSE(accounts->removeAccountFromTodayExtensionWidget(account));
}

TEST_F(WidgetFiles, TheQueueCoalescesAndStopsWhenDisabled) {
  KvCDAccount* shown = newAccount("Shown", "EUR");
  KvCDAccount* hidden = newAccount("Hidden", "EUR");
  ASSERT_TRUE(accounts->addAccountToTodayExtensionWidget(shown));
  const QDateTime written = QFileInfo(widgetFile(shown)).lastModified();

  accounts->changeTitleForAccount("First", shown);
  accounts->changeTitleForAccount("Second", shown);
  accounts->changeTitleForAccount("Other", hidden);
  EXPECT_TRUE(accounts->isWidgetUpdateScheduled());
  EXPECT_FALSE(accounts->setNeedsWidgetUpdateForAccount(shown));   // already queued
  EXPECT_FALSE(accounts->setNeedsWidgetUpdateForAccount(hidden));  // not shown
  // Nothing is written before the timer fires.
  EXPECT_EQ(readIndependently(shown)
                .value("TodayExtensionAccountTitle")
                .toObject()
                .value("value")
                .toString(),
            "Shown");
  ASSERT_TRUE(driveUntil([&] { return !accounts->isWidgetUpdateScheduled(); }));
  EXPECT_EQ(readIndependently(shown)
                .value("TodayExtensionAccountTitle")
                .toObject()
                .value("value")
                .toString(),
            "Second");
  EXPECT_FALSE(QFile::exists(widgetFile(hidden)));
  EXPECT_GE(QFileInfo(widgetFile(shown)).lastModified(), written);

  accounts->performUpdatesForWidgetNowAndDisableNewUpdates();
  accounts->changeTitleForAccount("Late", shown);
  EXPECT_FALSE(accounts->isWidgetUpdateScheduled());
  EXPECT_FALSE(accounts->setNeedsWidgetUpdateForAccount(shown));
  EXPECT_EQ(readIndependently(shown)
                .value("TodayExtensionAccountTitle")
                .toObject()
                .value("value")
                .toString(),
            "Second");
}

TEST_F(WidgetFiles, DeletingAnAccountRemovesItsFile) {
  KvCDAccount* account = newAccount("Gone", "EUR");
  ASSERT_TRUE(accounts->addAccountToTodayExtensionWidget(account));
  const QString file = widgetFile(account);
  EXPECT_TRUE(accounts->deleteAccountError(account, nullptr));
  EXPECT_FALSE(QFile::exists(file));
}

TEST_F(WidgetFiles, AnUnreadableFileCountsAsNoRecord) {
  KvCDAccount* account = newAccount("Broken", "EUR");
  ASSERT_TRUE(accounts->addAccountToTodayExtensionWidget(account));
  QFile file(widgetFile(account));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not encrypted at all");
  file.close();
  EXPECT_FALSE(accounts->loadAccountInformationForAccountWithIdentifier(account->sync_unique_id())
                   .has_value());
}

// A symbol that paints its whole view box in its main colour.
class PlainSymbol : public KvSVGDocument {
 public:
  explicit PlainSymbol(QColor color) : m_color(color) {}
  QRectF viewBox() const override { return QRectF(0, 0, 10, 10); }
  void drawInCGContext(QPainter& painter) const override { painter.fillRect(viewBox(), m_color); }
  QColor m_color;
};

class SymbolSource : public KvSVGSource {
 public:
  mutable QStringList asked;
  std::shared_ptr<const KvSVGDocument> svgNamed(const QString& name) const override {
    asked << name;
    return std::make_shared<PlainSymbol>(Qt::black);
  }
  std::shared_ptr<const KvSVGDocument> svgNamedWithMainColor(const QString& name,
                                                             const QColor& color) const override {
    asked << name;
    return std::make_shared<PlainSymbol>(color);
  }
};

TEST_F(WidgetFiles, SymbolsAreRecolouredAndStoredAsPng) {
  KvCDAccount* account = newAccount("Cash", "EUR");
  account->setImage_name("#coins");
  // Without a source there is no picture.
  KvSVGSource::setSharedSource(nullptr);
  ASSERT_TRUE(accounts->addAccountToTodayExtensionWidget(account));
  EXPECT_FALSE(readIndependently(account).contains("TodayExtensionAccountImage"));
  accounts->removeAccountFromTodayExtensionWidget(account);

  auto source = std::make_shared<SymbolSource>();
  KvSVGSource::setSharedSource(source);
  ASSERT_TRUE(accounts->addAccountToTodayExtensionWidget(account));
  KvSVGSource::setSharedSource(nullptr);
  EXPECT_EQ(source->asked, QStringList{"coins.svg"});
  const QJsonObject record = readIndependently(account);
  EXPECT_EQ(type(record, "TodayExtensionAccountImage"), "bytes");
  EXPECT_TRUE(record.value("TodayExtensionAccountImage").toObject().value("png").toBool());
  const auto loaded =
      accounts->loadAccountInformationForAccountWithIdentifier(account->sync_unique_id());
  ASSERT_TRUE(loaded.has_value());
  const QImage picture =
      QImage::fromData(loaded->value("TodayExtensionAccountImage").toByteArray(), "PNG");
  ASSERT_FALSE(picture.isNull());
  const QColor centre = picture.pixelColor(picture.width() / 2, picture.height() / 2);
  EXPECT_NEAR(centre.red(), 204, 1);
  EXPECT_NEAR(centre.green(), 204, 1);
  EXPECT_NEAR(centre.blue(), 204, 1);
}

}  // namespace
