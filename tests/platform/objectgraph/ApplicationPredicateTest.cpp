/*
 * Checks that predicate format strings parse and that the key paths they name exist in the
 * application's data model. The first test walks a table of entity, format and arguments, builds a
 * predicate from each row and validates it for the row's entity, expecting both steps to succeed.
 * The second uses rows whose paths the entity lacks, and expects parsing to succeed but validation
 * to fail with an error. No store or context is opened, so the rows prove syntax and names, not
 * what a query would return.
 */
#include "Bundle.h"
#include "EntityDescription.h"
#include "ManagedObjectModel.h"
#include "Predicate.h"

#include <QtCore/QDateTime>

#include <gtest/gtest.h>

using namespace kvp;

// The queries the application makes of its own model: each must parse and name only key paths
// the entity really has, so that a typo in a query is caught here and not at run time.
TEST(ApplicationPredicateTest, QueriesParseAndValidateAgainstTheModel) {
  // Filled when the model cannot be loaded, so that the assertion below reports the reason and not
  // just a null model.
  StoreError modelError;
  const auto model = ManagedObjectModel::fromFile(
      Bundle::pathForResource(QStringLiteral("Kavaro4_DataModel_3"), QStringLiteral("json"),
                              QStringLiteral("model")),
      &modelError);
  // Each row looks its entity up in the model, so there is no point in going on without one.
  ASSERT_TRUE(model) << modelError.localizedDescription().toStdString();

  // The values only fill placeholders: nothing is fetched, so they are never compared with stored
  // data and can be shared between rows.
  const QDateTime day(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC);
  const QString text = QStringLiteral("x");
  const QVariantList list{text};
  // An invalid QVariant: one Category row passes it to see that an argument without a value is
  // accepted in an equality test.
  const QVariant none;
  // One query: the entity that validation starts from, the text to parse, and one argument for
  // each placeholder, in order. The first row has two dates and an IN list, hence day, day, list.
  struct Case {
    QString entity;
    QString format;
    QVariantList args;
  };
  // The rows also cover the spellings the parser must accept: AND beside &&, nil beside NULL,
  // contains with and without a space before its options, %i beside %@, negative numbers and a
  // leading self. The strings are typed out here, so a query changed in the application is only
  // covered once its row is changed as well.
  const Case cases[] = {
      {"Entry",
       "day_balance.date >= %@ AND day_balance.date < %@ AND (day_balance.account IN %@)",
       {day, day, list}},
      {"Entry", "flag >= 10 AND (day_balance.account == %@)", {text}},
      {"Entry",
       "flag >= 10 AND day_balance.date >= %@ AND day_balance.date < %@ AND (day_balance.account "
       "IN %@)",
       {day, day, list}},
      {"Entry",
       "day_balance.date >= %@ AND day_balance.date <= %@ AND is_active == YES AND "
       "day_balance.account IN %@",
       {day, day, list}},
      {"Entry", "day_balance.account IN %@ AND transfer_entry != nil", {list}},
      {"Entry",
       "(day_balance.account == %@ AND amount == %@ AND day_balance.date >= %@ AND "
       "day_balance.date <= %@)",
       {text, 5, day, day}},
      {"Entry", "day_balance.date < %@", {day}},
      {"Entry", "calendar_event_uid != nil", {}},
      {"Entry",
       "(title contains[cd] %@) OR (comment contains[cd] %@) OR (tags contains[cd] %@) OR "
       "(check_number contains[cd] %@) OR (transfer_entry == nil AND transfer_contact == nil AND "
       "transfer_text contains[cd] %@) OR (transfer_entry == nil AND (transfer_contact IN %@))",
       {text, text, text, text, text, list}},
      {"Entry",
       "(title contains[cd] %@) OR (comment contains[cd] %@) OR (tags contains[cd] %@) OR "
       "(check_number contains[cd] %@) OR (category IN %@) OR (transfer_entry == nil AND "
       "transfer_contact == nil AND transfer_text contains[cd] %@)",
       {text, text, text, text, list, text}},
      {"BasisEntry",
       "(transfer_contact == nil) AND (transfer_entry == nil) AND (transfer_account_relation == "
       "nil) AND transfer_text contains [cd] %@",
       {text}},
      {"BasisEntry", "import_data_identifier == %@", {text}},
      {"BasisEntry", "reconcile_state == %@", {2}},
      {"DayBalance", "(account == %@) AND (date >= %@) AND (date <= %@)", {text, day, day}},
      {"DayBalance", "account == %@ AND prefs_data != NULL", {text}},
      {"DayBalance", "date > %@ AND date < %@ AND account == %@", {day, day, text}},
      {"DayBalance", "(account == %@) AND (date > %@) AND (date < %@)", {text, day, day}},
      {"DayBalance", "account == %@ AND date >= %@ AND date < %@", {text, day, day}},
      {"Category", "name LIKE[c] %@ && super_category == %@", {text, text}},
      {"Category", "name == %@ AND super_category == nil", {text}},
      {"Category", "name == %@ && super_category == %@", {text, none}},
      {"Category", "(name CONTAINS[cd] %@)", {text}},
      {"Account",
       "old_account == NO AND (title contains [cd] %@ OR account_id contains [cd] %@ OR iban "
       "contains [cd] %@ OR bank_id contains [cd] %@ OR bic contains [cd] %@ OR holder_name "
       "contains [cd] %@)",
       {text, text, text, text, text, text}},
      {"Account", "(included_in_funds == YES) AND (old_account != YES)", {}},
      {"Account", "color_marked == YES", {}},
      {"Account", "image_name != nil", {}},
      {"Account", "(online_relation == nil)", {}},
      {"OnlineProviderRelation",
       "(auto_load_time_interval > 0) OR auto_load_time_interval == -2",
       {}},
      {"OnlineProviderRelation",
       "(auto_load_time_interval == -1) OR (auto_load_time_interval == -2)",
       {}},
      {"RecurringRule",
       "(last_auto_update_date == nil OR last_auto_update_date < %@) AND (finished == nil OR "
       "finished == NO)",
       {day}},
      {"RecurringRule", "(end_date == nil OR end_date > %@)", {day}},
      {"Reconcile",
       "((start_date >= %@ AND start_date <= %@) OR (end_date >= %@ AND end_date <= %@)) AND "
       "account == %@",
       {day, day, day, day, text}},
      {"Reconcile", "(end_date == %@) AND account == %@", {day, text}},
      {"Reconcile", "self.period_modus == %@", {1}},
      {"StockEntry", "(stock == %@ AND date > %@ AND date < %@)", {text, day, day}},
      {"StockBuy", "(stock == %@) AND (date >= %@) AND (date <= %@)", {text, day, day}},
      {"HBCIProvider", "hbci_medium == %i", {3}},
      {"HBCIProvider", "(bank_id != nil) AND (user_id != nil)", {}},
      {"OFXProvider", "(fid == 2101 && org ==[cd] %@)", {text}},
      {"OFXProvider", "((fid == 24591 || fid == 24592) && org ==[cd] %@)", {text}},
      {"Budget", "(budget_remaining_amount == nil) OR (budget_status == nil)", {}},
      {"AnalyserObject", "time_period_modus == %i", {2}},
      {"AccountRelationship", "(account_id_clean == %@) AND (bank_id_clean == %@)", {text, text}},
      {"AccountRelationship", "(iban_clean == %@) AND (bic_clean == %@)", {text, text}},
      {"SyncDeleteLog", "date_of_deletion < %@", {day}},
      {"SyncDeleteLog", "id_of_deleted_object == %@", {text}},
      {"SyncDeleteLog", "object_kind == %@", {text}},
      {"Contact", "sync_unique_id BEGINSWITH %@", {text}},
      {"Contact", "sync_unique_id == %@", {text}},
  };
  for (const Case& c : cases) {
    // Adds the format to any failure message in this round, since the error text alone need not
    // tell which row it came from.
    SCOPED_TRACE(c.format.toStdString());
    // Looked up and checked before parsing, so a misspelt entity name is reported as such and no
    // null entity reaches the validation.
    const EntityDescription* entity = model->entityNamed(c.entity);
    ASSERT_NE(entity, nullptr) << c.entity.toStdString();
    // A new error for each row keeps a message from an earlier row out of this one's report.
    StoreError error;
    // Parsing is not given an entity and so cannot judge key paths; that is left to
    // validateForEntity.
    const PredicatePtr predicate = Predicate::withFormat(c.format, c.args, &error);
    ASSERT_TRUE(predicate) << error.localizedDescription().toStdString();
    // An EXPECT, unlike the assertions above, lets the loop go on, so one run lists each row with
    // a bad key path.
    EXPECT_TRUE(predicate->validateForEntity(entity, &error))
        << error.localizedDescription().toStdString();
  }
}

// A key path the entity lacks is refused, also behind a relationship.
TEST(ApplicationPredicateTest, KeyPathsTheModelLacksAreRefused) {
  const auto model = ManagedObjectModel::fromFile(Bundle::pathForResource(
      QStringLiteral("Kavaro4_DataModel_3"), QStringLiteral("json"), QStringLiteral("model")));
  ASSERT_TRUE(model);
  // These formats have no placeholders, which is why they are parsed with an empty argument list.
  // The rows put the wrong name at different places: at the end of a path, behind a to-one or
  // to-many relationship, or on an entity whose sub-entity alone has it.
  const struct {
    const char* entity;
    const char* format;
  } cases[] = {
      {"Entry", "day_balance.acount == nil"},
      {"SplitEntry", "day_balance.date < 5"},   // splits have no day balance
      {"BasisEntry", "flag >= 10"},             // only on the sub-entity
      {"Entry", "title.length == 1"},           // not a relationship
      {"Account", "day_balances.dtae == nil"},  // behind a to-many relationship
  };
  for (const auto& c : cases) {
    // Starts out null in each round, so the last check can only be met by an error this row
    // caused.
    StoreError error;
    const PredicatePtr predicate = Predicate::withFormat(QString::fromUtf8(c.format), {}, &error);
    // The format itself must be valid; otherwise the refusal below could be put down to a syntax
    // error and would say nothing about key paths.
    ASSERT_TRUE(predicate) << c.format;
    EXPECT_FALSE(
        predicate->validateForEntity(model->entityNamed(QString::fromUtf8(c.entity)), &error))
        << c.format;
    // Returning false is not enough: the caller must also get an error it can show.
    EXPECT_FALSE(error.isNull()) << c.format;
  }
}
