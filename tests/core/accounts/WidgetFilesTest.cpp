/*
 * Exercises the encrypted per-account files that a widget reads, from writing them to refusing
 * malformed ones. Adding an account writes a file named after its sync id into the group
 * container; the tests then read it both with an external script and through the program's own
 * loader. Later changes to a shown account are queued and reach the file when a timer fires or an
 * immediate update is requested. The last tests call the file layer directly with records and
 * names it must reject. The shared SVG source and the keychain environment variable are
 * process-wide, so the tests that change them put them back.
 */
#include "../transactions/LedgerTestSupport.h"

#include "KvCDHBCIProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCFileEncryptDecrypt.h"
#include "KvCWidgetAccountFiles.h"
#include "KeyedArchiver.h"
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

// Adds file access to the ledger fixture, which supplies the accounts and transaction managers
// used below.
class WidgetFiles : public LedgerFixture {
 protected:
  // Rebuilds the path from the sync id by itself instead of asking the file layer, so a change in
  // the naming scheme shows up as a failure.
  QString widgetFile(KvCDAccount* account) const {
    return QDir(KvCWidgetAccountFiles::groupContainerURL())
        .filePath(account->sync_unique_id() + ".data");
  }
  // The file read by python3 and openssl: key → {"type", "value"}.
  QJsonObject readIndependently(KvCDAccount* account) {
    // The script gets the file path and the password as arguments and prints JSON. If it fails,
    // the parsed object is empty and the lookups of the caller find nothing.
    QProcess python;
    python.start("/usr/bin/python3",
                 {kvtest::fixturePath(QStringLiteral("read_widget_file.py")), widgetFile(account),
                  KvCWidgetAccountFiles::widgetFilePassword()});
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
  }
  // A missing key yields an empty string instead of an error, so comparing with an expected type
  // also proves that the key is there.
  static QString type(const QJsonObject& record, const char* key) {
    return record.value(QLatin1String(key)).toObject().value("type").toString();
  }
  // Returns the condition itself, evaluated once more after the wait, so a timeout gives false.
  // The condition may run many times and should have no side effects.
  bool driveUntil(const std::function<bool()>& condition, int ms = 60000) {
    kvtest::waitUntil([&] { return condition(); }, std::chrono::milliseconds(ms));
    return condition();
  }
};

TEST_F(WidgetFiles, AddedRecordHasTheKeysAndTypesTheWidgetReads) {
  KvCDAccount* account = newAccount("Giro", "EUR", "12.5");
  account->setIban("DE02120300000000202051");
  account->setAccount_id("202051");
  // Two bookings on one day, with amounts 3 and 4, let the day entry checked below tell a count
  // (2) from a sum (7).
  tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 14), dec("3"), account);
  tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 14), dec("4"), account);
  auto* relation = context()->insertNewObject<KvCDOnlineProviderRelation>("OnlineProviderRelation");
  auto* provider = context()->insertNewObject<KvCDHBCIProvider>("HBCIProvider");
  provider->setValueForKey(QString("12030000"), "bank_id");
  relation->setRelatedObject("online_provider", provider);
  relation->setValueForKey(QDateTime(QDate(2026, 6, 10), QTime(10, 0), Qt::UTC),
                           "last_import_date");
  // The relation is attached before the account is added, since adding writes the record that is
  // examined next.
  account->setOnline_relation(relation);

  EXPECT_FALSE(accounts->accountIsShownInNotificationCenter(account));
  ASSERT_TRUE(accounts->addAccountToTodayExtensionWidget(account));
  EXPECT_TRUE(accounts->accountIsShownInNotificationCenter(account));
  EXPECT_EQ(QFile::permissions(widgetFile(account)) & 0x0077, 0);  // no group or other bits

  const QJsonObject record = readIndependently(account);
  // Type names as the script reports them. The two switches start out as bool, which matters
  // below, where one of them changes its type.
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
  // Days are keyed as two-digit year, month and day, so 14 June 2026 becomes 260614, and both
  // bookings share this single key.
  EXPECT_EQ(days.keys(), QStringList{"260614"});
  EXPECT_EQ(days.value("260614").toObject().value("value").toInt(), 2);
  const QJsonObject online = record.value("online_relation").toObject().value("value").toObject();
  EXPECT_EQ(type(online, "last_import_date"), "NSDate");
  EXPECT_EQ(type(online, "online_provider"), "NSDictionary");
  // A FinTS provider without a stored medium is PIN/TAN, and says so.
  const QJsonObject medium = online.value("online_provider")
                                 .toObject()
                                 .value("value")
                                 .toObject()
                                 .value("hbci_medium")
                                 .toObject();
  EXPECT_EQ(medium.value("type").toString(), "int");
  // The fallback of -1 keeps a missing or non-numeric value from passing as the expected 0.
  EXPECT_EQ(medium.value("value").toInt(-1), 0);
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
  // The date comes back moved by the local UTC offset of that moment: at +02:00, 10:00 UTC is read
  // as 08:00 UTC, while on a machine running in UTC both are equal.
  EXPECT_EQ(importDate, stored.addSecs(-QTimeZone::systemTimeZone().offsetFromUtc(stored)));
  EXPECT_TRUE(accounts->toggleAccountBalanceForAccount(account));
  // Writes the switched value at once, so the file can be read without waiting for the timer.
  accounts->performUpdatesForWidgetNow();
  const QJsonObject toggled = readIndependently(account);
  EXPECT_EQ(type(toggled, "TodayExtensionShowsBalance"), "int");
  EXPECT_EQ(toggled.value("TodayExtensionShowsBalance").toObject().value("value").toInt(), 1);
  EXPECT_TRUE(accounts->balanceOfAccountIsShownInNotificationCenter(account));

  // Removal deletes the file and with it the stored balance switch, so the balance counts as not
  // shown. A second removal finds nothing and returns false.
  EXPECT_TRUE(accounts->removeAccountFromTodayExtensionWidget(account));
  EXPECT_FALSE(QFile::exists(widgetFile(account)));
  EXPECT_FALSE(accounts->balanceOfAccountIsShownInNotificationCenter(account));
  EXPECT_FALSE(accounts->removeAccountFromTodayExtensionWidget(account));
}

TEST_F(WidgetFiles, TheQueueCoalescesAndStopsWhenDisabled) {
  KvCDAccount* shown = newAccount("Shown", "EUR");
  KvCDAccount* hidden = newAccount("Hidden", "EUR");
  ASSERT_TRUE(accounts->addAccountToTodayExtensionWidget(shown));
  // Taken before any change, for comparison with the time of the queued write.
  const QDateTime written = QFileInfo(widgetFile(shown)).lastModified();

  // Both titles fall into one pending update, and the file later holds the title current when it
  // is written: "Second". The change to the hidden account queues nothing.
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
  // Waits for the timer to empty the queue; the file may only be compared after that.
  ASSERT_TRUE(driveUntil([&] { return !accounts->isWidgetUpdateScheduled(); }));
  EXPECT_EQ(readIndependently(shown)
                .value("TodayExtensionAccountTitle")
                .toObject()
                .value("value")
                .toString(),
            "Second");
  EXPECT_FALSE(QFile::exists(widgetFile(hidden)));
  // Not strictly greater, because both writes can fall within one tick of the file system's clock.
  EXPECT_GE(QFileInfo(widgetFile(shown)).lastModified(), written);

  // From here on the account can still be renamed, but nothing is queued any more, so "Late" never
  // reaches the file and "Second" stays.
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
  // The path is taken before the deletion, because it is built from the account's sync id and the
  // object should not be used afterwards.
  const QString file = widgetFile(account);
  EXPECT_TRUE(accounts->deleteAccountError(account, nullptr));
  EXPECT_FALSE(QFile::exists(file));
}

TEST_F(WidgetFiles, AnUnreadableFileCountsAsNoRecord) {
  KvCDAccount* account = newAccount("Broken", "EUR");
  ASSERT_TRUE(accounts->addAccountToTodayExtensionWidget(account));
  QFile file(widgetFile(account));
  // Opening for writing alone truncates the file, so none of the encrypted content is left behind
  // the plain text.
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

// Records the names requested and answers with a plain symbol. The uncoloured variant is black, so
// a picture made without recolouring would show 0 instead of the expected grey.
class SymbolSource : public KvSVGSource {
 public:
  // Mutable because both lookups that append to it are const.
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
  // Takes the record without a picture away, so the next add starts with no file.
  accounts->removeAccountFromTodayExtensionWidget(account);

  auto source = std::make_shared<SymbolSource>();
  KvSVGSource::setSharedSource(source);
  ASSERT_TRUE(accounts->addAccountToTodayExtensionWidget(account));
  // Reset straight after use, so that an assertion failing further down cannot leave this source
  // set for later tests.
  KvSVGSource::setSharedSource(nullptr);
  // "#coins" is looked up without its leading sign and with the suffix added, and just once.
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
  // The symbol fills its whole view box, so the centre shows the main colour clear of any edge. A
  // difference of 1 per channel is allowed for rounding.
  const QColor centre = picture.pixelColor(picture.width() / 2, picture.height() / 2);
  EXPECT_NEAR(centre.red(), 204, 1);
  EXPECT_NEAR(centre.green(), 204, 1);
  EXPECT_NEAR(centre.blue(), 204, 1);
}

}  // namespace

namespace {

// Without a keychain store the new content cannot be encrypted: the account's file stays as it
// was, so the account does not silently leave the widget.
TEST_F(WidgetFiles, ASaveWithoutKeychainKeepsTheOldFile) {
  KvCDAccount* account = newAccount("Kept", "EUR", "5");
  ASSERT_TRUE(accounts->addAccountToTodayExtensionWidget(account));
  // The lambda closes the file before the next save. If it cannot be opened, the result is empty
  // and the assertion below stops the test.
  const QByteArray before = [&] {
    QFile file(widgetFile(account));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }();
  ASSERT_FALSE(before.isEmpty());
  unsetenv("KAVARO_KEYCHAIN");
  // The new title makes the record differ from the stored one, so a save that went through would
  // show in the bytes.
  account->setTitle("Renamed");
  // The result is kept and checked only after the variable is restored, so a failed check cannot
  // leave later tests without a keychain.
  const bool saved = accounts->addAccountToTodayExtensionWidget(account);
  setenv("KAVARO_KEYCHAIN", "file", 1);
  EXPECT_FALSE(saved);
  QFile file(widgetFile(account));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);
  EXPECT_TRUE(accounts->accountIsShownInNotificationCenter(account));
}

// Files of the group container are untrusted: sizes, identifiers and value types are checked.
TEST_F(WidgetFiles, HostileFilesAreRefused) {
  const QString password = KvCWidgetAccountFiles::widgetFilePassword();
  // With an empty password the refusals below would prove nothing about the content.
  ASSERT_FALSE(password.isEmpty());
  const QString folder = KvCWidgetAccountFiles::groupContainerURL();
  // Over 16 MiB: not read at all.
  {
    QFile big(QDir(folder).filePath("big.data"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Sets the length without writing data, 16 bytes above the limit. The enclosing block closes
    // the file before it is loaded.
    ASSERT_TRUE(big.resize(KvCWidgetAccountFiles::kMaxFileBytes + 16));
  }
  EXPECT_FALSE(KvCWidgetAccountFiles::loadAccountInformation("big", password));

  // One record and whether loading must accept it. Saving has to succeed for each of them, since
  // the checks under test belong to the reader.
  struct Case {
    const char* name;
    QVariantMap record;
    bool readable;
  };
  const QVariantMap relationOfText{{"last_import_date", "yesterday"}};
  // The first case is the control that must load. The length limit is tested on both sides: a
  // database name of 200 characters passes and one of 201 does not.
  const std::vector<Case> cases = {
      {"plain", {{"TodayExtensionAccountTitle", "Giro"}}, true},
      {"title as number", {{"TodayExtensionAccountTitle", 5}}, false},
      {"balance as text", {{"TodayExtensionAccountBalance", "12"}}, false},
      {"database with slash", {{"TodayExtensionAccountDatabase", "../x"}}, false},
      {"database with NUL", {{"TodayExtensionAccountDatabase", QString("a") + QChar(0)}}, false},
      {"database too long", {{"TodayExtensionAccountDatabase", QString(201, 'd')}}, false},
      {"database of 200 bytes", {{"TodayExtensionAccountDatabase", QString(200, 'd')}}, true},
      {"sync id with slash", {{"TodayExtensionAccountSyncIdentifier", "a/b"}}, false},
      {"relation as text", {{"online_relation", "x"}}, false},
      {"relation date as text", {{"online_relation", relationOfText}}, false},
      {"day counts as text", {{"dayBalanceValues", QVariantMap{{"260101", "x"}}}}, false},
  };
  for (const Case& c : cases) {
    // Each case is saved under the same id, so it replaces the file of the case before.
    ASSERT_TRUE(KvCWidgetAccountFiles::saveAccountInformation(c.record, "case")) << c.name;
    EXPECT_EQ(KvCWidgetAccountFiles::loadAccountInformation("case", password).has_value(),
              c.readable)
        << c.name;
  }
  // A root that is no dictionary.
  kvp::SystemError archiveError;
  // A list is archived and encrypted with the password the reader is given, which leaves the type
  // of the root as the reason for refusal.
  const QByteArray list = kvp::KeyedArchiver::archivedDataWithRootObject(
      QVariant(QVariantList{QString("x")}), &archiveError);
  EXPECT_FALSE(KvCWidgetAccountFiles::accountInformationFromData(
      KvCFileEncryptDecrypt().encryptDataWithPasswordError(list, password), password));
  // File names: only "<safe id>.data".
  EXPECT_EQ(KvCWidgetAccountFiles::syncIDForFileName("ABC-1.data"), "ABC-1");
  // An empty result means refusal. The names cover a wrong or extra suffix, an empty id, leading
  // dots, a line break and a leading colon, which Qt takes as the start of a resource path.
  for (const char* name :
       {"ABC.dat", ".data", "..data", ".hidden.data", "ABC.data.tmp", ":ABC.data", "A\nB.data"})
    EXPECT_TRUE(KvCWidgetAccountFiles::syncIDForFileName(name).isEmpty()) << name;
  // The same rule holds in the other direction: an id that would lead out of the folder gets no
  // path at all.
  EXPECT_TRUE(KvCWidgetAccountFiles::widgetFilePathForSyncID("../x").isEmpty());
  EXPECT_TRUE(KvCWidgetAccountFiles::widgetFilePathForSyncID(":x").isEmpty());
}

}  // namespace
