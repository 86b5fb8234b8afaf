/*
 * Builds a sample finance database on disk, fills it with localised example data and manages the
 * tag file that keeps it out of backups until its first later save. Control starts in
 * createDemoDatabaseInFolder, which makes the folder, opens a handle on it, has createDemoData
 * seed it, closes the handle and only then writes the tag. The seeding works in one managed object
 * context that is saved once at the end. Most series come from fixed entries with monthly rules,
 * and three come from a generator that draws dates, amounts and categories from m_random. A save
 * through saveChangesWithSyncToiCloud removes the tag again.
 */
#include "KvCOpenDemoDatabaseManager.h"
#include "DataFolder.h"

#include "KvCAccountsManagerInterface.h"
#include "KvCBudgetManagerInterface.h"
#include "KvCCategoryManagerInterface.h"
#include "KvCChartsManagerInterface.h"
#include "KvCContactManagerInterface.h"
#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvCDAccountRelationship.h"
#include "KvCDBudget.h"
#include "KvCDCategory.h"
#include "KvCDChart.h"
#include "KvCDContact.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCDatabaseManager.h"
#include "KvCEntryBuilderInterface.h"
#include "KvColor.h"
#include "KvHelper.h"

#include "Decimal.h"
#include "Localization.h"
#include "ManagedObjectContext.h"
#include "StoreError.h"
#include "OpenedFolder.h"
#include "ReadOnlyFile.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

// Backup tools that follow the cache directory convention look for exactly this file name, so it
// must not be localised or changed. Writing, removing and checking the tag all build their path
// from it.
const QString KvCOpenDemoDatabaseManager::kBackupExclusionFileName = QStringLiteral("CACHEDIR.TAG");
// The fixed first line that backup tools check before they skip a folder.
const QByteArray KvCOpenDemoDatabaseManager::kBackupExclusionSignature =
    QByteArrayLiteral("Signature: 8a477f597d28d172789f06886806bc55");

namespace {

// Seconds in a day, for use with addSecs. That counts elapsed time, not calendar days, so for a
// local time a step across a clock change moves the time of day by an hour.
constexpr qint64 kDay = 86400;

QString demoText(const QString& key) {
  return kvp::Localization::localizedString(key, QStringLiteral("KvCDemoDatabase"));
}
QString coreText(const QString& key) {
  return kvp::Localization::localizedString(key, QStringLiteral("KvCoreLocalizable"));
}
// The result serves both as an entry title and as the search term for finding categories in
// createDemoData, so it must yield the text under which the categories are stored.
QString categoryName(const QString& key) {
  return kvp::Localization::localizedString(key, QStringLiteral("KvCCategories"));
}

// Going through text keeps amounts decimal: "-5.60" never passes through a binary double, which
// could not hold it exactly.
kvp::Decimal amountOf(const char* text) {
  return kvp::Decimal::fromString(QString::fromLatin1(text));
}

}  // namespace

// An installed clock wins over the real date, which lets the whole data set be computed for a
// chosen moment.
QDateTime KvCOpenDemoDatabaseManager::now() const {
  return m_clock ? m_clock() : KvHelper::actual_Kv_date();
}

// Needs an open database with a current user. Missing managers, categories or accounts only thin
// out the data, because each step checks for null; false comes back just for a database that is
// not open or a failed final save.
bool KvCOpenDemoDatabaseManager::createDemoData(KvErrorPtr* error) {
  kvp::ManagedObjectContext* context = managedObjectContext();
  if (!context || !currentUser()) {
    KvError::chainError(error,
                        KvError::errorWithTitleDescription(
                            kvp::tr("_ERROR"), QStringLiteral("The demo database is not open.")));
    return false;
  }
  KvCAccountsManagerInterface* accounts = accountsManager();
  // Without a transactions manager the builder's defaults make nothing.
  KvCEntryBuilderInterface noBuilder;
  // The pointer is never null, so the calls below need no check of their own. The fallback object
  // lives on the stack and must not be kept beyond this call.
  KvCEntryBuilderInterface* entries =
      accounts && accounts->entryBuilder() ? accounts->entryBuilder() : &noBuilder;
  KvCContactManagerInterface* contacts = contactManager();
  KvCCategoryManagerInterface* categories = categoryManager();

  // 1. User record and the horizon of recurring transactions.
  setLastRunningSetupVersion(2);
  changeFutureDaysForLocalRecurringTransactions(20);

  // 2. Contacts with their bank connections.
  KvCDContact* landlord = contacts ? contacts->addNewContact() : nullptr;
  // Kept for step 9, where the rent entry is linked to this bank connection. The insurer's
  // connection is not kept, since the insurance entry is linked to the contact itself.
  KvCDAccountRelationship* landlordRelation = nullptr;
  if (landlord) {
    contacts->setNicknameForContact(demoText("_DEMO_CONTACTS_LANDLORD"), landlord);
    landlordRelation =
        contacts
            ->addAccountRelationshipInStandardCountryWithBankIDAccountIDBankNameBICIBANTypeForContact(
                "987654", "123999", demoText("_DEMO_CONTACTS_BANK_A"), QString(), QString(), "0",
                landlord);
  }
  KvCDContact* insurer = contacts ? contacts->addNewContact() : nullptr;
  if (insurer) {
    contacts->setCompanyNameForContact(demoText("_DEMO_CONTACTS_INSURANCE_COMPANY"), insurer);
    contacts->setIsPersonForContact(false, insurer);
    contacts
        ->addAccountRelationshipInStandardCountryWithBankIDAccountIDBankNameBICIBANTypeForContact(
            "224654", "8764534", demoText("_DEMO_CONTACTS_BANK_B"), QString(), QString(), "0",
            insurer);
  }

  // 3. The cash account: the first one there is, else a new one.
  KvCDAccount* cash = nullptr;
  // A list that cannot be read and an empty list are treated alike: both lead to a new account.
  // Only a new account gets the title; one that already exists keeps its own.
  if (accounts) {
    const std::optional<QList<KvCDAccount*>> existing = accounts->allAccountsUnsorted();
    if (existing && !existing->isEmpty()) {
      cash = existing->first();
    } else if ((cash = accounts->addNewAccountToAccountList(nullptr))) {
      cash->setStampedValueForKey(coreText("_CASH"), "title");
    }
  }

  // 4. Dates: the base month is the one holding the moment 180 days back.
  const KvHelper* helper = KvHelper::helper();
  // The clock is read once here, so all dates in this method derive from the same moment.
  const QDateTime today = now();
  const QDateTime yesterday = today.addSecs(-kDay);
  // Run on 15 July of a non-leap year, this gives 16 January, so the regular entries begin in
  // January and the samples cover roughly half a year.
  const QDateTime baseMoment = today.addSecs(-180 * kDay);
  const QDateTime monthStart = helper->getFirstDayOfMonthForDate(baseMoment);
  const QDateTime monthEnd = helper->getLastDayOfMonthForDate(baseMoment);

  // 5. Categories of the standard contents, by their localised names.
  const auto find = [&](const char* key) -> KvCDCategory* {
    // The first hit is taken. A null result is allowed: every use below either tests for it or
    // passes it to the add helper, which then leaves the entry without a category.
    if (!categories) return nullptr;
    const std::optional<QList<KvCDCategory*>> hits =
        categories->searchCategoriesWithSort(categoryName(QLatin1String(key)), false);
    return hits && !hits->isEmpty() ? hits->first() : nullptr;
  };
  KvCDCategory* grocery = find("_GROCERY");
  KvCDCategory* travel = find("_TARVEL");
  KvCDCategory* salary = find("_SALARY");
  KvCDCategory* rent = find("_RENT");
  KvCDCategory* insurance = find("_INSURANCE");
  KvCDCategory* fuel = find("_FUEL");
  KvCDCategory* service = find("_SERVICE");
  KvCDCategory* pets = find("_PETS");
  KvCDCategory* clothing = find("_CLOTHING");
  if (grocery)
    grocery->setColorObject(
        KvColor::colorWithRedGreenBlueAlpha(120.0 / 255.0, 177.0 / 255.0, 115.0 / 255.0, 1.0));

  // One transaction: title, category and payee text where given.
  const auto add = [&](KvCDAccount* account, const QString& title, const kvp::Decimal& amount,
                       const QDateTime& date, KvCDCategory* category,
                       const QString& payee) -> KvCDEntry* {
    // A null account ends quietly with a null entry, and the two helpers below accept that null
    // too, so calls can be nested without checks in between.
    if (!accounts || !account) return nullptr;
    KvCDEntry* entry = entries->addNewTransactionWithDateAmountToAccount(date, amount, account);
    if (!entry) return nullptr;
    entries->setTitleForTransaction(title, entry);
    if (category) entries->changeCategoryToForTransaction(category, entry);
    if (!payee.isEmpty()) entries->changeTransferTextForEntry(payee, entry);
    return entry;
  };
  // Passes modus 3 and factor 1 for a monthly repeat. The error stays local: a rule that cannot be
  // made is logged, the single entry remains, and the caller's error is left untouched.
  const auto monthly = [&](KvCDEntry* entry) {
    if (!entry) return;
    KvErrorPtr ruleError;
    if (!entries->createRecurringTransactionRuleFromTransactionRepeatModusRepeatFactorError(
            entry, 3, 1, &ruleError))
      qWarning().noquote() << "Error:"
                           << "the demo database's monthly rule was not made";
  };
  // Turns an entry already booked on one account into a transfer to the target. Without a target,
  // or if the call fails, no error reaches the caller and seeding goes on.
  const auto transfer = [&](KvCDEntry* entry, KvCDAccount* target) {
    if (!entry || !target) return;
    KvErrorPtr transferError;
    if (!entries->transferEntriesToAccountError({entry}, target, &transferError))
      qWarning().noquote() << "Error:"
                           << "the demo database's transfer was not made";
  };

  // 6. Cash transactions.
  add(cash, demoText("_DEMO_TRANSACTIONS_BREAKFAST"), amountOf("-5.60"), today, grocery,
      demoText("_DEMO_TRANSCATIONS_COFFEE_BAR"));
  add(cash, demoText("_DEMO_TRANSACTIONS_DINNER"), amountOf("-56.16"), yesterday, grocery,
      demoText("_DEMO_CONTACTS_RESTAURANT"));
  if (KvCDEntry* restaurant = add(cash, demoText("_DEMO_CONTACTS_RESTAURANT"), amountOf("-78.32"),
                                  today, grocery, QString())) {
    // The two parts come to 18.98 + 39.99 = 58.97 of the 78.32 spent, so 19.35 is not covered by a
    // split.
    const struct {
      const char* title;
      const char* amount;
      KvCDCategory* category;
    } splits[] = {{"_DEMO_TRANSACTIONS_CAT_FOOD", "18.98", pets},
                  {"_DEMO_TRANSACTIONS_PANTS", "39.99", clothing}};
    for (const auto& part : splits) {
      KvCDSplitEntry* split = entries->addNewSplitToTransaction(restaurant);
      if (!split) continue;
      entries->setTitleForSplit(demoText(QLatin1String(part.title)), split);
      entries->changeAmountToForSplit(amountOf(part.amount), split);
      if (part.category) entries->changeCategoryToForSplit(part.category, split);
    }
  }

  // 7. The account folder and its four accounts.
  KvCDAccount* checkingA = nullptr;
  KvCDAccount* checkingB = nullptr;
  KvCDAccount* savings = nullptr;
  KvCDAccount* creditCard = nullptr;
  // Without the folder all four account pointers stay null, and steps 8 to 10 then add nothing.
  if (KvCDAccountList* folder =
          accounts ? accounts->addNewAccountListToAccountList(nullptr) : nullptr) {
    folder->setStampedValueForKey(demoText("_DEMO_ACCOUNTS_ACCOUNT_FOLDER"), "title");
    const auto account = [&](const QString& title, const QString& holder, const char* start,
                             const QString& accountID) -> KvCDAccount* {
      KvCDAccount* made = accounts->addNewAccountToAccountList(folder);
      if (!made) return nullptr;
      made->setStampedValueForKey(title, "title");
      made->setStampedValueForKey(holder, "holder_name");
      // The credit card passes null here, which leaves its start amount as the new account has it.
      if (start) accounts->changeStartAmountForAccount(amountOf(start), made);
      made->setStampedValueForKey(accountID, "account_id");
      return made;
    };
    // Both checking accounts carry the same title, so the holder, the account number and the
    // colour set on the second one tell them apart.
    checkingA = account(demoText("_DEMO_ACCOUNTS_CHECKING_ACCOUNT"),
                        demoText("_DEMO_EXAMPLE_PERSON_A_NAME"), "1000", "98765445");
    checkingB = account(demoText("_DEMO_ACCOUNTS_CHECKING_ACCOUNT"),
                        demoText("_DEMO_EXAMPLE_PERSON_B_NAME"), "500", "98765446");
    if (checkingB) {
      checkingB->setColorObject(KvColor::blueColor());
      checkingB->setStampedValueForKey(true, "color_marked");
    }
    savings = account(demoText("_DEMO_ACCOUNTS_SAVINGS_ACCOUNT"),
                      demoText("_DEMO_EXAMPLE_FAMILY_NAME"), "2500", "98765400");
    creditCard = account(coreText("_CREDIT_CARD"), demoText("_DEMO_EXAMPLE_FAMILY_NAME"), nullptr,
                         "98765401");
  }

  // 8. The credit-card transaction, marked as newly imported.
  if (KvCDEntry* flight =
          add(creditCard, demoText("_DEMO_TRANSACTIONS_FLIGHT_TICKETS"), amountOf("-812"),
              today.addSecs(-4 * kDay), travel, demoText("_DEMO_CONTACTS_AIRLINE")))
    entries->setFlagNewImportToForTransaction(true, flight);

  // 9. Checking A.
  monthly(
      add(checkingA, categoryName("_SALARY"), amountOf("1127.10"), monthEnd, salary, QString()));
  if (KvCDEntry* entry =
          add(checkingA, categoryName("_RENT"), amountOf("-790"), monthStart, rent, QString())) {
    // The payee link is set before the rule is made from the entry, so whatever the rule takes
    // over from it is already in place. The insurance entry below keeps the same order.
    if (landlordRelation) entries->changeTransferAccountRelationForEntry(landlordRelation, entry);
    monthly(entry);
  }
  if (KvCDEntry* entry = add(checkingA, categoryName("_INSURANCE"), amountOf("-86"), monthStart,
                             insurance, QString())) {
    if (insurer) entries->changeTransferContactForEntry(insurer, entry);
    monthly(entry);
  }
  // No category is given, because the money only moves to the cash account. If there is no cash
  // account, the withdrawal stays a plain entry of -150.
  transfer(add(checkingA, demoText("_DEMO_TRANSACTIONS_CASH_WITHDRAWAL"), amountOf("-150"), today,
               nullptr, QString()),
           cash);

  // 10. Checking B: savings transfer, salary, the generated series, vet and car repairs.
  if (KvCDEntry* entry = add(checkingB, demoText("_DEMO_ACCOUNTS_SAVINGS_ACCOUNT"),
                             amountOf("-200"), monthStart.addSecs(10 * kDay), nullptr, QString())) {
    transfer(entry, savings);
    monthly(entry);
  }
  monthly(
      add(checkingB, categoryName("_SALARY"), amountOf("1249.32"), monthEnd, salary, QString()));
  // Amounts go in as positive numbers and are booked as expenses: 45 with variance 5 gives -40.00
  // to -49.99. Steps are 7 to 16 days, from start 7 and length 10.
  if (checkingB && fuel)
    createRepeatingTransactionForAccountAmountAmountVarianceMinDateMaxDateDateStepsCategoriesTitleBeneficiary(
        checkingB, 45, 5, monthStart, today, 7, 10, {fuel},
        demoText("_DEMO_TRANSACTIONS_REFUELING"), demoText("_DEMO_CONTACTS_GAS_STATION"));
  // Gives -10.00 to -89.99 every 3 to 8 days. With clothing present, each entry draws one of the
  // two categories with equal chance while the title stays the same.
  if (checkingB && grocery) {
    QList<KvCDCategory*> kinds{grocery};
    if (clothing) kinds << clothing;
    createRepeatingTransactionForAccountAmountAmountVarianceMinDateMaxDateDateStepsCategoriesTitleBeneficiary(
        checkingB, 50, 40, monthStart, today, 3, 6, kinds, categoryName("_GROCERY"), QString());
  }
  // Gives -30.00 to -49.99 every 8 to 21 days.
  if (checkingB && pets)
    createRepeatingTransactionForAccountAmountAmountVarianceMinDateMaxDateDateStepsCategoriesTitleBeneficiary(
        checkingB, 40, 10, monthStart, today, 8, 14, {pets},
        demoText("_DEMO_TRANSACTIONS_CAT_FOOD"), demoText("_DEMO_CONTACTS_PET_STORE"));
  add(checkingB, demoText("_DEMO_CONTACTS_VET"), amountOf("-381.68"), today.addSecs(-14 * kDay),
      pets, QString());
  add(checkingB, demoText("_DEMO_TRANSACTIONS_CAR_REPAIRS"), amountOf("-634.76"), today, service,
      QString());

  // 11. The budget and the chart.
  if (KvCBudgetManagerInterface* budgets = budgetManager())
    if (KvCDBudget* budget = budgets->addNewBudgetToBudgetList(nullptr)) {
      budget->setStampedValueForKey(QVariant::fromValue(kvp::Decimal(200)), "budget_amount");
      budget->setStampedValueForKey(categoryName("_FUEL"), "name");
      budget->setStampedValueForKey(3, "time_period_modus");
      // Both dates get an empty QVariant while auto_time_period is switched on, so the budget
      // carries no fixed range of its own.
      budget->setStampedValueForKey(QVariant(), "start_date");
      budget->setStampedValueForKey(QVariant(), "end_date");
      budget->setStampedValueForKey(true, "auto_time_period");
      budget->setStampedValueForKey(true, "use_categories");
      budget->setStampedValueForKey(false, "use_contacts");
      budget->setStampedValueForKey(false, "is_all_categories");
      budget->setStampedValueForKey(false, "is_using_no_category_objects");
      budget->setStampedValueForKey(false, "is_using_no_contact_objects");
      // With use_categories on and is_all_categories off, the budget depends on this list. If the
      // fuel category was not found, the list is not touched at all, whereas the chart below is
      // then given whatever remains, even an empty list.
      if (fuel) budget->setCategories({fuel});
    }
  if (KvCChartsManagerInterface* charts = chartsManager())
    if (KvCDChart* chart = charts->addNewChartToAnalysesList(nullptr)) {
      chart->setStampedValueForKey(demoText("_DEMO_CHART_CAR_EXPENSE_CHART_NAME"), "name");
      chart->setStampedValueForKey(2, "chart_data_source_type");
      chart->setStampedValueForKey(3, "chart_type");
      chart->setStampedValueForKey(1, "chart_result_mode");
      chart->setStampedValueForKey(false, "use_contacts");
      chart->setStampedValueForKey(true, "use_categories");
      chart->setStampedValueForKey(false, "is_all_contacts");
      chart->setStampedValueForKey(false, "is_all_categories");
      chart->setStampedValueForKey(false, "is_using_no_category_objects");
      QList<KvCDCategory*> chartCategories;
      if (fuel) chartCategories << fuel;
      if (service) chartCategories << service;
      chart->setCategories(chartCategories);
    }

  // 12. A plain save of the context: the demo has no password, nothing to encrypt.
  setDatabaseMetadata();
  kvp::StoreError saveError;
  // Saves the context directly instead of calling saveChangesWithSyncToiCloud, whose override in
  // this class lifts the backup exclusion. This must be the last step, as the factory method
  // closes the handle without saving.
  if (!saveManagedObjectContext(&saveError)) {
    KvError::chainError(error, KvError::errorWithNSError(saveError));
    return false;
  }
  return true;
}

// Books expenses at random intervals from minDate on and returns how many were made; unusable
// arguments give 0. The first entry lies one step after minDate, not on it.
qsizetype KvCOpenDemoDatabaseManager::
    createRepeatingTransactionForAccountAmountAmountVarianceMinDateMaxDateDateStepsCategoriesTitleBeneficiary(
        KvCDAccount* account, qint64 amount, qint64 variance, const QDateTime& minDate,
        const QDateTime& maxDate, qint64 dayStepStart, qint64 dayStepLength,
        const QList<KvCDCategory*>& categories, const QString& title, const QString& beneficiary) {
  KvCAccountsManagerInterface* accounts = accountsManager();
  // Without a transactions manager the builder's defaults make nothing.
  KvCEntryBuilderInterface noBuilder;
  KvCEntryBuilderInterface* entries =
      accounts && accounts->entryBuilder() ? accounts->entryBuilder() : &noBuilder;
  // The largest step is dayStepStart + dayStepLength - 1 days, so a sum of 1 or less would mean a
  // date that never moves forward and a loop that never ends. The other tests keep each random
  // range and the category list from being empty.
  if (!accounts || !account || categories.isEmpty() || variance <= 0 || dayStepLength <= 0 ||
      dayStepStart + dayStepLength <= 1 || !minDate.isValid() || !maxDate.isValid())
    return 0;
  // Whole cents from a whole number of cents: −(a − v) − k/100 with 0 ≤ k < 200 v.
  const kvp::Decimal lowest(amount - variance);
  qsizetype made = 0;
  QDateTime date = minDate;
  do {
    // The draws come in the order days, cents, category. With a seeded generator, changing that
    // order changes the data produced.
    const qint64 days = dayStepStart + qint64(m_random.bounded(quint32(dayStepLength)));
    date = date.addSecs(days * kDay);
    const quint64 cents = m_random.bounded(quint32(200 * variance));
    // For amount 45 and variance 5, lowest is 40; drawing 737 cents gives -(40 + 7.37) = -47.37.
    // The draw stops at 999, so -50.00 is never reached.
    const kvp::Decimal value = -(lowest + kvp::Decimal(cents, -2, false));
    KvCDCategory* category = categories.at(qsizetype(m_random.bounded(quint32(categories.size()))));
    KvCDEntry* entry = entries->addNewTransactionWithDateAmountToAccount(date, value, account);
    // Stops at the first entry that cannot be made, which is also how the fallback builder ends
    // the loop. Entries made before that stay and are counted.
    if (!entry) break;
    ++made;
    entries->setTitleForTransaction(title, entry);
    if (!beneficiary.isEmpty()) entries->changeTransferTextForEntry(beneficiary, entry);
    // The date is tested after booking, so a run that is not cut short ends with one entry later
    // than maxDate.
    if (category) entries->changeCategoryToForTransaction(category, entry);
  } while (date <= maxDate);
  return made;
}

bool KvCOpenDemoDatabaseManager::saveChangesWithSyncToiCloud(KvErrorPtr* error, bool sync) {
  // The base class saves first, and the tag goes only if that worked; after a failed save the demo
  // stays excluded. The result reports the save alone, not the removal of the tag.
  const bool saved = KvCOpenDatabaseManager::saveChangesWithSyncToiCloud(error, sync);
  // A demo the user has changed is theirs: from now on it is backed up like any other.
  if (saved) setExcludedFromBackupForDatabaseURL(false, databaseURL());
  return saved;
}

bool KvCOpenDemoDatabaseManager::setExcludedFromBackupForDatabaseURL(bool excluded,
                                                                     const QUrl& packageURL) {
  const QString path = QDir(packageURL.toLocalFile()).filePath(kBackupExclusionFileName);
  // A tag that is already gone counts as success, so later saves can repeat this call without
  // effect.
  if (!excluded) return !QFileInfo::exists(path) || kvp::DataFolder::removeFile(path);
  // The signature has to be the very first bytes of the file, because
  // isExcludedFromBackupForDatabaseURL compares from the start. The text after it is only for
  // human readers.
  const QByteArray text = kBackupExclusionSignature +
                          "\n# This file marks a demo database that backups skip until it is "
                          "first changed.\n";
  return kvp::DataFolder::writeFile(path, text);
}

// A tag that is missing or cannot be opened means not excluded. Only as many bytes as the
// signature has are read, so the explanatory text may change, while a shorter file fails the
// comparison.
bool KvCOpenDemoDatabaseManager::isExcludedFromBackupForDatabaseURL(const QUrl& packageURL) {
  QFile tag;
  if (!kvp::openReadOnly(tag, QDir(packageURL.toLocalFile()).filePath(kBackupExclusionFileName)))
    return false;
  return tag.read(kBackupExclusionSignature.size()) == kBackupExclusionSignature;
}

// Returns the URL of the finished database, or an empty QUrl after any failure. The prepare
// callback may be empty; otherwise it receives the handle before the database is opened, and the
// pointer is valid only until the handle goes out of scope here.
QUrl KvCOpenDemoDatabaseManager::createDemoDatabaseInFolder(
    const QUrl& databasesFolder, std::shared_ptr<KvCEntityManagerFactory> factory,
    const std::function<void(KvCOpenDemoDatabaseManager*)>& prepare, KvErrorPtr* error) {
  const QString databaseID =
      KvCDatabaseManager::kDemoDatabasePrefix + KvCDatabaseManager::newDatabaseID();
  const QString path =
      QDir(databasesFolder.toLocalFile())
          .filePath(KvCDatabaseManager::technicalDatabaseNameWithDatabaseIDAndReadableName(
              databaseID, QStringLiteral("Demo")));
  if (!kvp::DataFolder::made(path)) {
    KvError::chainError(
        error, KvError::errorWithTitleDescription(
                   kvp::tr("_ERROR"), QStringLiteral("The demo database folder cannot be made.")));
    return QUrl();
  }
  // Done before the handle opens the database, so access is narrowed before any data is written
  // into the folder.
  kvp::DataFolder::restrictToOwner(path);
  const QUrl url = QUrl::fromLocalFile(path);
  bool made = false;
  {
    KvCOpenDemoDatabaseManager handle(url, std::move(factory));
    if (prepare) prepare(&handle);
    bool wrongPassword = false;
    // The && matters: seeding runs only once opening has succeeded.
    made = handle.openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrongPassword) &&
           handle.createDemoData(error);
    // Runs on success and failure alike. Nothing needs saving here, since createDemoData has
    // already saved, and after a failure the data is to be dropped.
    handle.closeDatabaseWithSaveingWithCloudSync(false, false);
  }
  // The handle is destroyed by now, so the folder can be tagged or removed without an open
  // database in it. A tag that cannot be written counts as failure too, and the whole folder is
  // then removed.
  if (!made || !setExcludedFromBackupForDatabaseURL(true, url)) {
    kvp::OpenedFolder::removeTreeAtPath(path);
    return QUrl();
  }
  return url;
}
