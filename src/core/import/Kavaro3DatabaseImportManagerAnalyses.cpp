// The reconcile periods, budgets, reports, charts and stocks of the conversion.
#include "Kavaro3DatabaseImportManager.h"

#include "Decimal.h"
#include "FetchRequest.h"
#include "Kavaro3ImportValues.h"
#include "KvCDAnalyserListObject.h"
#include "KvCDAnalyserObject.h"
#include "KvCDAnalysesList.h"
#include "KvCDBudgetList.h"
#include "KvCDEntityObject.h"
#include "KvCDStockList.h"
#include "KvCDStockListObject.h"
#include "KvCNumberFormatter.h"
#include "KvColor.h"
#include "ManagedObjectContext.h"
#include "StoreError.h"

using namespace kv3import;

namespace {

// Deeper folder trees than this are taken as damaged (a cycle in the old store).
constexpr int kMaxAnalysesTreeDepth = 64;

// Turns every null value into an invalid one, including a null that still carries a type, so the
// helpers built on this need just one isValid() test to tell a missing value from a stored zero or
// false.
QVariant presentValue(const kvp::ManagedObject* object, const QString& key) {
  const QVariant v = oldValue(object, key);
  return v.isNull() ? QVariant() : v;
}

// Gives no number both when the value is missing and when it cannot be converted, such as the text
// "abc". Callers then either leave the new field alone or pick a default with value_or.
std::optional<qint64> presentNumber(const kvp::ManagedObject* object, const QString& key) {
  const QVariant v = presentValue(object, key);
  if (!v.isValid()) return std::nullopt;
  bool ok = false;
  const qint64 n = v.toLongLong(&ok);
  return ok ? std::optional<qint64>(n) : std::nullopt;
}

// Three outcomes matter here: true, false and not stored. Callers choose the default for the last
// one themselves, for example true for "active" and false for "use_categories".
std::optional<bool> presentFlag(const kvp::ManagedObject* object, const QString& key) {
  const QVariant v = presentValue(object, key);
  if (!v.isValid()) return std::nullopt;
  return v.toBool();
}

// Old period codes (1 week … 4 year) to the new ones (2 … 5); anything else is custom (−1).
qint64 newPeriodModus(qint64 old) { return old >= 1 && old <= 4 ? old + 1 : -1; }

// A missing old value leaves the new attribute as it was after insertion instead of overwriting it
// with null. The value is passed on unconverted, so this suits fields that keep the same type and
// meaning on both sides.
void copyPresent(const kvp::ManagedObject* old, const char* from, kvp::ManagedObject* object,
                 const char* to) {
  const QVariant v = presentValue(old, QString::fromLatin1(from));
  if (v.isValid()) object->setValueForKey(v, QString::fromLatin1(to));
}

// The members of an old selection ("accounts", "categories"): the "object" of each of its
// records; `present` turns true when the selection has records at all.
QList<kvp::ManagedObject*> oldSelectionMembers(const kvp::ManagedObject* owner, const QString& key,
                                               bool* present) {
  // Records without an "object" are skipped, so the result can be empty although `present` is
  // true. applyKv3AnalyserSettings relies on that difference: no records means the relationship is
  // not touched at all.
  QList<kvp::ManagedObject*> members;
  const QList<kvp::ManagedObject*> records =
      oldObjects(oldObject(owner, key), QStringLiteral("objects"));
  *present = !records.isEmpty();
  // The order of the records is kept, which matters for the accounts because the last one with a
  // currency decides the currency of the analysis.
  for (const kvp::ManagedObject* record : records)
    if (kvp::ManagedObject* member = oldObject(record, QStringLiteral("object"))) members << member;
  return members;
}

// The records of an old folder in "index" order; none when one of them is not an index record.
std::optional<QList<kvp::ManagedObject*>> oldFolderRecordsInOrder(const kvp::ManagedObject* old) {
  // All records are checked before any sorting, so one foreign record makes the whole folder
  // unreadable and callers can give up before they have converted a single child.
  QList<kvp::ManagedObject*> records = oldObjects(old, QStringLiteral("objects"));
  for (const kvp::ManagedObject* record : records)
    if (!isEntity(record, "IndexObject")) return std::nullopt;
  // The sort is stable: records that share an index keep the order in which the old store
  // delivered them.
  std::stable_sort(records.begin(), records.end(),
                   [](const kvp::ManagedObject* a, const kvp::ManagedObject* b) {
                     // A record without an index reads as 0 here and so sorts together with the
                     // records at index 0.
                     return oldValue(a, QStringLiteral("index")).toLongLong() <
                            oldValue(b, QStringLiteral("index")).toLongLong();
                   });
  return records;
}

// Chart data source kind and result mode by the old data source's entity.
std::pair<qint64, qint64> chartKindForDataSource(const QString& entity) {
  // The position in this table plus one is the kind that gets stored, so entries must not be
  // reordered: Income is 1, Outgo 2, IncomeOutgo 3, Profit 4, Loss 5 and ProfitLoss 6.
  static const char* const kinds[] = {"Income", "Outgo", "IncomeOutgo",
                                      "Profit", "Loss",  "ProfitLoss"};
  // The bound must match the length of the table above. As an example, "DiagramLossCatDataSource"
  // matches at i = 4 in its "Cat" form and gives kind 5 with mode 1.
  for (qint64 i = 0; i < 6; ++i) {
    const QString base = QStringLiteral("Diagram") + QLatin1String(kinds[i]);
    if (entity == base + QStringLiteral("DataSource")) return {i + 1, 0};
    if (entity == base + QStringLiteral("CatDataSource")) return {i + 1, 1};
  }
  // Any other entity name ends up as kind 0 with mode 0, which importKv3Diagram treats as a chart
  // of account balances.
  return {0, 0};
}

}  // namespace

// ---- Reconcile periods.

bool Kavaro3DatabaseImportManager::importReconcileObjectsWithError(KvErrorPtr* error, double,
                                                                   double) {
  // The accounts must have been converted before this runs, because each period is attached to its
  // new account through this table.
  if (!m_accountsMapTable) return false;
  // An old store whose model has no such entity simply has nothing to convert, which counts as
  // success. Asking first also avoids a fetch for an unknown entity.
  if (!m_moc_kavaro3DB->entityForName(QStringLiteral("Reconcile"))) return true;
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("Reconcile"));
  kvp::StoreError fetchError;
  const auto periods = m_moc_kavaro3DB->executeFetchRequest(request, &fetchError);
  // A failed fetch is the one case here that fills `error`; an empty result just runs the loop
  // zero times and succeeds.
  if (!periods) {
    KvError::chainError(error, KvError::errorWithNSError(fetchError));
    return false;
  }
  for (const kvp::ManagedObject* old : *periods) {
    const auto account =
        m_accountsMapTable->objectForKey(oldObject(old, QStringLiteral("account")));
    // A period whose account was not converted is left out, since it would otherwise be stored
    // without an owner. The check comes before the insertion, so nothing has to be removed again.
    if (!account || !*account) continue;
    kvp::ManagedObject* period =
        m_moc_kavaro4DB->insertNewObjectForEntityForName(QStringLiteral("Reconcile"));
    if (!period) continue;
    copyPresent(old, "startBalance", period, "start_balance");
    copyPresent(old, "endBalance", period, "end_balance");
    copyPresent(old, "startDate", period, "start_date");
    copyPresent(old, "endDate", period, "end_date");
    // An old interval of 3 becomes 4, while 0 or 7 becomes -1. If the old period has no interval,
    // the new field is not set.
    if (const auto interval = presentNumber(old, QStringLiteral("interval")))
      period->setValueForKey(newPeriodModus(*interval), QStringLiteral("period_modus"));
    period->setRelatedObject(QStringLiteral("account"), *account);
  }
  return true;
}

// ---- Settings common to budgets, reports and charts.

void Kavaro3DatabaseImportManager::applyKv3AnalyserSettings(const kvp::ManagedObject* old,
                                                            const kvp::ManagedObject* source,
                                                            const kvp::ManagedObject* timeSource,
                                                            kvp::ManagedObject* object,
                                                            const QString& tagsKey,
                                                            ObjectMap* categories) {
  // The settings can come from three objects. Budgets and reports pass themselves for all of them,
  // whereas a chart spreads them over itself, its data source and that source's time scale. A null
  // `source` or `timeSource` skips just its own block.
  copyNonEmptyText(old, "sync_unique_identifier", object, "sync_unique_id");
  copyNonEmptyText(old, "name", object, "name");
  // The main currency of the new user is only the starting value. A converted account further down
  // may replace it, which is why the field is written at the very end.
  QString currency =
      m_user_Kv4 ? m_user_Kv4->stringValue(QStringLiteral("main_currency")) : QString();
  // The color is drawn at random rather than taken from the old object, so repeated conversions of
  // the same data give different colors.
  if (auto* analyser = dynamic_cast<KvCDAnalyserObject*>(object))
    analyser->setColorObject(KvColor::randomColorWithAlpha(1));
  // The key varies by caller: reports keep their tags under "search_tags", budgets and charts
  // under "tags".
  if (const QString tags = oldString(old, tagsKey); !tags.isEmpty())
    object->setValueForKey(tags, QStringLiteral("tags"));
  copyPresent(old, "use_tags", object, "use_tags");
  copyPresent(old, "use_AND_tags", object, "use_AND_tags");
  // These switches are set to fixed values without looking at the old object. Together they turn
  // contact filtering off with all contacts included, and keep accounts from being added
  // automatically.
  object->setValueForKey(false, QStringLiteral("use_contacts"));
  object->setValueForKey(true, QStringLiteral("is_all_contacts"));
  object->setValueForKey(true, QStringLiteral("is_using_no_contact_objects"));
  object->setValueForKey(false, QStringLiteral("is_auto_active_accounts"));
  object->setValueForKey(false, QStringLiteral("is_auto_old_accounts"));
  object->setValueForKey(false, QStringLiteral("is_auto_inactive_accounts"));
  object->setValueForKey(false, QStringLiteral("is_using_no_category_objects"));

  if (source) {
    // Values 0 and 1 are kept and any other stored number becomes 2, so 7 turns into 2. A missing
    // option leaves the field untouched.
    if (const auto option = presentNumber(source, QStringLiteral("transfer_entry_option")))
      object->setValueForKey(*option == 0 || *option == 1 ? *option : 2,
                             QStringLiteral("transfer_entry_option"));
    bool present = false;
    const QList<kvp::ManagedObject*> accounts =
        oldSelectionMembers(source, QStringLiteral("accounts"), &present);
    // With records present the relationship is set even if none of the accounts could be mapped,
    // which then stores an empty selection.
    if (present) {
      QList<kvp::ManagedObject*> mapped;
      for (const kvp::ManagedObject* account : accounts) {
        // Members that are not accounts are dropped, and without an account table every member is,
        // because an old object must never be linked into the new store.
        if (!isEntity(account, "Account") || !m_accountsMapTable) continue;
        if (const auto converted = m_accountsMapTable->objectForKey(account);
            converted && *converted) {
          mapped << *converted;
          // The last mapped account with a currency wins. With a main currency of EUR and selected
          // accounts in USD and then CHF, the analysis gets CHF; an account without a currency
          // changes nothing.
          if (const QString c = (*converted)->stringValue(QStringLiteral("currency")); !c.isEmpty())
            currency = c;
        }
      }
      object->setRelatedObjects(QStringLiteral("accounts"), mapped);
    }
    copyPresent(source, "is_merge_subcategories", object, "is_merge_subcategories");
    copyPresent(source, "is_add_all_categories_automatic", object, "is_all_categories");
    // `present` is reused here and overwritten by the call, so from this point it describes the
    // categories and no longer the accounts.
    const QList<kvp::ManagedObject*> oldCategories =
        oldSelectionMembers(source, QStringLiteral("categories"), &present);
    if (present) {
      QList<kvp::ManagedObject*> mapped;
      // Without a category table nothing can be mapped, and a selection that had records is then
      // stored as empty. Categories missing from the table are skipped one by one.
      for (const kvp::ManagedObject* category : oldCategories)
        if (const auto converted = categories ? categories->objectForKey(category) : std::nullopt;
            converted && *converted)
          mapped << *converted;
      object->setRelatedObjects(QStringLiteral("categories"), mapped);
    }
  }
  if (timeSource) {
    copyPresent(timeSource, "start_date", object, "start_date");
    copyPresent(timeSource, "end_date", object, "end_date");
    // Unlike the dates, this flag is always written when there is a time source: a missing value
    // becomes an explicit false.
    object->setValueForKey(
        presentFlag(timeSource, QStringLiteral("auto_timescale")).value_or(false),
        QStringLiteral("auto_time_period"));
    if (const auto interval = presentNumber(timeSource, QStringLiteral("interval_id")))
      object->setValueForKey(newPeriodModus(*interval), QStringLiteral("time_period_modus"));
  }
  // Comes after the account loop so that an account currency can take precedence over the main
  // currency. An empty result is not written.
  if (!currency.isEmpty()) object->setValueForKey(currency, QStringLiteral("currency"));
}

// ---- Budgets.

kvp::ManagedObject* Kavaro3DatabaseImportManager::importKv3Budget(kvp::ManagedObject* old,
                                                                  ObjectMap* categories,
                                                                  KvErrorPtr*) {
  // Returns the new budget without a folder; importKv3BudgetList sets its "list" afterwards. A
  // null result tells that caller to skip the record.
  if (!isEntity(old, "Budget")) return nullptr;
  kvp::ManagedObject* budget =
      m_moc_kavaro4DB->insertNewObjectForEntityForName(QStringLiteral("Budget"));
  if (!budget) return nullptr;
  // A budget holds its selection and its period itself, so it stands in for all three sources.
  applyKv3AnalyserSettings(old, old, old, budget, QStringLiteral("tags"), categories);
  budget->setValueForKey(presentFlag(old, QStringLiteral("use_categories")).value_or(false),
                         QStringLiteral("use_categories"));
  // Rules 1 to 3 carry over unchanged; a missing or different one becomes 0, so the budget type is
  // always written.
  const qint64 rule = presentNumber(old, QStringLiteral("rule_id")).value_or(0);
  budget->setValueForKey(rule >= 1 && rule <= 3 ? rule : 0, QStringLiteral("budget_type"));
  const QVariant amount = presentValue(old, QStringLiteral("budget_amount"));
  // The type test covers missing amounts too, since an invalid variant never has the Decimal type.
  // Values of another type are not converted and leave the amount unset. A stored -250 is
  // multiplied by -1 and saved as 250.
  if (amount.metaType() == QMetaType::fromType<kvp::Decimal>()) {
    kvp::Decimal value = amount.value<kvp::Decimal>();
    // A budget is an amount to stay within: the stored amount is never negative.
    if (value.isNegative())
      value =
          value.multiplyingBy(kvp::Decimal(-1), KvCNumberFormatter::standardKavaroNumberHandler());
    budget->setValueForKey(QVariant::fromValue(value), QStringLiteral("budget_amount"));
  }
  // In contrast to the budget amount, the remaining amount keeps its sign.
  copyPresent(old, "remaining_amount", budget, "budget_remaining_amount");
  // A stored status outside 1 to 3 becomes 0, but a missing one leaves the field as it is.
  if (const auto status = presentNumber(old, QStringLiteral("status")))
    budget->setValueForKey(*status >= 1 && *status <= 3 ? *status : 0,
                           QStringLiteral("budget_status"));
  copyPresent(old, "warning_factor", budget, "budget_warning_factor");
  return budget;
}

// Sets the folder fields every converted folder shares.
void Kavaro3DatabaseImportManager::applyKv3FolderSettings(const kvp::ManagedObject* old,
                                                          kvp::ManagedObject* folder) {
  // Used by budget, analyses and stock folders alike, so only fields common to all of them belong
  // here. The stock folder adds its currency, amount and funds flag itself.
  copyNonEmptyText(old, "sync_unique_identifier", folder, "sync_unique_id");
  copyNonEmptyText(old, "name", folder, "name");
  // A folder with no stored state is shown open.
  folder->setValueForKey(presentFlag(old, QStringLiteral("isExpanded")).value_or(true),
                         QStringLiteral("is_open"));
  // The run-time class of the folder decides which color setter applies. A folder of neither class
  // gets no color and is otherwise converted normally.
  if (auto* analyser = dynamic_cast<KvCDAnalyserListObject*>(folder))
    analyser->setColorObject(KvColor::randomColorWithAlpha(1));
  else if (auto* stock = dynamic_cast<KvCDStockListObject*>(folder))
    stock->setColorObject(KvColor::randomColorWithAlpha(1));
}

// Converts a folder and, by calling itself, everything below it. The root has depth 0, so folders
// down to depth 64 are accepted and one at depth 65 is refused together with its contents. The
// parent skips a refused folder and carries on.
kvp::ManagedObject* Kavaro3DatabaseImportManager::importKv3BudgetList(kvp::ManagedObject* old,
                                                                      ObjectMap* categories,
                                                                      KvErrorPtr* error,
                                                                      int depth) {
  if (!isEntity(old, "BudgetList") || depth > kMaxAnalysesTreeDepth ||
      m_convertedLists.contains(old))
    return nullptr;
  // The folder must be marked before its children are visited. If a descendant points back to it,
  // the second visit then ends at once instead of running on to the depth limit. The mark also
  // means that a folder listed in two places is converted only at the first.
  m_convertedLists.insert(old);
  kvp::ManagedObject* folder =
      m_moc_kavaro4DB->insertNewObjectForEntityForName(QStringLiteral("BudgetList"));
  if (!folder) return nullptr;
  applyKv3FolderSettings(old, folder);
  // The records are read before any child is converted, so the folder deleted on failure has no
  // converted children attached yet.
  const auto records = oldFolderRecordsInOrder(old);
  if (!records) {
    m_moc_kavaro4DB->deleteObject(folder);
    return nullptr;
  }
  for (const kvp::ManagedObject* record : *records) {
    kvp::ManagedObject* object = oldObject(record, QStringLiteral("object"));
    kvp::ManagedObject* converted = nullptr;
    // Records that hold neither a budget nor a budget folder leave `converted` null and are passed
    // over without failing the folder.
    if (isEntity(object, "Budget"))
      converted = importKv3Budget(object, categories, error);
    else if (isEntity(object, "BudgetList"))
      converted = importKv3BudgetList(object, categories, error, depth + 1);
    // The link is made from the child to its folder, in the order of the sorted records.
    if (converted) converted->setRelatedObject(QStringLiteral("list"), folder);
  }
  return folder;
}

// Needs both users to be loaded. It fails only if one of them is missing or the root folder itself
// cannot be converted; a damaged subfolder merely goes missing from the result.
bool Kavaro3DatabaseImportManager::importBudgetsAndBudgetFoldersWithError(KvErrorPtr* error, double,
                                                                          double end,
                                                                          ObjectMap* categories) {
  if (!m_user_Kv3 || !m_user_Kv4) return false;
  kvp::ManagedObject* oldRoot = oldObject(m_user_Kv3, QStringLiteral("budget_list"));
  // A database that never kept budgets has no root folder: nothing to convert, no failure.
  if (!oldRoot) {
    updateProgressFromThreadTo(end);
    return true;
  }
  kvp::ManagedObject* root = importKv3BudgetList(oldRoot, categories, error, 0);
  // Progress moves to the end of this step before the result is checked, so a failure does not
  // leave the display standing at the start.
  updateProgressFromThreadTo(end);
  if (!root) return false;
  // The root has no parent folder, so it is attached to the new user instead. All other folders
  // and budgets hang below it through "list".
  m_user_Kv4->setRelatedObject(QStringLiteral("mainBudgetList"), root);
  return true;
}

// ---- Reports and charts.

kvp::ManagedObject* Kavaro3DatabaseImportManager::importKv3Report(kvp::ManagedObject* old,
                                                                  ObjectMap* categories,
                                                                  KvErrorPtr*) {
  if (!isEntity(old, "Report")) return nullptr;
  // The cast is needed for setGui_settings_dict further down, which is not reached through the
  // generic key-based setters.
  auto* report = dynamic_cast<KvCDAnalyserObject*>(
      m_moc_kavaro4DB->insertNewObjectForEntityForName(QStringLiteral("Report")));
  if (!report) return nullptr;
  // A report, like a budget, carries its own selection and period, but its tags are stored under a
  // different key.
  applyKv3AnalyserSettings(old, old, old, report, QStringLiteral("search_tags"), categories);
  report->setValueForKey(presentFlag(old, QStringLiteral("use_categories")).value_or(false),
                         QStringLiteral("use_categories"));
  // Types 1 to 6 are kept and other stored numbers become 0; without a stored type the field is
  // not set.
  if (const auto type = presentNumber(old, QStringLiteral("report_type")))
    report->setValueForKey(*type >= 1 && *type <= 6 ? *type : 0, QStringLiteral("report_type"));
  // A missing value gives an empty byte array, which is not handed to the decoder. In that case,
  // or when decoding yields no dictionary, the report gets no display settings here.
  const QByteArray archive = presentValue(old, QStringLiteral("view_settings")).toByteArray();
  if (const auto settings =
          archive.isEmpty() ? std::nullopt : KvCDEntityObject::dictionaryFromArchive(archive)) {
    // Each pair holds the old key and then the new one. Most names are unchanged; the counts of
    // top entries and the "remittees" keys are renamed, so "remittees_number" becomes
    // "top_contacts_count". Old keys not listed here are dropped.
    static const char* const keys[][2] = {{"show_overview", "show_overview"},
                                          {"show_filter", "show_filter"},
                                          {"cats_number", "top_cats_count"},
                                          {"remittees_number", "top_contacts_count"},
                                          {"tags_number", "top_tags_count"},
                                          {"marked_time_objects", "marked_time_objects"},
                                          {"optimized_display", "optimized_display"},
                                          {"show_cats", "show_cats"},
                                          {"show_tags", "show_tags"},
                                          {"show_remittees", "show_contacts"},
                                          {"show_days", "show_days"},
                                          {"show_weeks", "show_weeks"},
                                          {"show_months", "show_months"},
                                          {"show_quarters", "show_quarters"},
                                          {"show_years", "show_years"}};
    QVariantMap converted;
    // Only keys found in the old dictionary are copied, so an absent setting stays absent and is
    // not turned into a false or zero.
    for (const auto& key : keys)
      if (settings->contains(QLatin1String(key[0])))
        converted.insert(QLatin1String(key[1]), settings->value(QLatin1String(key[0])));
    report->setGui_settings_dict(converted);
  }
  return report;
}

kvp::ManagedObject* Kavaro3DatabaseImportManager::importKv3Diagram(kvp::ManagedObject* old,
                                                                   ObjectMap* categories,
                                                                   KvErrorPtr*) {
  // Returns a new chart without a folder, like importKv3Report. The caller links it to its list.
  if (!isEntity(old, "Diagram")) return nullptr;
  kvp::ManagedObject* chart =
      m_moc_kavaro4DB->insertNewObjectForEntityForName(QStringLiteral("Chart"));
  if (!chart) return nullptr;
  // The chart itself holds little more than name and tags. Accounts, categories and chart type sit
  // on the data source, and the period on that source's time scale.
  const kvp::ManagedObject* source = oldObject(old, QStringLiteral("data_source"));
  applyKv3AnalyserSettings(old, source,
                           source ? oldObject(source, QStringLiteral("time_scale")) : nullptr,
                           chart, QStringLiteral("tags"), categories);
  // A chart without a data source is kept with its general settings, but none of the
  // chart-specific fields below are set.
  if (!source) return chart;

  // The old store expressed the kind of chart through the entity of its data source, not through a
  // field, so the entity name is what gets translated.
  const auto [kind, mode] = chartKindForDataSource(source->entity()->name());
  chart->setValueForKey(kind, QStringLiteral("chart_data_source_type"));
  chart->setValueForKey(mode, QStringLiteral("chart_result_mode"));
  // Follows from the result mode: the "Cat" variants of the data sources use categories, the
  // others do not.
  chart->setValueForKey(mode == 1, QStringLiteral("use_categories"));
  // The type is first limited to 0 to 3 so that the pie rules below can rely on a known value.
  // Type 3 is the pie.
  qint64 type = presentNumber(source, QStringLiteral("diagram_type")).value_or(0);
  if (type < 1 || type > 3) type = 0;
  // The charts manager draws no pie of account balances (steps instead) nor of two opposed
  // series (bars instead), and a pie always packs its data into one value.
  if (type == 3 && kind == 0) type = 0;
  // Kinds 3 and 6 are the paired ones, IncomeOutgo and ProfitLoss. A pie of kind 3 therefore
  // becomes type 2, while a pie of kind 1 stays type 3.
  if (type == 3 && (kind == 3 || kind == 6)) type = 2;
  chart->setValueForKey(type, QStringLiteral("chart_type"));
  // With an amount scale, automatic scaling stays on unless the old flag says otherwise, and the
  // limits are copied even then. Without a scale there are no limits, so scaling has to be
  // automatic.
  if (const kvp::ManagedObject* scale = oldObject(source, QStringLiteral("amount_scale"))) {
    chart->setValueForKey(presentFlag(scale, QStringLiteral("auto_scale")).value_or(true),
                          QStringLiteral("chart_auto_scale"));
    copyPresent(scale, "max_amount", chart, "chart_max_amount");
    copyPresent(scale, "min_amount", chart, "chart_min_amount");
  } else {
    chart->setValueForKey(true, QStringLiteral("chart_auto_scale"));
  }
  chart->setValueForKey(presentFlag(source, QStringLiteral("merge_account_values")).value_or(false),
                        QStringLiteral("chart_merge_values"));
  // Pack values 1 to 4 carry over and anything else becomes 0.
  const qint64 pack = presentNumber(source, QStringLiteral("pack_data_intervall")).value_or(0);
  qint64 packMode = pack >= 1 && pack <= 4 ? pack : 0;
  // This must test the corrected type, not the stored one. A pie that was changed to bars above
  // keeps its own pack value, and only a chart that remains a pie gets 5.
  if (type == 3) packMode = 5;
  chart->setValueForKey(packMode, QStringLiteral("chart_pack_data_modus"));
  return chart;
}

// Fills an existing folder, which lets the root import and the nested folders share it. It calls
// importKv3ReportOrChartList for subfolders, which calls back here one level deeper. False means
// the records could not be read, and then no child has been converted; children that fail are just
// skipped.
bool Kavaro3DatabaseImportManager::importObjectsFromReportOrChartsListIntoWithCategoriesMapTable(
    kvp::ManagedObject* old, kvp::ManagedObject* into, ObjectMap* categories, KvErrorPtr* error,
    int depth) {
  const auto records = oldFolderRecordsInOrder(old);
  if (!records) return false;
  for (const kvp::ManagedObject* record : *records) {
    kvp::ManagedObject* object = oldObject(record, QStringLiteral("object"));
    kvp::ManagedObject* converted = nullptr;
    // Reports, charts and both kinds of folder are accepted in either tree, since the new side
    // keeps them all in the same kind of list.
    if (isEntity(object, "Report"))
      converted = importKv3Report(object, categories, error);
    else if (isEntity(object, "Diagram"))
      converted = importKv3Diagram(object, categories, error);
    else if (isEntity(object, "ReportList") || isEntity(object, "DiagramList"))
      converted = importKv3ReportOrChartList(object, categories, error, depth + 1);
    if (converted) converted->setRelatedObject(QStringLiteral("list"), into);
  }
  return true;
}

// Report and chart folders both become an "AnalysesList". The same depth limit and set of visited
// folders as for budgets guard the recursion.
kvp::ManagedObject* Kavaro3DatabaseImportManager::importKv3ReportOrChartList(
    kvp::ManagedObject* old, ObjectMap* categories, KvErrorPtr* error, int depth) {
  if ((!isEntity(old, "ReportList") && !isEntity(old, "DiagramList")) ||
      depth > kMaxAnalysesTreeDepth || m_convertedLists.contains(old))
    return nullptr;
  // Marked before descending, so that a folder containing itself is refused on the second visit.
  m_convertedLists.insert(old);
  kvp::ManagedObject* folder =
      m_moc_kavaro4DB->insertNewObjectForEntityForName(QStringLiteral("AnalysesList"));
  if (!folder) return nullptr;
  applyKv3FolderSettings(old, folder);
  // On failure nothing has been attached to the folder yet, so deleting it leaves no children
  // without a list.
  if (!importObjectsFromReportOrChartsListIntoWithCategoriesMapTable(old, folder, categories, error,
                                                                     depth)) {
    m_moc_kavaro4DB->deleteObject(folder);
    return nullptr;
  }
  return folder;
}

// Puts the children of an old root directly into the user's main analyses list. The old root does
// not become a folder of its own, so its name and open state are not carried over.
bool Kavaro3DatabaseImportManager::importAnalysesRootWithError(KvErrorPtr* error, double end,
                                                               ObjectMap* categories,
                                                               const QString& rootKey) {
  if (!m_user_Kv3 || !m_user_Kv4) return false;
  kvp::ManagedObject* oldRoot = oldObject(m_user_Kv3, rootKey);
  // A missing root and one that was converted before both count as success with nothing to do.
  if (oldRoot && !m_convertedLists.contains(oldRoot)) {
    // Marking the old root here keeps a damaged subfolder that refers back to it from being
    // converted as a nested folder.
    m_convertedLists.insert(oldRoot);
    // An existing main list is reused, so that converted reports and charts can be gathered in one
    // tree. It is created only when the user has none.
    kvp::ManagedObject* root = m_user_Kv4->relatedObject(QStringLiteral("mainAnalysesList"));
    if (!root) {
      root = m_moc_kavaro4DB->insertNewObjectForEntityForName(QStringLiteral("AnalysesList"));
      if (root) root->setRelatedObject(QStringLiteral("user"), m_user_Kv4);
    }
    if (!root || !importObjectsFromReportOrChartsListIntoWithCategoriesMapTable(
                     oldRoot, root, categories, error, 0)) {
      // Progress reaches the end of the step on failure as well, matching the normal exit below.
      updateProgressFromThreadTo(end);
      return false;
    }
  }
  updateProgressFromThreadTo(end);
  return true;
}

// Differs from the chart import only in the key of the old root.
bool Kavaro3DatabaseImportManager::importReportsAndReportFoldersWithError(KvErrorPtr* error, double,
                                                                          double end,
                                                                          ObjectMap* categories) {
  return importAnalysesRootWithError(error, end, categories, QStringLiteral("report_list"));
}

// The diagram root goes through the same steps as the report root, including the reuse of a main
// list that already exists.
bool Kavaro3DatabaseImportManager::importChartsAndChartFoldersWithError(KvErrorPtr* error, double,
                                                                        double end,
                                                                        ObjectMap* categories) {
  return importAnalysesRootWithError(error, end, categories, QStringLiteral("diagram_list"));
}

// ---- Stocks.

kvp::ManagedObject* Kavaro3DatabaseImportManager::importKv3Stock(kvp::ManagedObject* old,
                                                                 KvErrorPtr*) {
  // Converts the stock with its purchases and its price history. The folder link is left to
  // importKv3StockList.
  if (!isEntity(old, "Stock")) return nullptr;
  kvp::ManagedObject* stock =
      m_moc_kavaro4DB->insertNewObjectForEntityForName(QStringLiteral("Stock"));
  if (!stock) return nullptr;
  copyNonEmptyText(old, "sync_unique_identifier", stock, "sync_unique_id");
  copyNonEmptyText(old, "name", stock, "name");
  // Currency codes are stored in capitals, so "eur" becomes "EUR".
  if (const QString currency = oldString(old, QStringLiteral("currency")); !currency.isNull())
    stock->setValueForKey(currency.toUpper(), QStringLiteral("currency"));
  // Only 0 and 1 are accepted. Another number is ignored and leaves the field as inserted, rather
  // than being replaced by a default.
  if (const auto mode = presentNumber(old, QStringLiteral("datasource_mode"));
      mode && (*mode == 0 || *mode == 1))
    stock->setValueForKey(*mode, QStringLiteral("datasource"));
  copyNonEmptyText(old, "symbol", stock, "symbol");
  copyPresent(old, "first_load_date", stock, "data_start_date");
  copyPresent(old, "last_load_date", stock, "data_end_date");
  copyPresent(old, "last_actual_value_load_time", stock, "last_update");
  copyPresent(old, "last_stock_amount", stock, "last_stock_rate");
  copyPresent(old, "total_stock_amount", stock, "value_of_shares");
  copyPresent(old, "win_or_loss_value", stock, "win_or_loss_value");
  // The old flag said whether the stock counted in the funds; it keeps doing so.
  stock->setValueForKey(presentFlag(old, QStringLiteral("active")).value_or(true),
                        QStringLiteral("included_in_funds"));
  if (auto* listObject = dynamic_cast<KvCDStockListObject*>(stock))
    listObject->setColorObject(KvColor::randomColorWithAlpha(1));

  // Purchases and sales share this list and are told apart by "is_sale". If one record cannot be
  // inserted, the remaining ones are still converted.
  for (const kvp::ManagedObject* oldBuy : oldObjects(old, QStringLiteral("buys"))) {
    kvp::ManagedObject* buy =
        m_moc_kavaro4DB->insertNewObjectForEntityForName(QStringLiteral("StockBuy"));
    if (!buy) continue;
    // These fields have the same names on both sides, so one key serves for reading and writing.
    for (const char* key : {"date", "is_sale", "price", "quantity"})
      copyPresent(oldBuy, key, buy, key);
    buy->setRelatedObject(QStringLiteral("stock"), stock);
  }
  for (const kvp::ManagedObject* oldEntry : oldObjects(old, QStringLiteral("stock_entries"))) {
    kvp::ManagedObject* entry =
        m_moc_kavaro4DB->insertNewObjectForEntityForName(QStringLiteral("StockEntry"));
    if (!entry) continue;
    for (const char* key :
         {"date", "open_amount", "close_amount", "low_amount", "high_amount", "adj_close_amount"})
      copyPresent(oldEntry, key, entry, key);
    // The volume is read as a whole number but stored as a Decimal. Going through its text form,
    // 1200000 as "1200000", keeps every digit, which a detour through a floating-point number
    // would not guarantee for very large values.
    if (const auto volume = presentNumber(oldEntry, QStringLiteral("volume"))) {
      bool ok = false;
      const kvp::Decimal value = kvp::Decimal::fromString(QString::number(*volume), &ok);
      if (ok) entry->setValueForKey(QVariant::fromValue(value), QStringLiteral("volume"));
    }
    // Set for every inserted entry, even if it has no volume, so that no price record is left
    // without its stock.
    entry->setRelatedObject(QStringLiteral("stock"), stock);
  }
  return stock;
}

// Works like importKv3BudgetList, with the same depth limit and visited set, and adds the fields
// that only stock folders have.
kvp::ManagedObject* Kavaro3DatabaseImportManager::importKv3StockList(kvp::ManagedObject* old,
                                                                     KvErrorPtr* error, int depth) {
  if (!isEntity(old, "StockList") || depth > kMaxAnalysesTreeDepth ||
      m_convertedLists.contains(old))
    return nullptr;
  // Recorded before the children are visited, because a cycle is recognized by meeting a folder
  // that is already in the set.
  m_convertedLists.insert(old);
  kvp::ManagedObject* folder =
      m_moc_kavaro4DB->insertNewObjectForEntityForName(QStringLiteral("StockList"));
  if (!folder) return nullptr;
  applyKv3FolderSettings(old, folder);
  // A folder without a currency keeps the field as inserted; otherwise the code is put in capitals
  // as for single stocks.
  if (const QString currency = oldString(old, QStringLiteral("currency")); !currency.isEmpty())
    folder->setValueForKey(currency.toUpper(), QStringLiteral("currency"));
  copyPresent(old, "actual_amount", folder, "amount");
  // A folder with no stored flag counts towards the funds, the same default as for a stock.
  folder->setValueForKey(presentFlag(old, QStringLiteral("active")).value_or(true),
                         QStringLiteral("included_in_funds"));
  // Unreadable records discard the folder before any stock is converted, so no stock loses its
  // list through the deletion.
  const auto records = oldFolderRecordsInOrder(old);
  if (!records) {
    m_moc_kavaro4DB->deleteObject(folder);
    return nullptr;
  }
  for (const kvp::ManagedObject* record : *records) {
    kvp::ManagedObject* object = oldObject(record, QStringLiteral("object"));
    kvp::ManagedObject* converted = nullptr;
    if (isEntity(object, "Stock"))
      converted = importKv3Stock(object, error);
    else if (isEntity(object, "StockList"))
      converted = importKv3StockList(object, error, depth + 1);
    // Stocks and subfolders are attached the same way; a child that could not be converted is left
    // out and does not affect its siblings.
    if (converted) converted->setRelatedObject(QStringLiteral("list"), folder);
  }
  return folder;
}

// Needs both users, but neither the account nor the category table, since stocks are converted
// without reference to them.
bool Kavaro3DatabaseImportManager::importStocksAndFoldersWithError(KvErrorPtr* error, double,
                                                                   double end) {
  if (!m_user_Kv3 || !m_user_Kv4) return false;
  kvp::ManagedObject* oldRoot = oldObject(m_user_Kv3, QStringLiteral("stock_list"));
  // A database that never kept stocks has no root folder: nothing to convert, no failure.
  if (!oldRoot) {
    updateProgressFromThreadTo(end);
    return true;
  }
  kvp::ManagedObject* root = importKv3StockList(oldRoot, error, 0);
  updateProgressFromThreadTo(end);
  // Only a root that could not be converted makes the step fail. The user's main stock list is
  // then left as it was.
  if (!root) return false;
  m_user_Kv4->setRelatedObject(QStringLiteral("mainStockList"), root);
  return true;
}
