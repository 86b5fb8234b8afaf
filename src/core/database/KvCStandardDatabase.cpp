/*
 * Finds the user record of a context or, when there is none, inserts a linked set of starting
 * objects. The user fetch decides between the two: one hit ends the work early, otherwise the
 * objects are made in an order in which whatever a relation points to already exists. Texts,
 * colours and periods go through small helpers, so the same kind of value is stored in the same
 * form on every object. The currency, the month and the year are worked out once and shared by the
 * objects that need them.
 */
#include "KvCStandardDatabase.h"

#include "KvCEntityManagerFactory.h"
#include "KvColor.h"
#include "KvHelper.h"

#include "Decimal.h"
#include "FetchRequest.h"
#include "KeyedArchiver.h"
#include "Localization.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "UndoManager.h"

#include <QtCore/QDebug>

namespace {

// Names the table KvCCategories explicitly, while the titles of the account and the charts go
// through kvp::tr without naming one. A new category key therefore has to be added to that table.
QString categoryText(const QString& key) {
  return kvp::Localization::localizedString(key, QStringLiteral("KvCCategories"));
}

// Stores what KvColor::data() returns, not the colour object, so a reader of "color" has to expect
// that form.
void setColor(kvp::ManagedObject* object, const KvColor& color) {
  object->setValueForKey(color.data(), QStringLiteral("color"));
}

struct Period {
  QDateTime start;
  QDateTime end;
};

// The clock is read once, so both ends belong to the same month even when a month ends between the
// two calculations. For a day in March, the first and the last day of March are found from it, and
// each then gets its time of day.
Period currentMonth() {
  const KvHelper* helper = KvHelper::helper();
  const QDateTime now = KvHelper::actual_Kv_date();
  return {helper->getFirstDayTimeOfDay(helper->getFirstDayOfMonthForDate(now)),
          helper->getLastDayTimeOfDay(helper->getLastDayOfMonthForDate(now))};
}

// Works like currentMonth(), again from a single reading of the clock, so a call at New Year
// cannot mix two years.
Period currentYear() {
  const KvHelper* helper = KvHelper::helper();
  const QDateTime now = KvHelper::actual_Kv_date();
  return {helper->getFirstDayTimeOfDay(helper->getFirstDayOfYearForDate(now)),
          helper->getLastDayTimeOfDay(helper->getLastDayOfYearForDate(now))};
}

// Writes the mode and both dates together so that they agree. The callers pair mode 3 with the
// month and mode 5 with the year; a new call should keep number and range in step.
void setPeriod(kvp::ManagedObject* object, int mode, const Period& period) {
  object->setValueForKey(mode, QStringLiteral("time_period_modus"));
  object->setValueForKey(period.start, QStringLiteral("start_date"));
  object->setValueForKey(period.end, QStringLiteral("end_date"));
}

// A context may have no undo manager, hence the test before the call.
void clearUndo(kvp::ManagedObjectContext* context) {
  if (context->undoManager()) context->undoManager()->removeAllActions();
}

}  // namespace

// The request has neither a filter nor a sort order, so callers must not rely on the order of the
// result.
QList<kvp::ManagedObject*> KvCStandardDatabase::getEntityObjectsEntity(
    kvp::ManagedObjectContext* context, const QString& entityName) {
  if (!context) return {};
  kvp::FetchRequest request;
  request.setEntityName(entityName);
  kvp::StoreError error;
  const auto objects = context->executeFetchRequest(request, &error);
  if (!objects) {
    qWarning().noquote() << "Error:" << error.localizedDescription();
    return {};
  }
  return *objects;
}

kvp::ManagedObject* KvCStandardDatabase::makeUserAvailable(kvp::ManagedObjectContext* context,
                                                           KvCEntityManagerFactory* services) {
  if (!context) return nullptr;
  const QList<kvp::ManagedObject*> users = getEntityObjectsEntity(context, QStringLiteral("User"));
  // Only the presence of a user counts: a database whose categories or charts were all deleted
  // later does not get them back.
  if (!users.isEmpty()) {
    clearUndo(context);
    return users.first();
  }

  // The fallback lives on the stack until the method returns. That is long enough because
  // `answers` is used only in here, so the pointer must not be stored in an object.
  KvCEntityManagerFactory fallback;
  KvCEntityManagerFactory* answers = services ? services : &fallback;
  QString currency = answers->currencyIsoCodeForCurrentLocale();
  // Replaced once, before the first use, because the same value goes into the user, the account
  // folder, the cash account, the budget, the depot and the charts.
  if (currency.isEmpty()) currency = QStringLiteral("USD");
  auto insert = [context](const char* entity) {
    return context->insertNewObjectForEntityForName(QString::fromLatin1(entity));
  };

  // 1–3. User, account folder, cash account.
  kvp::ManagedObject* user = insert("User");
  user->setValueForKey(currency, QStringLiteral("main_currency"));
  // Recurring entries show a month ahead from the start, not only once the user sets a number.
  user->setValueForKey(qint64(30), QStringLiteral("future_days"));
  kvp::ManagedObject* accountList = insert("AccountList");
  accountList->setValueForKey(currency, QStringLiteral("currency"));
  // Linked from the folder's side, whereas the budget list, the depot and the chart list are set
  // on the user further down.
  accountList->setRelatedObject(QStringLiteral("user"), user);
  kvp::ManagedObject* cash = insert("Account");
  cash->setValueForKey(kvp::tr("_CASH"), QStringLiteral("title"));
  cash->setValueForKey(currency, QStringLiteral("currency"));
  cash->setValueForKey(answers->nameOfLoggedInPerson(), QStringLiteral("holder_name"));
  cash->setRelatedObject(QStringLiteral("list"), accountList);
  cash->setValueForKey(QStringLiteral("#coins"), QStringLiteral("image_name"));
  cash->setValueForKey(0, QStringLiteral("country_id"));
  setColor(cash, KvColor(0.19, 0.79, 0.69, 1));

  // 4. Categories.
  struct CategoryRow {
    const char* key;
    const char* symbol;
    KvColor color;
    // Works only for rows that come after _CAR, since the loop links to a category it has already
    // made.
    bool underCar;
  };
  // The fuel and service rows derive their colours from this one, so a change here affects three
  // categories.
  const KvColor red = KvColor::redColor();
  const CategoryRow rows[] = {
      {"_CAR", "#car", red, false},
      {"_FUEL", "#fuel", red.shadow2WithLevel(0.2), true},
      {"_SERVICE", "#service", red.highlight2WithLevel(0.2), true},
      {"_CLOTHING", "#shirt", KvColor(0, 0.251, 0.502, 1), false},
      {"_PHONE", "#phone", KvColor::orangeColor(), false},
      {"_COMPUTER", "#computer", KvColor::darkGrayColor(), false},
      {"_GROCERY", "#apple", KvColor(0.8, 0.34, 0.62, 1), false},
      {"_INSURANCE", "#shield", KvColor(0, 0.7059, 0.8824, 1), false},
      {"_RENT", "#rent", KvColor(0.6705, 0.5725, 0.1451, 1), false},
      {"_SALARY", "#money", KvColor(0.1608, 0.5961, 0.1608, 1), false},
      {"_LEISURE", "#vacation", KvColor(0.7176, 0.3216, 0.9529, 1), false},
      {"_TARVEL", "#case", KvColor::blueColor(), false},
      {"_GIFT", "#gift", KvColor(0.502, 0, 0.251, 1), false},
      {"_HEALTH", "#health", KvColor(1, 0.2588, 0.3608, 1), false},
      {"_PETS", "#pets", KvColor::brownColor(), false},
      {"_ELECTRICITY", "#light", KvColor(0.5765, 0.6, 0.302, 1), false},
  };
  // Both are remembered by the loop: `car` as the parent of later rows, `grocery` for the budget
  // below.
  kvp::ManagedObject* car = nullptr;
  kvp::ManagedObject* grocery = nullptr;
  for (const CategoryRow& row : rows) {
    const QString key = QString::fromLatin1(row.key);
    kvp::ManagedObject* category = insert("Category");
    category->setValueForKey(categoryText(key), QStringLiteral("name"));
    // Each key is looked up twice, for example _CAR for the name and _CAR_KEYWORDS for the key
    // words, so a new row needs both texts.
    category->setValueForKey(categoryText(key + QStringLiteral("_KEYWORDS")),
                             QStringLiteral("key_words"));
    category->setValueForKey(QString::fromLatin1(row.symbol), QStringLiteral("image_name"));
    setColor(category, row.color);
    // With the present order _FUEL and _SERVICE find `car` set. A marked row placed before _CAR
    // would find it null and stay without a parent.
    if (row.underCar && car) category->setRelatedObject(QStringLiteral("super_category"), car);
    // Compared by key and not by the stored name, which depends on the language.
    if (key == QStringLiteral("_CAR")) car = category;
    if (key == QStringLiteral("_GROCERY")) grocery = category;
  }

  // 5–6. Budget list and budget.
  const Period month = currentMonth();
  const Period year = currentYear();
  kvp::ManagedObject* budgetList = insert("BudgetList");
  user->setRelatedObject(QStringLiteral("mainBudgetList"), budgetList);
  kvp::ManagedObject* budget = insert("Budget");
  budget->setValueForKey(categoryText(QStringLiteral("_GROCERY")), QStringLiteral("name"));
  budget->setValueForKey(0.7, QStringLiteral("budget_warning_factor"));
  budget->setValueForKey(false, QStringLiteral("use_contacts"));
  budget->setValueForKey(true, QStringLiteral("is_all_contacts"));
  budget->setValueForKey(false, QStringLiteral("is_using_no_contact_objects"));
  setPeriod(budget, 3, month);
  budget->setValueForKey(false, QStringLiteral("auto_time_period"));
  budget->setValueForKey(2, QStringLiteral("transfer_entry_option"));
  budget->setValueForKey(true, QStringLiteral("use_categories"));
  budget->setValueForKey(false, QStringLiteral("is_using_no_category_objects"));
  budget->setValueForKey(false, QStringLiteral("is_all_categories"));
  // Goes with the flags above: categories are used, but not all of them, so this relation says
  // which. Without the _GROCERY row the budget would have no category at all.
  if (grocery) budget->addRelatedObject(QStringLiteral("categories"), grocery);
  budget->setValueForKey(currency, QStringLiteral("currency"));
  // kvp::Decimal is not a type QVariant knows by itself, so it has to be wrapped with fromValue.
  budget->setValueForKey(QVariant::fromValue(kvp::Decimal(300)), QStringLiteral("budget_amount"));
  // Starts equal to the full amount, as nothing has been spent yet. Change both numbers together.
  budget->setValueForKey(QVariant::fromValue(kvp::Decimal(300)),
                         QStringLiteral("budget_remaining_amount"));
  setColor(budget, KvColor::greenColor());
  budget->setRelatedObject(QStringLiteral("list"), budgetList);

  // 7–8. Depot and two stocks.
  kvp::ManagedObject* depot = insert("StockList");
  depot->setValueForKey(QVariant::fromValue(kvp::Decimal()), QStringLiteral("amount"));
  depot->setValueForKey(currency, QStringLiteral("currency"));
  user->setRelatedObject(QStringLiteral("mainStockList"), depot);
  struct StockRow {
    const char* name;
    const char* symbol;
    KvColor color;
  };
  const StockRow stocks[] = {{"Apple", "AAPL", KvColor(0.45, 0.1, 0.1, 1)},
                             {"Google", "GOOG", KvColor(0.1, 0.45, 0.1, 1)}};
  for (const StockRow& row : stocks) {
    kvp::ManagedObject* stock = insert("Stock");
    stock->setValueForKey(QString::fromLatin1(row.name), QStringLiteral("name"));
    stock->setValueForKey(QString::fromLatin1(row.symbol), QStringLiteral("symbol"));
    // Fixed, whatever the locale says: with EUR as main currency the depot is kept in EUR and both
    // stocks in USD.
    stock->setValueForKey(QStringLiteral("USD"), QStringLiteral("currency"));
    stock->setValueForKey(true, QStringLiteral("included_in_funds"));
    stock->setValueForKey(false, QStringLiteral("color_marked"));
    stock->setValueForKey(1, QStringLiteral("datasource"));
    for (const char* key : {"last_day_high_rate", "last_day_low_rate", "last_opening_rate",
                            "last_stock_rate", "last_rate_change"})
      stock->setValueForKey(QVariant::fromValue(kvp::Decimal()), QString::fromLatin1(key));
    stock->setValueForKey(0, QStringLiteral("last_stock_volume"));
    setColor(stock, row.color);
    stock->setRelatedObject(QStringLiteral("list"), depot);
  }

  // 9. Chart list with three charts and a report.
  kvp::ManagedObject* analyses = insert("AnalysesList");
  user->setRelatedObject(QStringLiteral("mainAnalysesList"), analyses);
  // Sets what the charts and the report have in common and returns the object, so the caller can
  // add its period, filters and own settings. The colour is random, so two new databases usually
  // differ in it.
  auto analyser = [&](const char* entity, const char* nameKey) {
    kvp::ManagedObject* object = insert(entity);
    object->setValueForKey(kvp::tr(nameKey), QStringLiteral("name"));
    object->setRelatedObject(QStringLiteral("list"), analyses);
    object->setValueForKey(currency, QStringLiteral("currency"));
    setColor(object, KvColor::randomColorWithAlpha(1));
    object->setValueForKey(true, QStringLiteral("auto_time_period"));
    object->setValueForKey(2, QStringLiteral("transfer_entry_option"));
    return object;
  };
  // The two arguments only switch the category and contact filters on or off; the other four flags
  // are true in either case.
  auto filters = [](kvp::ManagedObject* object, bool useCategories, bool useContacts) {
    object->setValueForKey(useCategories, QStringLiteral("use_categories"));
    object->setValueForKey(true, QStringLiteral("is_using_no_category_objects"));
    object->setValueForKey(true, QStringLiteral("is_all_categories"));
    object->setValueForKey(useContacts, QStringLiteral("use_contacts"));
    object->setValueForKey(true, QStringLiteral("is_using_no_contact_objects"));
    object->setValueForKey(true, QStringLiteral("is_all_contacts"));
  };
  // Four integers in a row are easily swapped: the call with 2, 1, 3, 5 stores 3 as chart type and
  // 5 as pack mode.
  auto chartSettings = [](kvp::ManagedObject* chart, int source, int result, int type, int pack) {
    chart->setValueForKey(source, QStringLiteral("chart_data_source_type"));
    chart->setValueForKey(result, QStringLiteral("chart_result_mode"));
    chart->setValueForKey(true, QStringLiteral("chart_auto_scale"));
    chart->setValueForKey(type, QStringLiteral("chart_type"));
    chart->setValueForKey(pack, QStringLiteral("chart_pack_data_modus"));
  };

  kvp::ManagedObject* perCategory = analyser("Chart", "_STD_CHART_EXPENSES_PER_CATEGORY_NAME");
  setPeriod(perCategory, 3, month);
  chartSettings(perCategory, 2, 1, 3, 5);
  filters(perCategory, true, false);

  kvp::ManagedObject* report = analyser("Report", "_STD_REPORT_EXPENSES_PER_CONTACT_NAME");
  setPeriod(report, 5, year);
  report->setValueForKey(0, QStringLiteral("report_type"));
  filters(report, false, true);
  const QVariantMap guiSettings = {
      {QStringLiteral("show_filter"), false},     {QStringLiteral("show_overview"), true},
      {QStringLiteral("marked_time_objects"), 3}, {QStringLiteral("show_days"), false},
      {QStringLiteral("show_weeks"), false},      {QStringLiteral("show_months"), true},
      {QStringLiteral("show_quarters"), false},   {QStringLiteral("show_years"), false},
      {QStringLiteral("show_cats"), false},       {QStringLiteral("top_cats_count"), 10},
      {QStringLiteral("show_tags"), false},       {QStringLiteral("top_tags_count"), 10},
      {QStringLiteral("show_contacts"), true},    {QStringLiteral("top_contacts_count"), 50}};
  // The whole map is archived into one value, so a reader has to unarchive it before it can look
  // up a single setting such as top_contacts_count.
  report->setValueForKey(kvp::KeyedArchiver::archivedDataWithRootObject(guiSettings),
                         QStringLiteral("gui_settings"));

  kvp::ManagedObject* perAccount = analyser("Chart", "_STD_CHART_EXPENSES_PER_ACCOUNT_NAME");
  setPeriod(perAccount, 5, year);
  chartSettings(perAccount, 2, 0, 2, 2);
  filters(perAccount, false, false);

  kvp::ManagedObject* income = analyser("Chart", "_STD_CHART_INCOME_PER_ACCOUNT_NAME");
  setPeriod(income, 5, year);
  // Differs from the settings of the chart before only in the data source, 1 instead of 2.
  chartSettings(income, 1, 0, 2, 2);
  filters(income, false, false);

  // Must come before the undo history is cleared. As in Core Data, processing pending changes can
  // still register undo actions, and these would otherwise outlive the clearing and let an undo
  // take back the starting contents.
  context->processPendingChanges();
  clearUndo(context);
  return user;
}
