/*
 * Tests predicates from format text to result: the parser turns a format and its arguments into a
 * tree, the tree prints itself back in a normal form, and evaluation runs it against managed
 * objects. The parse tests need no store and compare printed text, tree nodes or errors. The
 * string tests call the search and LIKE matching directly. The evaluation tests use
 * ObjectGraphFixture, and their expectations follow database rules, with comparisons on nil being
 * unknown and key paths acting like joins.
 */
#include "Decimal.h"
#include "ObjectGraphFixture.h"
#include "Predicate.h"
#include "PredicateParser.h"
#include "StringMatching.h"

#include <gtest/gtest.h>

using namespace kvp;

namespace {

// Parses and prints back. A refused format comes out as a text starting with "error: ", so a
// failing comparison in the test shows the reason instead of dereferencing null.
QString parsed(const QString& format, const QVariantList& args = {}) {
  StoreError error;
  PredicatePtr p = Predicate::withFormat(format, args, &error);
  return p ? p->predicateFormat() : QStringLiteral("error: ") + error.localizedDescription();
}

}  // namespace

TEST(PredicateParseTest, FormatsOfTheApplication) {
  struct Case {
    QString format;
    QVariantList args;
    QString expected;
  };
  // UTC is needed for a fixed expected text: midnight of 1 March 2026 in UTC is 1772323200 seconds
  // after the start of 1970, the number in the CAST texts below.
  const QDateTime day(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC);
  // The printed form is normalised, so it often differs from the input: && becomes AND, = becomes
  // ==, <> becomes !=, NULL becomes nil, and a SELF. prefix on a key path is dropped. A constant
  // on the left moves to the right, so 5 < amount prints as amount > 5 and %@ IN tags as tags
  // CONTAINS. Parentheses survive where grouping needs them, such as an OR inside an AND.
  const Case cases[] = {
      {"(account == %@) AND (date < %@)",
       {QStringLiteral("a"), day},
       R"(account == "a" AND date < CAST(1772323200.000, "NSDate"))"},
      {"name CONTAINS[cd] %@", {QStringLiteral("é")}, R"(name CONTAINS[cd] "é")"},
      {"name contains [cd] %@ OR key_words contains [cd] %@",
       {QStringLiteral("x"), QStringLiteral("y")},
       R"(name CONTAINS[cd] "x" OR key_words CONTAINS[cd] "y")"},
      {"name LIKE[c] %@ && super_category == nil",
       {QStringLiteral("F*")},
       R"(name LIKE[c] "F*" AND super_category == nil)"},
      {"sync_unique_id BEGINSWITH %@", {QStringLiteral("ab")}, R"(sync_unique_id BEGINSWITH "ab")"},
      {"(online_relation != nil)", {}, "online_relation != nil"},
      {"account == %@ AND prefs_data != NULL",
       {QStringLiteral("a")},
       R"(account == "a" AND prefs_data != nil)"},
      {"flag >= 10 AND (day_balance.account IN %@)",
       {QVariant(QVariantList{qint64(1), qint64(2)})},
       "flag >= 10 AND day_balance.account IN {1, 2}"},
      {"time_period_modus == %i", {2}, "time_period_modus == 2"},
      {"old_account == NO AND (title contains [cd] %@ OR iban contains [cd] %@)",
       {QStringLiteral("t"), QStringLiteral("i")},
       R"(old_account == NO AND (title CONTAINS[cd] "t" OR iban CONTAINS[cd] "i"))"},
      {"(last_auto_update_date == nil OR last_auto_update_date < %@) AND (finished == nil OR "
       "finished == NO)",
       {day},
       R"((last_auto_update_date == nil OR last_auto_update_date < CAST(1772323200.000, "NSDate")) AND (finished == nil OR finished == NO))"},
      {"auto_load_time_interval == -1 || auto_load_time_interval == -2.5",
       {},
       "auto_load_time_interval == -1 OR auto_load_time_interval == -2.5"},
      {"NOT (color_marked == YES)", {}, "NOT color_marked == YES"},
      {"!(a = 1) && b <> 'x y'", {}, R"(NOT a == 1 AND b != "x y")"},
      {"%K LIKE '*'", {QStringLiteral("image_name")}, R"(image_name LIKE "*")"},
      {"SELF.first_name contains[cd] %@", {QStringLiteral("x")}, R"(first_name CONTAINS[cd] "x")"},
      {"SELF != %@", {QStringLiteral("x")}, R"(SELF != "x")"},
      {"5 < amount", {}, "amount > 5"},
      {"%@ IN tags", {QStringLiteral("t")}, R"(tags CONTAINS "t")"},
      {"amount BETWEEN {1, 5}", {}, "amount BETWEEN {1, 5}"},
      {"entries.@count > 0", {}, "entries.@count > 0"},
      {"name ENDSWITH[c] \"a\\\"b\"", {}, R"(name ENDSWITH[c] "a\"b")"},
      {"TRUEPREDICATE", {}, "TRUEPREDICATE"},
      {"a == 1 AND b == 2 AND c == 3", {}, "a == 1 AND b == 2 AND c == 3"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parsed(c.format, c.args), c.expected) << c.format.toStdString();
}

TEST(PredicateParseTest, TreeShapeForStores) {
  PredicatePtr p =
      Predicate::format("(account == %@) AND (name CONTAINS[cd] %@)", QStringLiteral("a"), "b");
  ASSERT_EQ(p->type(), Predicate::Type::And);
  ASSERT_EQ(p->subpredicates().size(), 2);
  const Predicate& first = *p->subpredicates()[0];
  EXPECT_EQ(first.type(), Predicate::Type::Comparison);
  EXPECT_EQ(first.comparisonOperator(), ComparisonOperator::EqualTo);
  EXPECT_TRUE(first.leftExpression().isKeyPath());
  EXPECT_EQ(first.leftExpression().keyPathComponents(), QStringList({"account"}));
  EXPECT_TRUE(first.rightExpression().isConstant());
  const Predicate& second = *p->subpredicates()[1];
  EXPECT_EQ(second.comparisonOperator(), ComparisonOperator::Contains);
  EXPECT_EQ(second.options(), CaseInsensitive | DiacriticInsensitive);
  EXPECT_EQ(StringMatching::sqlFlagsForOptions(second.options()), 129);
  EXPECT_FALSE(p->containsOr());
  // The OR lies below the root AND, so the search has to descend. The evaluation cases further
  // down show why it matters: an OR changes how a missing related row counts.
  EXPECT_TRUE(Predicate::format("a == 1 AND (b == 2 OR c == 3)")->containsOr());
  // Key paths are listed in the order they appear. The date is compared with an integer and the
  // list is empty: binding arguments involves no model, so attribute types are not checked here.
  EXPECT_EQ(Predicate::format("day_balance.date >= %@ AND day_balance.account IN %@ AND flag > 1",
                              1, QVariantList())
                ->keyPaths(),
            QStringList({"day_balance.date", "day_balance.account", "flag"}));
  // Nil arguments are nil constants.
  PredicatePtr nilArg = Predicate::format("end_date == %@", nullptr);
  EXPECT_TRUE(nilArg->rightExpression().isNilConstant());
}

TEST(PredicateParseTest, RefusesBadFormats) {
  struct Case {
    QString format;
    QVariantList args;
  };
  // Besides plain syntax errors, the list holds a wrong number of arguments in both directions, an
  // unknown option letter in brackets, the unsupported ANY, a BETWEEN without a list and text left
  // over after a complete comparison.
  const Case cases[] = {
      {"name ==", {}},          {"name == %@", {}},  // missing argument
      {"name == %@", {1, 2}},                        // too many
      {"(name == 1", {}},       {"name ~ 1", {}},
      {"name == 'open", {}},    {"name CONTAINS[x] 'a'", {}},
      {"name == 1 AND", {}},    {"ANY tags == 1", {}},
      {"amount BETWEEN 5", {}}, {"name == 1 extra", {}},
  };
  for (const Case& c : cases) {
    StoreError error;
    EXPECT_FALSE(Predicate::withFormat(c.format, c.args, &error)) << c.format.toStdString();
    EXPECT_FALSE(error.isNull()) << c.format.toStdString();
  }
  // The convenience form logs and matches nothing.
  EXPECT_EQ(Predicate::format("broken ==")->type(), Predicate::Type::False);
}

// Nesting by parentheses, NOT and list braces counts against one bound: a format at the bound
// parses, one level deeper (or a damaged format with thousands of openings) is refused with an
// error instead of running the stack out.
TEST(PredicateParseTest, NestingIsBounded) {
  // Taken from the parser, so the cases move with the limit when it is changed.
  const int bound = PredicateParser::kMaxDepth;
  // parens(2) gives ((name == 1)). The three builders nest n levels around a valid core, so depth
  // alone decides whether their formats are refused.
  auto parens = [](int n) {
    return QString(n, u'(') + QStringLiteral("name == 1") + QString(n, u')');
  };
  auto negations = [](int n) {
    return QStringLiteral("NOT ").repeated(n) + QStringLiteral("name == 1");
  };
  auto lists = [](int n) {
    return QStringLiteral("name IN ") + QString(n, u'{') + QStringLiteral("1") + QString(n, u'}');
  };
  struct Case {
    QString name;
    QString format;
    bool parses;
  };
  // The mixed case needs the three kinds to share a counter: one NOT, one parenthesis and bound -
  // 1 braces make bound + 1 levels, although no kind exceeds the bound alone. The long runs go far
  // past the bound to show that depth ends in an ordinary error.
  const Case cases[] = {
      {"parentheses at the bound", parens(bound), true},
      {"parentheses beyond", parens(bound + 1), false},
      {"NOT at the bound", negations(bound), true},
      {"NOT beyond", negations(bound + 1), false},
      {"braces at the bound", lists(bound), true},
      {"braces beyond", lists(bound + 1), false},
      {"mixed beyond", QStringLiteral("NOT (") + lists(bound - 1) + QStringLiteral(")"), false},
      {"1,495 open braces", QStringLiteral("name IN ") + QString(1495, u'{'), false},
      {"100,000 parentheses", QString(100000, u'('), false},
      {"100,000 NOT", QStringLiteral("! ").repeated(100000) + QStringLiteral("name == 1"), false},
  };
  for (const Case& c : cases) {
    StoreError error;
    const PredicatePtr predicate = Predicate::withFormat(c.format, {}, &error);
    EXPECT_EQ(predicate != nullptr, c.parses) << c.name.toStdString();
    EXPECT_EQ(error.isNull(), c.parses) << c.name.toStdString();
  }
}

TEST(StringMatchingTest, SearchAndLike) {
  using Mode = StringMatching::SearchMode;
  const int cd = CaseInsensitive | DiacriticInsensitive;
  struct SearchCase {
    QString value;
    QString pattern;
    int options;
    Mode mode;
    bool expected;
  };
  // Folding comes before the search: with both options "é" becomes "e", which is found in "CAFE"
  // but, in "Resume", first at index 1, so BeginsWith fails. A lone U+0301 folds to nothing and
  // counts as an empty pattern. Without the diacritic option a composed é and an e followed by
  // U+0301 stay different.
  const SearchCase searches[] = {
      {"Café au lait", "cafe", cd, Mode::BeginsWith, true},
      {"Café au lait", "cafe", cd, Mode::EndsWith, false},
      {"Café au lait", "cafe", 0, Mode::Contains, false},
      {"Café au lait", "LAIT", CaseInsensitive, Mode::EndsWith, true},
      {"abc", "abcd", CaseInsensitive, Mode::Contains, false},
      {"Café", "é", cd, Mode::Contains, true},
      {"CAFE", "é", cd, Mode::Contains, true},
      {"CAFE", "é", CaseInsensitive, Mode::Contains, false},
      {"Cafe\u0301", "Café", DiacriticInsensitive, Mode::Contains, true},  // decomposed input
      {"Straße", "STRASSE", CaseInsensitive, Mode::Contains,
       false},  // folding keeps length rules simple
      {"Ärger", "arg", cd, Mode::BeginsWith, true},
      {"x", "", 0, Mode::Contains, false},  // empty: found nowhere
      {"x", "", cd, Mode::EndsWith, false},
      {"x", "\u0301", DiacriticInsensitive, Mode::Contains, false},  // empty once folded
      {"Resume", "e\u0301", cd, Mode::BeginsWith, false},            // anchored at the start
      {"e\u0301clair", "\u00e9", CaseInsensitive, Mode::BeginsWith,
       false},  // é vs e + U+0301 without [d]
      {"\u00e9clair", "E\u0301", cd, Mode::BeginsWith, true},
      {QString(), "a", 0, Mode::Contains, false},
  };
  for (const SearchCase& c : searches)
    EXPECT_EQ(StringMatching::search(c.value, c.pattern, c.options, c.mode), c.expected)
        << c.value.toStdString() << " / " << c.pattern.toStdString();

  struct LikeCase {
    QString value;
    QString pattern;
    int options;
    bool expected;
  };
  // LIKE has to cover the whole value, with ? for exactly one character, * for any run including
  // none, and a backslash for a literal. A null value does not even match *, while an empty one
  // does. "abcabd" LIKE "*ab?" needs a second try: the first ab? leaves "abd" unread, so * grows
  // to "abc" and ab? takes the rest.
  const LikeCase likes[] = {
      {"Food", "food", CaseInsensitive, true},
      {"Foods", "food", CaseInsensitive, false},
      {"Fast food", "F*", CaseInsensitive, true},
      {"food", "F*", CaseInsensitive, true},
      {"good", "?ood", 0, true},
      {"ood", "?ood", 0, false},
      {"a*b", "a\\*b", 0, true},
      {"axb", "a\\*b", 0, false},
      {"a\\b", "a\\\\b", 0, true},
      {"", "*", 0, true},
      {"a", "a**", 0, true},
      {"abc", "", 0, false},
      {"abcabc", "*b?a*", 0, true},
      {"Crème brûlée", "creme*BRULEE", cd, true},
      {QString(), "*", 0, false},
      {"abcabd", "*ab?", 0, true},
      {"abcabd", "*ab?c", 0, false},
      {"aXbYc", "*b*", 0, true},
      {"mississippi", "m*iss*ppi", 0, true},
      {"mississippi", "m*iss*ppix", 0, false},
      {"ab", "a?*", 0, true},
      {"a", "a?*", 0, false},
      // Any number of "*": no recursion per "*".
      {"ab", QString(200000, u'*') + "b", 0, true},
      {"ab", QString(200000, u'*') + "c", 0, false},
  };
  for (const LikeCase& c : likes)
    EXPECT_EQ(StringMatching::like(c.value, c.pattern, c.options), c.expected)
        << c.value.toStdString() << " LIKE " << c.pattern.toStdString();
}

namespace {

// The empty subclass gives the evaluation tests a suite name of their own, while SetUp() and the
// helpers come from the fixture.
class PredicateEvaluationTest : public kvtest::ObjectGraphFixture {};

}  // namespace

TEST_F(PredicateEvaluationTest, ComparisonsAndNullRules) {
  // Two notes serve as opposites: note gets a name, amount, count, date, folder and tag, while
  // bare has none of them set and falls back on nil or the model's defaults.
  ManagedObject* folder = insert(QStringLiteral("Folder"), QStringLiteral("Bills"));
  ManagedObject* note = insert(QStringLiteral("Note"), QStringLiteral("Café"));
  note->setValueForKey(QVariant::fromValue(Decimal::fromString(u"12.50")),
                       QStringLiteral("amount"));
  note->setValueForKey(qint64(3), QStringLiteral("count"));
  note->setValueForKey(QDateTime(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC), QStringLiteral("date"));
  note->setRelatedObject(QStringLiteral("folder"), folder);
  ManagedObject* bare = insert(QStringLiteral("Note"), QString());  // name nil? set below
  // An invalid QVariant sets the name to nil, which the cases with name == nil depend on.
  bare->setValueForKey(QVariant(), QStringLiteral("name"));
  ManagedObject* tag = insert(QStringLiteral("Tag"), QStringLiteral("t"));
  note->addRelatedObject(QStringLiteral("tags"), tag);

  // note is dated noon on 1 May, so it lies in the half-open day from this midnight up to, but not
  // including, the next.
  const QDateTime may(QDate(2026, 5, 1), QTime(0, 0), Qt::UTC);
  struct Case {
    QString format;
    QVariantList args;
    bool onNote;
    bool onBare;
  };
  // Comparisons follow three-valued logic: for bare, name == 'x' is unknown, NOT leaves it
  // unknown, and an unknown result counts as false at the end. That is why a condition and its
  // negation can both be false on the same object. String operators such as CONTAINS give a plain
  // false on nil instead, which NOT turns into true. BETWEEN includes its lower end, so count 3
  // lies in {3, 4}.
  const Case cases[] = {
      {"name == %@", {QStringLiteral("Café")}, true, false},
      {"name ==[cd] 'CAFE'", {}, true, false},
      {"name != %@", {QStringLiteral("x")}, true, false},        // nil != "x" is unknown, not true
      {"NOT (name == %@)", {QStringLiteral("x")}, true, false},  // NOT unknown stays unknown
      {"name == nil", {}, false, true},
      {"name != nil", {}, true, false},
      {"name == %@", {QVariant()}, false, true},
      {"name CONTAINS[cd] %@", {QStringLiteral("é")}, true, false},
      {"NOT (name CONTAINS 'x')", {}, true, true},  // string operators give false on nil
      {"name BEGINSWITH 'Ca' OR name == nil", {}, true, true},
      {"amount > 12", {}, true, false},
      {"amount == 12.5", {}, true, false},
      {"amount >= %@", {QVariant::fromValue(Decimal::fromString(u"12.50"))}, true, false},
      {"amount < 0", {}, false, false},  // bare has the default 0
      {"amount <= 0", {}, false, true},
      {"count IN %@", {QVariant(QVariantList{qint64(1), qint64(3)})}, true, false},
      {"count IN %@", {QVariant(QVariantList{})}, false, false},
      {"NOT (count IN {1, 2})", {}, true, false},  // nil IN ... is unknown
      {"count BETWEEN {3, 4}", {}, true, false},
      {"date >= %@ AND date < %@", {may, may.addDays(1)}, true, false},
      {"folder == %@", {QVariant::fromValue(folder)}, true, false},
      {"folder == nil", {}, false, true},
      {"folder.name == 'Bills'", {}, true, false},
      {"NOT (folder.name == 'x')", {}, true, false},           // inner join: bare has no folder row
      {"folder.name == 'x' OR name == nil", {}, false, true},  // with OR the join is outer
      {"folder IN %@", {Predicate::argument(QList<ManagedObject*>{folder})}, true, false},
      {"tags CONTAINS %@", {QVariant::fromValue(tag)}, true, false},
      {"tags.@count == 1", {}, true, false},
      {"tags.name == 't'", {}, true, false},                 // any one tag
      {"NOT (tags.name == 'x')", {}, true, false},           // bare has no tag row
      {"tags.name == 'x' OR name == nil", {}, false, true},  // outer join: nil tag name
      {"tags.name ==[c] 'T' AND tags.name BEGINSWITH 't'", {}, true, false},
      {"done == NO", {}, true, true},
      {"SELF == %@", {QVariant::fromValue(note)}, true, false},
      {"name LIKE[cd] 'cafe'", {}, true, false},
      {"name MATCHES 'C.f.'", {}, true, false},
      {"TRUEPREDICATE", {}, true, true},
      {"FALSEPREDICATE", {}, false, false},
  };
  for (const Case& c : cases) {
    StoreError error;
    PredicatePtr p = Predicate::withFormat(c.format, c.args, &error);
    // Fatal, since p is dereferenced next and a refused format leaves it null.
    ASSERT_TRUE(p) << c.format.toStdString() << ": " << error.localizedDescription().toStdString();
    EXPECT_EQ(p->evaluateWithObject(note), c.onNote) << c.format.toStdString();
    EXPECT_EQ(p->evaluateWithObject(bare), c.onBare) << c.format.toStdString();
  }
}

TEST_F(PredicateEvaluationTest, UnknownKeyPathsAreErrors) {
  ManagedObject* note = insert(QStringLiteral("Note"), QStringLiteral("n"));
  const EntityDescription* entity = model->entityNamed(QStringLiteral("Note"));
  struct Case {
    const char* format;
    bool valid;
  };
  // A path is resolved step by step against the entity reached so far, starting at Note: folder
  // and then owner lead on to other entities, but nothing can follow the attribute name, so
  // name.length fails. priority belongs to Task, which shares the parent Item with Note.
  const Case cases[] = {
      {"name == 'n'", true},
      {"folder.name == 'n'", true},
      {"folder.owner.name == 'n'", true},
      {"tags.@count > 0", true},
      {"nmae == 'n'", false},
      {"folder.nmae == 'n'", false},
      {"name.length == 1", false},
      {"tags.name == 'x'", true},  // through a to-many relationship:
                                   // one tag at a time
      {"tags.nmae == 'x'", false},
      {"priority == 1", false},  // attribute of a sibling entity
  };
  for (const Case& c : cases) {
    // The formats are well formed and parsing knows no entity, so a misspelt key is noticed only
    // by validation or evaluation.
    PredicatePtr p = Predicate::format(c.format);
    StoreError error;
    EXPECT_EQ(p->validateForEntity(entity, &error), c.valid) << c.format;
    EXPECT_EQ(error.isNull(), c.valid) << c.format;
    if (!c.valid) {
      StoreError evalError;
      EXPECT_FALSE(p->evaluateWithObject(note, &evalError)) << c.format;
    }
  }
  StoreError error;
  // False alone would look like an ordinary mismatch; the error tells the two apart and names the
  // misspelt key.
  EXPECT_FALSE(Predicate::format("nmae == 'n'")->evaluateWithObject(note, &error));
  EXPECT_TRUE(error.localizedDescription().contains(QLatin1String("nmae")));
}
