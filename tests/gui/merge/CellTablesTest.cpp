// What each question cell shows for a fixture object, filled twice: from a question made in
// this program out of committed objects, and from the same question after it travelled as an
// archive (the way questions reach the other device). Both must show the same rows.
#include <QtCore/QTimeZone>
#include <gtest/gtest.h>

#include "../../core/model/ModelFixture.h"
#include "CellRows.h"
#include "KvCMergeConflictQuest.h"
#include "KvDatabaseMergeQuestionProgressView.h"
#include "Localization.h"
#include "ManagedObject.h"
#include "TestDecimal.h"

using namespace mergeguitest;
using kvtest::dec;

namespace {

// Packs red, green, blue and an alpha of 1 as four floats in the machine's byte order, 16 bytes in
// all. With 1, 0, 0 the category cell shows a swatch of #ff0000.
QByteArray colorData(float r, float g, float b) {
  QByteArray data;
  for (float v : {r, g, b, 1.0f}) data.append(reinterpret_cast<const char*>(&v), 4);
  return data;
}

QString t(const char* key) { return kvp::tr(key); }
// Builds the same "description=value" text that rowText gives for a labelled row. The caption goes
// through the translation, so the expectations do not depend on the language.
QString row(const char* key, const QString& value) { return t(key) + QLatin1Char('=') + value; }

class CellTablesTest : public ModelFixture {
 protected:
  void SetUp() override {
    ModelFixture::SetUp();
    // The rows are sorted by their top edge, so the view needs a real size for its layout before
    // they are read.
    view.setFrame(QRectF(0, 0, 1200, 900));
  }

  // Inserts an object and sets its values by property name; note that the setter takes the value
  // first and the key second. Nothing is saved here, that happens in rowsFor.
  kvp::ManagedObject* make(const char* entity, const QVariantMap& values) {
    kvp::ManagedObject* object = context->insertNewObjectForEntityForName(QLatin1String(entity));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
      object->setValueForKey(it.value(), it.key());
    return object;
  }

  // The rows object A's cell shows, in-process and after the archive; both must agree.
  QStringList rowsFor(kvp::ManagedObject* object, const QString& property,
                      const std::optional<QVariantMap>& userInfo = std::nullopt) {
    // The question is made from committed objects, so everything inserted by the test is saved
    // first.
    save();
    // The same object stands on both sides, so looking at the server's cell is enough.
    auto quest = std::make_shared<KvCMergeConflictQuest>(
        QStringLiteral("?"), QVariant::fromValue(object), QVariant::fromValue(object));
    quest->setPropertyToHighlight(property);
    quest->setUserInfoDict(userInfo);
    quest->setShowAlwaysButtons(true);
    view.updateGuiWithQuestion(quest);
    // Read before the view gets the second question, because that fills the same view again.
    const QStringList direct = shownRows(view.serverObjectCell());
    // An archive that cannot be read gives null. The test then fails, and the early return keeps
    // the null question away from the view.
    const auto travelled = KvCMergeConflictQuest::questionFromArchivedData(quest->archivedData());
    EXPECT_TRUE(travelled);
    if (!travelled) return direct;
    view.updateGuiWithQuestion(travelled);
    const QStringList archived = shownRows(view.serverObjectCell());
    // Compared here once, so that the tests below check the archived form as well without asking
    // for it.
    EXPECT_EQ(direct, archived) << "the archived question shows other rows";
    return direct;
  }

  // Builds the chain a cell needs for its header rows: the entry belongs to a day, and the day to
  // the account "Giro". The category "Food" is attached directly.
  kvp::ManagedObject* entry(const QVariantMap& values, const char* entity = "Entry") {
    kvp::ManagedObject* account = make("Account", {{"title", "Giro"}});
    kvp::ManagedObject* day =
        make("DayBalance", {{"date", QDateTime(QDate(2024, 3, 5), QTime(0, 0), QTimeZone::utc())}});
    day->setRelatedObject(QStringLiteral("account"), account);
    kvp::ManagedObject* category = make("Category", {{"name", "Food"}});
    kvp::ManagedObject* object = make(entity, values);
    // A split gets no day of its own, which is why its cell has neither an account nor a date row.
    if (QLatin1String(entity) == QLatin1String("Entry"))
      object->setRelatedObject(QStringLiteral("day_balance"), day);
    object->setRelatedObject(QStringLiteral("category"), category);
    return object;
  }

  // Shared by the calls within one test, so later questions meet cells that were filled before.
  // Each test gets a new fixture and with it a new view.
  KvDatabaseMergeQuestionProgressView view;
};

TEST_F(CellTablesTest, EntryCell) {
  // The date is taken from row 1 of a first cell and not formatted here, as its text depends on
  // the locale. The cases then check that it stays in that place.
  const QString date = rowsFor(entry({{"title", "Rent"}}), {}).value(1);
  struct Case {
    const char* name;
    QVariantMap values;
    QString property;
    QStringList expected;
  };
  const QString amount = row("_ENTRY_AMOUNT", QStringLiteral("12.50"));
  // The star stands before the outlined row. A property without a row outlines nothing, as in the
  // second case, where the comment is missing. The tags row answers to "tag" and not to "tags",
  // and an entry without an active value shows its checkbox off.
  const Case cases[] = {
      {"comment outlined",
       {{"title", "Rent"},
        {"amount", QVariant::fromValue(dec("12.50"))},
        {"comment", "paid"},
        {"is_active", true}},
       "comment",
       {row("_ACCOUNT", "Giro"), date, row("_ENTRY_TITLE", "Rent"), amount, t("_ACTIVE"),
        "checkbox:on", t("_CATEGORY"), "[Food]", "*" + row("_COMMENT", "paid")}},
      {"no comment, no outline, no amount",
       {{"title", "Rent"}, {"is_active", false}},
       "comment",
       {row("_ACCOUNT", "Giro"), date, row("_ENTRY_TITLE", "Rent"), t("_ACTIVE"), "checkbox:off",
        t("_CATEGORY"), "[Food]"}},
      {"untitled, flagged, tags outlined",
       {{"flag", 3}, {"tags", "home"}},
       "tag",
       {row("_ACCOUNT", "Giro"), date, row("_ENTRY_TITLE", t("_NO_TITLE")), t("_ACTIVE"),
        "checkbox:off", t("_FLAG_COLOR_FLAG_MENU_TITLE"), "image", t("_CATEGORY"), "[Food]",
        "*" + row("_TAGS", "home")}},
      {"\"tags\" frames nothing; check number",
       {{"title", "A"}, {"tags", "home"}, {"check_number", "007"}},
       "tags",
       {row("_ACCOUNT", "Giro"), date, row("_ENTRY_TITLE", "A"), t("_ACTIVE"), "checkbox:off",
        t("_CATEGORY"), "[Food]", row("_TAGS", "home"), row("_CHECK_NUMBER", "007")}},
  };
  // The cases run one after the other on the same view, so a row left from the case before would
  // be noticed as well.
  for (const Case& c : cases) EXPECT_EQ(rowsFor(entry(c.values), c.property), c.expected) << c.name;
  // A split shows neither flag nor active state; its date and account come with its entry only.
  EXPECT_EQ(rowsFor(entry({{"title", "Part"}, {"comment", "x"}}, "SplitEntry"), "comment"),
            (QStringList{row("_ENTRY_TITLE", "Part"), t("_CATEGORY"), "[Food]",
                         "*" + row("_COMMENT", "x")}));
}

TEST_F(CellTablesTest, CategoryCell) {
  struct Case {
    const char* name;
    QVariantMap values;
    QString property;
    QStringList expected;
  };
  // The symbol comes first and the colour last. Without a colour the swatch is still there but has
  // no value, and empty keywords give no row, where a missing name is replaced by a caption.
  const Case cases[] = {
      {"name outlined",
       {{"name", "Food"}, {"key_words", "eat"}},
       "name",
       {"image", "*Food", "eat", "swatch"}},
      {"keywords outlined, colour",
       {{"name", "Food"}, {"key_words", "eat"}, {"color", colorData(1, 0, 0)}},
       "key_words",
       {"image", "Food", "*eat", "swatch:#ff0000"}},
      {"no name", {{"key_words", ""}}, {}, {"image", t("_CATEGORY_WITHOUT_TITLE"), "swatch"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rowsFor(make("Category", c.values), c.property), c.expected) << c.name;
}

TEST_F(CellTablesTest, AccountCell) {
  // The account cell puts caption and value into one label with three spaces between them, so
  // these rows have no equals sign. No case sets a balance; 0.00 is what a new account starts
  // with.
  const QString opening = QStringLiteral("%1   %2").arg(t("_ACC_SETTINGS_START_BALANCE"), "0.00");
  const QString included =
      QStringLiteral("%1   %2").arg(t("_ACC_SETTINGS_INCLUDE_IN_FUNDS"), t("_YES"));
  const QString oldNo = QStringLiteral("%1   %2").arg(t("_ACC_SETTINGS_OLD_ACCOUNT"), t("_NO"));
  struct Case {
    const char* name;
    QVariantMap values;
    QString property;
    QStringList expected;
  };
  // The heading for the bank data depends on there being some: with an IBAN it appears, with just
  // an empty comment it does not. Whether the account counts in the funds is not set in these
  // cases, so "yes" is the default.
  const Case cases[] = {
      {"IBAN outlined, heading shown",
       {{"title", "Giro"}, {"iban", "DE02120300000000202051"}, {"old_account", false}},
       "iban",
       {"image", "Giro", opening, included, oldNo, t("_ACC_SETTINGS_DATA"),
        "*DE02120300000000202051"}},
      {"no bank data, no heading; untitled; the new account's defaults",
       {{"comment", ""}},
       {},
       {"image", t("_ACCOUNT_WITHOUT_TITLE"), opening, included, oldNo}},
      {"a settings row outlined",
       {{"title", "Giro"}, {"iban", "DE02"}},
       "included_in_funds",
       {"image", "Giro", opening, "*" + included, oldNo, t("_ACC_SETTINGS_DATA"), "DE02"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rowsFor(make("Account", c.values), c.property), c.expected) << c.name;
}

TEST_F(CellTablesTest, ContactCell) {
  // A person with a name, keywords and one mail address, where the address is an object of its own
  // linked to the contact.
  kvp::ManagedObject* contact = make("Contact", {{"is_person", true},
                                                 {"first_name", "Ada"},
                                                 {"last_name", "Lovelace"},
                                                 {"keywords", "math"}});
  contact->addRelatedObject(QStringLiteral("emails"),
                            make("Email", {{"email", "ada@example.org"}}));
  // Without a property the cell shows the whole contact. The checks look for single rows, because
  // the name and the other parts are arranged by the cell.
  const QStringList all = rowsFor(contact, {});
  EXPECT_TRUE(all.contains("ada@example.org")) << all.join('|').toStdString();
  EXPECT_TRUE(all.contains("math"));
  // With a property the cell is reduced to the part in question: asking about the keywords
  // outlines them and drops the mail address.
  const QStringList keywords = rowsFor(contact, "keywords");
  EXPECT_TRUE(keywords.contains("*math")) << keywords.join('|').toStdString();
  EXPECT_FALSE(keywords.contains("ada@example.org"));
  const QStringList firstName = rowsFor(contact, "first_name");
  EXPECT_TRUE(firstName.contains("*Ada")) << firstName.join('|').toStdString();
}

TEST_F(CellTablesTest, ReconcileStockProviderAndChartCells) {
  kvp::ManagedObject* reconcile =
      make("Reconcile", {{"start_balance", QVariant::fromValue(dec("10.00"))},
                         {"end_balance", QVariant::fromValue(dec("20.00"))}});
  const auto reconcileRows = rowsFor(reconcile, "end_balance");
  // An assertion and not an expectation, since reading index 2 of a shorter list would stop the
  // program.
  ASSERT_EQ(reconcileRows.size(), 3) << reconcileRows.join('|').toStdString();
  EXPECT_TRUE(reconcileRows.at(2).startsWith('*'));

  // The sale flag selects the caption, and the quantity 12.0 is written without decimals as "12".
  // With no date set there is no date row.
  kvp::ManagedObject* buy = make("StockBuy", {{"is_sale", true}, {"quantity", 12.0}});
  EXPECT_EQ(rowsFor(buy, {}),
            (QStringList{row("_STOCK_BUY_SALE", t("_STOCK_SALE")), row("_STOCK_AMOUNT", "12")}));

  // The medium is stored as a number and shown as a caption; here 1 has to give the chip card.
  kvp::ManagedObject* provider =
      make("HBCIProvider", {{"title", "Bank"}, {"user_id", "u1"}, {"hbci_medium", 1}});
  const auto providerRows = rowsFor(provider, "user_id");
  EXPECT_TRUE(providerRows.contains(row("_HBCI_SETTINGS_USER_ID", "u1")))
      << providerRows.join('|').toStdString();
  EXPECT_TRUE(providerRows.contains(
      row("_HBCI_SETTINGS_ACCESS_METHOD", t("_HBCI_SETTINGS_MEDIUM_CHIPCARD"))));

  // Chart type 3 is shown as a pie and transfer option 1 as "ignore". The account names are not
  // read from the chart: they come with the question's user info, and the two names share one row,
  // joined by a comma.
  kvp::ManagedObject* chart =
      make("Chart", {{"name", "Pie"}, {"chart_type", 3}, {"transfer_entry_option", 1}});
  const auto chartRows =
      rowsFor(chart, {}, QVariantMap{{"accountNamesOfA", QStringList{"Giro", "Cash"}}});
  // The chart kind's picture, then the name.
  EXPECT_EQ(chartRows,
            (QStringList{"image", "Pie", row("_CHART_CHART_TYPE", t("_CHART_CHART_TYPE_PIE")),
                         row("_ACCOUNTS", "Giro,Cash"),
                         row("_TRANSFERS_LABEL", t("_TRANSFER_OPTION_IGNORE"))}));
}

TEST_F(CellTablesTest, FolderCell) {
  // Folder rows have a colon after the caption, unlike the account rows.
  const QString included =
      QStringLiteral("%1:   %2").arg(t("_ACC_SETTINGS_INCLUDE_IN_FUNDS"), t("_NO"));
  const QString marked =
      QStringLiteral("%1:   %2").arg(t("_ACC_FOLDER_SETTINGS_COLOR_MARKED"), t("_YES"));
  struct Case {
    const char* name;
    const char* entity;
    QVariantMap values;
    QString property;
    QStringList expected;
  };
  // The property "enabled" belongs to the included row, and "color" frames the title. An empty
  // currency and an unset colour mark give no row. A budget folder keeps its title in "name",
  // where an account folder uses "title".
  const Case cases[] = {
      {"account folder, included outlined",
       "AccountList",
       {{"title", "Savings"}, {"enabled", false}, {"color_marked", true}, {"currency", ""}},
       "enabled",
       {"image", "Savings", "*" + included, marked}},
      {"\"color\" frames the title",
       "AccountList",
       {{"title", "Savings"}},
       "color",
       {"image", "*Savings",
        QStringLiteral("%1:   %2").arg(t("_ACC_SETTINGS_INCLUDE_IN_FUNDS"), t("_YES"))}},
      {"a budget folder after an account folder: no currency, no included row",
       "BudgetList",
       {{"name", "Plans"}, {"color_marked", true}},
       {},
       {"image", "Plans", marked}},
      {"no title", "BudgetList", {}, {}, {"image", t("_FOLDER_WITHOUT_TITLE")}},
  };
  // The order of the cases matters: the budget folder follows account folders on the same view, so
  // an included row that stayed behind would break the comparison.
  for (const Case& c : cases)
    EXPECT_EQ(rowsFor(make(c.entity, c.values), c.property), c.expected) << c.name;
}

TEST_F(CellTablesTest, MediaObjectCell) {
  struct Case {
    const char* name;
    QVariantMap values;
    QString property;
    QStringList expected;
  };
  // Kind 10 is shown as a PDF and 5 as unknown. A missing title gives no row, so there is nothing
  // to outline although the question asks about it; the preview heading appears even without a
  // preview.
  const Case cases[] = {
      {"PDF, title outlined",
       {{"title", "Invoice"}, {"media_type", 10}},
       "title",
       {"*" + row("_TITLE", "Invoice"),
        row("_MEDIA_FILE_TYPE_SPECIFIER_TITLE", t("_MEDIA_FILE_SPECIFIER_PDF_TITLE")),
        t("_MEDIA_PREVIEW_TITLE")}},
      {"unknown kind, no title",
       {{"media_type", 5}},
       "title",
       {row("_MEDIA_FILE_TYPE_SPECIFIER_TITLE", t("_MEDIA_FILE_SPECIFIER_UNKNOWN_TITLE")),
        t("_MEDIA_PREVIEW_TITLE")}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rowsFor(make("MediaObject", c.values), c.property), c.expected) << c.name;
  // The preview picture travels in the user info and not in the object. As rowsFor compares both
  // fillings, this also checks that an image survives the archive.
  QImage preview(16, 16, QImage::Format_ARGB32);
  preview.fill(Qt::red);
  EXPECT_EQ(rowsFor(make("MediaObject", {{"title", "Scan"}}), {},
                    QVariantMap{{"mediaAPreviewImage", preview}}),
            (QStringList{row("_TITLE", "Scan"), t("_MEDIA_PREVIEW_TITLE"), "image"}));
}

TEST_F(CellTablesTest, RecurringRuleCell) {
  // End mode 1 puts the end number between two captions, so with 12 it reads like "after 12
  // times".
  const QString after = QStringLiteral("%1 12 %2")
                            .arg(t("_LOCAL_REC_ENTRIES_REPEAT_END_AFTER_X_TIMES_AFTER"),
                                 t("_LOCAL_REC_ENTRIES_REPEAT_END_AFTER_X_TIMES_TIMES"));
  const QString noCategory = row("_CATEGORY", t("_CATEGORY_WITHOUT_TITLE"));
  struct Case {
    const char* name;
    const char* entity;
    QVariantMap values;
    QStringList expected;
  };
  // Repetition 3 is monthly, and 5 falls back to the caption for unknown. A missing category keeps
  // its row with a placeholder, but an end mode of 3 leaves the end row out.
  const Case cases[] = {
      {"monthly, ends after 12, free partner text",
       "RecurringRule",
       {{"title", "Rent"},
        {"repeat_modus", 3},
        {"end_modus", 1},
        {"end_number", 12},
        {"transfer_text", "Landlord"},
        {"comment", "x"}},
       {"Rent", row("_LOCAL_REC_ENTRIES_REPEAT", t("_LOCAL_REC_ENTRIES_REPEAT_MONTHLY")),
        row("_LOCAL_REC_ENTRIES_REPEAT_END_LABEL", after), noCategory,
        t("_BENEFICIARY_OR_ACCOUNT_OF"), "Landlord", row("_COMMENT", "x")}},
      {"end mode 3 has no end row; untitled",
       "RecurringRule",
       {{"repeat_modus", 5}, {"end_modus", 3}},
       {t("_NO_TITLE"), row("_LOCAL_REC_ENTRIES_REPEAT", t("_LOCAL_REC_ENTRIES_REPEAT_UNKNOWN")),
        noCategory}},
      {"a split has neither repetition nor end",
       "RecurringSplit",
       {{"title", "Part"}},
       {"Part", noCategory}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rowsFor(make(c.entity, c.values), {}), c.expected) << c.name;
}

// A stock's records: the date first, then only the values that are there, each under its own
// caption, in the record's order.
TEST_F(CellTablesTest, StockRecordCells) {
  // Midnight in UTC, like the day of the entries above.
  const QDateTime day(QDate(2024, 3, 5), QTime(0, 0), QTimeZone::utc());
  // Cuts each row at its first equals sign and keeps the caption, so order and presence are
  // checked without the date and number formats.
  const auto captions = [](const QStringList& rows) {
    QStringList shown;
    for (const QString& row : rows) shown << row.section(QLatin1Char('='), 0, 0);
    return shown;
  };
  // The volume is given before the closing price but must be shown after it: the cell decides the
  // order, not the way the object was filled.
  const QStringList priceRows =
      rowsFor(make("StockEntry", {{"date", day},
                                  {"volume", QVariant::fromValue(dec("300"))},
                                  {"close_amount", QVariant::fromValue(dec("12.50"))}}),
              {});
  EXPECT_EQ(captions(priceRows),
            (QStringList{t("_DATE"), t("_STOCK_CLOSING_PRICE"), t("_STOCK_VOLUME")}))
      << priceRows.join('|').toStdString();

  // The counterpart of the sale above: false gives the caption for a purchase, and 3.0 is shown as
  // "3". The date row is skipped in this comparison and checked by its caption below.
  const QStringList buyRows =
      rowsFor(make("StockBuy", {{"date", day}, {"is_sale", false}, {"quantity", 3.0}}), {});
  EXPECT_EQ(buyRows.mid(1),
            (QStringList{row("_STOCK_BUY_SALE", t("_STOCK_BUY")), row("_STOCK_AMOUNT", "3")}));
  EXPECT_EQ(captions(buyRows).value(0), t("_DATE"));
}

TEST_F(CellTablesTest, StockCell) {
  // With source 1 the cell shows the symbol and leaves the currency out, although both are set.
  const QStringList online = rowsFor(
      make("Stock", {{"name", "ACME"}, {"datasource", 1}, {"symbol", "ACM"}, {"currency", "EUR"}}),
      {});
  EXPECT_EQ(online,
            (QStringList{"image", "ACME", row("_STOCK_DATASOURCE", t("_STOCK_DATASOURCE_YAHOO")),
                         row("_STOCK_SYMBOL", "ACM")}));
  // With source 0 it is the other way round: currency but no symbol. The missing name is replaced
  // by a caption in row 1, after the picture.
  const QStringList manual =
      rowsFor(make("Stock", {{"datasource", 0}, {"symbol", "ACM"}, {"currency", "EUR"}}), {});
  EXPECT_EQ(manual.value(1), t("_STOCKS_UNNAMED_STOCK"));
  EXPECT_TRUE(manual.contains(row("_STOCK_DATASOURCE", t("_STOCK_DATASOURCE_MANUAL"))));
  // The rows are joined to one text, so the symbol is found wherever it might appear.
  EXPECT_FALSE(manual.join('|').contains("ACM"));
  EXPECT_EQ(manual.filter(t("_CURRENCY") + "=").size(), 1);
}

TEST_F(CellTablesTest, AddressAndBankAccountCells) {
  // A question about one address: only its lines, the city outlined; "street" on an address
  // without a street outlines nothing.
  const QStringList city = rowsFor(make("Address", {{"city", "Berlin"}, {"zip", ""}}), "city");
  EXPECT_EQ(city, QStringList{"Berlin"});
  const QStringList street = rowsFor(make("Address", {{"city", "Berlin"}}), "street");
  EXPECT_EQ(street, QStringList{"Berlin"});
  // The view still holds the question about the street, so its cell can be asked directly.
  EXPECT_FALSE(view.serverObjectCell()->highlightFrame());
  const QStringList bank = rowsFor(
      make("AccountRelationship", {{"iban", "DE02120300000000202051"}, {"bic", "BYLADEM1001"}}),
      "iban");
  // One row, since the lines of a bank account are joined by a comma in rowText.
  EXPECT_EQ(bank,
            (QStringList{t("_CONTACT_ACCOUNT_RELATIONSHIP_ABBREVIATION_IBAN") +
                         " DE02120300000000202051," +
                         t("_CONTACT_ACCOUNT_RELATIONSHIP_ABBREVIATION_BIC") + " BYLADEM1001"}));
  // The outline sits around the IBAN line and not around the whole row, which leaves no star in
  // the text, so its presence is asked for here.
  EXPECT_TRUE(view.serverObjectCell()->highlightFrame());
}

TEST_F(CellTablesTest, AReusedEntryCellNeverShowsAnEarlierAmount) {
  // Fills the cell with an amount and an outlined comment, the two things the next entry does not
  // have.
  rowsFor(
      entry({{"title", "With"}, {"amount", QVariant::fromValue(dec("99.99"))}, {"comment", "c"}}),
      "comment");
  KvDatabaseMergeQuestionCell* first = view.serverObjectCell();
  const QStringList rows = rowsFor(entry({{"title", "Without"}}), "comment");
  // Without this check the test could pass with a fresh cell and say nothing about reuse.
  EXPECT_EQ(view.serverObjectCell(), first);  // the same cell, reused
  for (const QString& text : rows) {
    // Neither the old amount nor the old outline may remain, even though the second question asks
    // about the comment again.
    EXPECT_FALSE(text.contains("99.99")) << text.toStdString();
    EXPECT_FALSE(text.startsWith('*'));
  }
}

}  // namespace
