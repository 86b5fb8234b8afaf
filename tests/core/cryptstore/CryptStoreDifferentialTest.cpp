/*
 * Inserts one small set of folders, tags and items into a writer context and asks each predicate
 * of the case table of the pending objects. It then saves them, opens a second store and puts the
 * same predicates to it as fetches and as counts. The answers of the first pass are kept by case
 * index and are the only reference for the second, so both passes must walk the table in the same
 * order. Objects of two contexts are compared by labels taken from their values. A second test
 * feeds a broken regular expression to a fetch and to a direct evaluation and expects an error
 * from both.
 */
#include "StoreFixture.h"

#include "Decimal.h"
#include "DecimalSupport.h"
#include "Predicate.h"

#include <algorithm>

using kvp::ManagedObject;
using kvp::Predicate;
using kvp::PredicatePtr;
using kvp::StoreError;

// One predicate table run twice over the same objects: once by the object graph in memory (as
// for objects not saved yet) and once as a fetch of a fresh context from the store file. Both
// answers must be the same: a search must not find a record before it is saved and lose it after.
namespace {

QString utf16(const char16_t* utf16) { return QString::fromUtf16(utf16); }

// One item to insert. Folder and tags are given by name, and rows that use the same name share one
// object: the tag "red" hangs on items 1, 4 and 9.
struct ItemRow {
  const char16_t* title;  // nullptr: nil
  const char* entity;
  const char16_t* folder;  // nullptr: none
  // Names are told apart exactly, so "red", "Rot" and "rôt" are three tags.
  QList<const char16_t*> tags;
  // Must differ in every row, because label() identifies an item by this number alone.
  qint64 count;
  // Kept as text so that a value such as 12.34 reaches the decimal parser without passing through
  // a binary double.
  const char* amount;
};

// Texts in several scripts, umlauts precomposed and decomposed, a leading U+FEFF, empty and nil.
const ItemRow itemRows[] = {
    {u"Müller", "Note", u"Inbox", {u"red"}, 1, "12.34"},
    {u"Mu\u0308ller", "Note", u"Inbox", {u"Rot"}, 2, "0"},
    {u"MULLER", "Task", nullptr, {}, 3, "-5"},
    {u"café", "Note", u"Ärger", {u"rôt", u"red"}, 4, "100"},
    {u"Cafe\u0301 au lait", "UrgentTask", u"Ärger", {}, 5, "7.5"},
    {u"ωmega", "Note", nullptr, {u"blue"}, 6, "2"},
    {u"ΩMEGA", "Task", u"Inbox", {u"blue", u"Rot"}, 7, "3"},
    {u"Straße", "Note", u"archiv", {}, 8, "4"},
    {u"Résumé", "Note", u"Inbox", {u"red"}, 9, "5"},
    {u"Resume", "Note", nullptr, {}, 10, "6"},
    {u"Éclair", "Task", u"archiv", {u"rôt"}, 11, "7"},
    {u"東京", "Note", nullptr, {}, 12, "8"},
    {u"\uFEFFzero", "Note", u"Inbox", {}, 13, "9"},
    {u"", "Note", nullptr, {u"blue"}, 14, "10"},
    {nullptr, "Task", u"Inbox", {}, 15, "11"},
    {u"a*b", "Note", nullptr, {}, 16, "-1"},
};

// One question: the entity to search, sub-entities included, the predicate format and the values
// for its %@ in order. A list for IN or BETWEEN is wrapped in one QVariant so that it stays a
// single argument.
struct Case {
  const char* entity;
  const char16_t* format;
  QVariantList arguments;
};

// Holds no expected answers, only questions, so a new case needs just one entry. An answer can
// still be traced by hand: "amount > 5 AND count IN {1, 4, 9, 15}" keeps items 1, 4 and 15, with
// amounts 12.34, 100 and 11, and drops item 9, whose amount is exactly 5.
QList<Case> cases() {
  const QString bom = utf16(u"\uFEFF");
  return {
      // Comparisons with and without [c] [d], also in several scripts.
      {"Item", u"title == %@", {utf16(u"Müller")}},
      {"Item", u"title ==[c] %@", {utf16(u"MÜLLER")}},
      {"Item", u"title ==[d] %@", {utf16(u"Muller")}},
      {"Item", u"title ==[cd] %@", {utf16(u"muller")}},
      {"Item", u"title ==[cd] %@", {utf16(u"cafe")}},
      {"Item", u"title ==[c] %@", {utf16(u"ΩMEGA")}},
      {"Item", u"title !=[c] %@", {utf16(u"müller")}},
      {"Item", u"NOT (title ==[cd] %@)", {utf16(u"MULLER")}},
      {"Item", u"title <[c] %@", {utf16(u"n")}},
      {"Item", u"title >=[cd] %@", {utf16(u"r")}},
      {"Item", u"title > %@", {utf16(u"Z")}},
      {"Item",
       u"title IN[c] %@",
       {QVariant(QVariantList{utf16(u"MÜLLER"), utf16(u"CAFÉ"), utf16(u"东京")})}},
      {"Item", u"title IN %@", {QVariant(QVariantList{utf16(u"Müller"), utf16(u"Straße")})}},
      {"Item", u"title BETWEEN[cd] %@", {QVariant(QVariantList{utf16(u"a"), utf16(u"d")})}},
      {"Item", u"title ==[c] %@", {bom + utf16(u"ZERO")}},
      {"Item", u"title == %@", {utf16(u"")}},
      {"Item", u"title == nil", {}},
      {"Item", u"title != nil", {}},
      // String operators, also at the edges.
      {"Item", u"title CONTAINS %@", {utf16(u"")}},
      {"Item", u"title CONTAINS[c] %@", {utf16(u"")}},
      {"Item", u"title ENDSWITH[d] %@", {utf16(u"")}},
      {"Item", u"title BEGINSWITH[cd] %@", {utf16(u"e\u0301")}},
      {"Item", u"title BEGINSWITH[cd] %@", {utf16(u"RE")}},
      {"Item", u"title BEGINSWITH %@", {bom}},
      {"Item", u"title CONTAINS[cd] %@", {utf16(u"LAIT")}},
      {"Item", u"title CONTAINS[d] %@", {utf16(u"u")}},
      {"Item", u"title ENDSWITH[c] %@", {utf16(u"LLER")}},
      {"Item", u"title CONTAINS[c] %@", {utf16(u"SS")}},
      {"Item", u"title LIKE[cd] %@", {utf16(u"cafe*")}},
      {"Item", u"title LIKE %@", {utf16(u"?üller")}},
      {"Item", u"title LIKE %@", {utf16(u"a\\*b")}},
      {"Item", u"title MATCHES %@", {utf16(u".*ll.*")}},
      {"Item", u"title MATCHES[c] %@", {utf16(u"m.*")}},
      {"Item", u"title MATCHES[cd] %@", {utf16(u"(cafe|resume).*")}},
      {"Item", u"NOT (title MATCHES %@)", {utf16(u"[a-z].*")}},
      // Numbers, sub-entities.
      {"Item", u"amount > 5 AND count IN {1, 4, 9, 15}", {}},
      {"Item", u"count BETWEEN {3, 6} OR title ==[c] %@", {utf16(u"müller")}},
      {"Task", u"amount >= 0", {}},
      // To-one and to-many key paths, NULLs and outer joins.
      {"Item", u"folder.name ==[cd] %@", {utf16(u"ARGER")}},
      {"Item", u"folder.name BEGINSWITH[c] %@", {utf16(u"IN")}},
      {"Item", u"NOT (folder.name == %@)", {utf16(u"Inbox")}},
      {"Item", u"folder.name == %@ OR title == nil", {utf16(u"archiv")}},
      {"Item", u"folder == nil", {}},
      {"Item", u"tags.name ==[cd] %@", {utf16(u"ROT")}},
      {"Item", u"tags.name BEGINSWITH %@", {utf16(u"r")}},
      {"Item", u"NOT (tags.name == %@)", {utf16(u"red")}},
      {"Item", u"tags.name == %@ OR title == nil", {utf16(u"blue")}},
      {"Item", u"tags.name == %@ AND tags.name == %@", {utf16(u"blue"), utf16(u"Rot")}},
      {"Item", u"tags.@count == 2", {}},
      {"Item", u"tags.@count == 0 AND folder != nil", {}},
      {"Folder", u"items.title ==[cd] %@", {utf16(u"muller")}},
      {"Folder", u"items.amount > 50", {}},
      {"Folder", u"NOT (items.title CONTAINS %@)", {utf16(u"ü")}},
      {"Tag", u"items.folder.name ==[c] %@", {utf16(u"INBOX")}},
      {"Tag", u"name IN[cd] %@", {QVariant(QVariantList{utf16(u"ROT"), utf16(u"BLUE")})}},
      // Searches of one text in several columns, joined into one call where text, flags and
      // mode agree (NULL folder names through the outer join); differing neighbours stay apart.
      {"Item",
       u"title CONTAINS[cd] %@ OR folder.name CONTAINS[cd] %@",
       {utf16(u"in"), utf16(u"in")}},
      {"Item",
       u"folder.name CONTAINS[cd] %@ OR title CONTAINS[cd] %@ OR count == 4",
       {utf16(u"ü"), utf16(u"ü")}},
      {"Item",
       u"title CONTAINS[c] %@ OR folder.name CONTAINS[cd] %@ OR title BEGINSWITH[cd] %@",
       {utf16(u"e"), utf16(u"e"), utf16(u"e")}},
      {"Item",
       u"NOT (title CONTAINS[cd] %@ OR folder.name CONTAINS[cd] %@)",
       {utf16(u"LL"), utf16(u"LL")}},
      {"Item", u"title CONTAINS[cd] %@ OR folder.name CONTAINS[cd] %@", {utf16(u"a"), utf16(u"x")}},
  };
}

// A name for an object that is the same in both contexts, where pointers differ. Items go by their
// count, since titles may be nil or empty; entities without that attribute go by name, which
// fill() keeps unique within folders and within tags.
QString label(const ManagedObject* object) {
  if (object->entity()->attributeNamed(QStringLiteral("count")))
    return QString::number(object->valueForKey(QStringLiteral("count")).toLongLong());
  return object->stringValue(QStringLiteral("name"));
}

// Sorted because the fetches ask for no order. The order is that of text, so 5, 7, 11 and 15
// become "11", "15", "5", "7", which is harmless as both sides are sorted alike. Duplicates stay
// in: an object answered twice must make the comparison fail.
QStringList sortedLabels(const QList<ManagedObject*>& objects) {
  QStringList labels;
  for (const ManagedObject* object : objects) labels.append(label(object));
  std::sort(labels.begin(), labels.end());
  return labels;
}

class CryptStoreDifferentialTest : public StoreFixture {
 protected:
  // Every object of the test data, inserted into `context`.
  static QList<ManagedObject*> fill(kvp::ManagedObjectContext& context) {
    // Ends up with 25 objects: 4 folders, 5 tags and 16 items. A folder or tag enters the list
    // once, when its name is first used.
    QList<ManagedObject*> objects;
    QHash<QString, ManagedObject*> folders;
    QHash<QString, ManagedObject*> tags;
    // Finds the folder or tag of that name or inserts it on first use.
    const auto named = [&](QHash<QString, ManagedObject*>& known, const char* entity,
                           const QString& name) {
      // A reference into the hash: an unknown name gets a null entry here, and the assignment
      // below fills that entry, so the next row with this name finds the object.
      ManagedObject*& object = known[name];
      if (!object) {
        object = context.insertNewObjectForEntityForName(QString::fromLatin1(entity));
        object->setValueForKey(name, QStringLiteral("name"));
        objects.append(object);
      }
      return object;
    };
    // No item points at this folder, so predicates over a folder's items also meet an owner
    // without any.
    named(folders, "Folder", utf16(u"empty"));
    for (const ItemRow& row : itemRows) {
      ManagedObject* item =
          context.insertNewObjectForEntityForName(QString::fromLatin1(row.entity));
      // An invalid variant stands for nil. Converting the null pointer to a string would give a
      // valid variant instead, and item 15 (nil) must stay distinct from item 14 (empty text).
      item->setValueForKey(row.title ? QVariant(utf16(row.title)) : QVariant(),
                           QStringLiteral("title"));
      item->setValueForKey(row.count, QStringLiteral("count"));
      item->setValueForKey(kvp::decimal::fromString(QString::fromLatin1(row.amount)),
                           QStringLiteral("amount"));
      // Left unset where the row names no folder; items 3, 6, 10, 12, 14 and 16 are the ones that
      // "folder == nil" should find.
      if (row.folder)
        item->setRelatedObject(QStringLiteral("folder"),
                               named(folders, "Folder", utf16(row.folder)));
      for (const char16_t* tag : row.tags)
        item->addRelatedObject(QStringLiteral("tags"), named(tags, "Tag", utf16(tag)));
      objects.append(item);
    }
    // The counterpart of the empty folder: a tag that no item carries.
    named(tags, "Tag", utf16(u"unused"));
    return objects;
  }
};

}  // namespace

TEST_F(CryptStoreDifferentialTest, MemoryAndStoreAnswerTheSame) {
  OpenedStore writer = openTest();
  ASSERT_TRUE(writer);
  // Nothing is saved yet, and the whole first pass has to run before save() for its answers to be
  // those of pending objects.
  const QList<ManagedObject*> objects = fill(*writer.context);

  // In memory, before the objects are saved.
  QList<QStringList> inMemory;
  for (const Case& c : cases()) {
    StoreError error;
    // A format that does not parse ends the test here, so inMemory never lacks an entry for a case
    // that the second pass reads.
    const PredicatePtr predicate =
        Predicate::withFormat(QString::fromUtf16(c.format), c.arguments, &error);
    ASSERT_TRUE(predicate) << QString::fromUtf16(c.format).toStdString()
                           << error.localizedDescription().toStdString();
    const kvp::EntityDescription* entity =
        writer.context->entityForName(QString::fromLatin1(c.entity));
    QList<ManagedObject*> matched;
    for (ManagedObject* object : objects) {
      // The list mixes folders, tags and items, while a predicate's key paths belong to one
      // entity. Sub-entities pass too: the Task case also looks at item 5, an UrgentTask.
      if (!object->entity()->isKindOfEntity(entity)) continue;
      StoreError evaluationError;
      // A failed evaluation also returns false, so the error is checked for each object; otherwise
      // a failure would look like a plain mismatch.
      if (predicate->evaluateWithObject(object, &evaluationError)) matched.append(object);
      EXPECT_TRUE(evaluationError.isNull()) << predicate->predicateFormat().toStdString()
                                            << evaluationError.localizedDescription().toStdString();
    }
    // Appended for every case, even when nothing matched, so that entry i belongs to case i.
    inMemory.append(sortedLabels(matched));
  }
  StoreError saveError;
  ASSERT_TRUE(writer.context->save(&saveError)) << saveError.localizedDescription().toStdString();

  // From the file, through a store and context that never saw the objects.
  OpenedStore reader = openTest();
  ASSERT_TRUE(reader);
  const QList<Case> all = cases();
  for (qsizetype i = 0; i < all.size(); ++i) {
    const Case& c = all[i];
    const PredicatePtr predicate = Predicate::withFormat(QString::fromUtf16(c.format), c.arguments);
    SCOPED_TRACE(predicate->predicateFormat().toStdString());
    // Shared by the fetch and the count below; the assertion between them makes sure it is still
    // null when the count starts.
    StoreError error;
    const QList<ManagedObject*> fetched =
        fetch(*reader.context, QString::fromLatin1(c.entity), predicate, {}, &error);
    ASSERT_TRUE(error.isNull()) << error.localizedDescription().toStdString();
    // Also catches repeated rows of a to-many join: item 4 has the tags "rôt" and "red", so
    // "tags.name BEGINSWITH 'r'" matches it through both, yet it must appear once.
    EXPECT_EQ(sortedLabels(fetched), inMemory[i]);
    // The count statement joins and filters the same way.
    kvp::FetchRequest countRequest(reader.context->entityForName(QString::fromLatin1(c.entity)));
    countRequest.setPredicate(predicate);
    // Has to count objects, not joined rows: item 4 adds one here as well, although two of its
    // tags match.
    EXPECT_EQ(reader.context->countForFetchRequest(countRequest, &error), inMemory[i].size());
    EXPECT_TRUE(error.isNull()) << error.localizedDescription().toStdString();
  }

  // Texts come back as they were stored, a leading U+FEFF included.
  const QList<ManagedObject*> items = fetch(*reader.context, QStringLiteral("Item"));
  QStringList titles;
  for (const ManagedObject* item : items) titles.append(item->stringValue(QStringLiteral("title")));
  EXPECT_TRUE(titles.contains(utf16(u"\uFEFFzero")));
  // Compared code unit by code unit, so a store that composed u and U+0308 into one character
  // would fail; the precomposed title of item 1 does not satisfy this check.
  EXPECT_TRUE(titles.contains(utf16(u"Mu\u0308ller")));
}

// A pattern that is no regular expression is an error of the fetch, in memory and in the store;
// it never reads as "nothing found".
TEST_F(CryptStoreDifferentialTest, BadRegularExpressionIsAnError) {
  OpenedStore opened = openTest();
  ASSERT_TRUE(opened);
  // Gives the pattern rows to run against and provides the object for the direct evaluation below.
  fill(*opened.context);
  ASSERT_TRUE(opened.context->save());
  OpenedStore reader = openTest();
  ASSERT_TRUE(reader);
  for (const char* format : {"title MATCHES %@", "title MATCHES[cd] %@"}) {
    // The group is never closed. The pattern comes in as an argument, and the failure is expected
    // when the predicate is run.
    const PredicatePtr predicate =
        Predicate::withFormat(QString::fromLatin1(format), {utf16(u"(unclosed")});
    StoreError error;
    // The returned list is ignored; only the error tells a refused pattern from an empty answer.
    fetch(*reader.context, QStringLiteral("Item"), predicate, {}, &error);
    EXPECT_FALSE(error.isNull()) << format;
    // A fetch without a predicate must still work in the same context after the failed one.
    const QList<ManagedObject*> items = fetch(*reader.context, QStringLiteral("Item"));
    // Taking the first element of an empty list is undefined, so the test stops here if there is
    // none.
    ASSERT_FALSE(items.isEmpty());
    // A separate error object, because the one above is already set by the fetch and would hide a
    // missing error.
    StoreError evaluationError;
    EXPECT_FALSE(predicate->evaluateWithObject(items.first(), &evaluationError));
    EXPECT_FALSE(evaluationError.isNull()) << format;
  }
}
