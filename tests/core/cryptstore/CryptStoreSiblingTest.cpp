// Sibling sub-entities that declare attributes and relationships of the same names share the
// columns of their root's table: each must read back its own values, whichever way it is read.

#include "StoreFixture.h"

#include "QtPrinting.h"
#include "SqlcipherCli.h"

#include "Decimal.h"
#include "DecimalSupport.h"
#include "Predicate.h"

using kvp::ManagedObject;
using kvp::Predicate;

namespace {

// Used both to open the store and to run the shell, which need the same key for the same file.
const QString password = QStringLiteral("secret");

// One attribute of every value type, with a value for a Box, another for a Crate, and how the
// command-line shell prints each stored value.
struct Column {
  // Attribute name in the model; the column in the file is Z plus the name in upper case, so i16
  // is stored in ZI16.
  const char* name;
  QVariant box;
  QVariant crate;
  // Expected text from the shell. For bin it is the output of hex(), so the five letters of
  // "crate" appear as 6372617465.
  const char* boxShell;
  const char* crateShell;
};

// One table drives the writing, the reading back and the shell query. The order of its rows is
// also the order of the selected columns, and each name must be an attribute of both Box and
// Crate.
const QList<Column>& columns() {
  // The two values of a row differ, so one taken from the wrong sibling shows up. Some also strain
  // a conversion: 9007199254740993 is 2^53 + 1, which a double cannot hold. Dates are stored in
  // seconds, so 1700000000500 ms becomes 1700000000.5, and a day before the start of 1970 becomes
  // -86400. The byte array is given its length because it starts with a zero byte.
  static const QList<Column> table{
      {"s", QStringLiteral("box text"), QStringLiteral("crate text"), "box text", "crate text"},
      {"d", kvp::decimal::fromString(QStringLiteral("12.34")),
       kvp::decimal::fromString(QStringLiteral("-0.5")), "12.34", "-0.5"},
      {"t", QDateTime::fromMSecsSinceEpoch(1700000000500, Qt::UTC),
       QDateTime::fromMSecsSinceEpoch(-86400000, Qt::UTC), "1700000000.5", "-86400"},
      {"b", true, false, "1", "0"},
      {"i16", qint64(-7), qint64(31000), "-7", "31000"},
      {"i32", qint64(2000000000), qint64(-5), "2000000000", "-5"},
      {"i64", qint64(9007199254740993LL), qint64(-1), "9007199254740993", "-1"},
      {"f", 0.1, 2.5, "0.1", "2.5"},
      {"fl", 0.25, -8.0, "0.25", "-8.0"},
      {"bin", QByteArray("\x00\xff", 2), QByteArray("crate"), "00FF", "6372617465"},
  };
  return table;
}

// A value as comparable text (decimals and dates have no equality of their own in QVariant).
QString text(const QVariant& value) {
  // Keeps a missing value apart from an empty string.
  if (!value.isValid()) return QStringLiteral("<nil>");
  if (value.metaType() == QMetaType::fromType<kvp::Decimal>())
    return value.value<kvp::Decimal>().toString();
  if (value.metaType().id() == QMetaType::QDateTime)
    return QString::number(value.toDateTime().toMSecsSinceEpoch());
  // Hex keeps zero bytes and bytes that are not text visible in a failure message.
  if (value.metaType().id() == QMetaType::QByteArray)
    return QString::fromLatin1(value.toByteArray().toHex());
  // Seventeen significant digits tell any two different doubles apart; 0.1 becomes
  // 0.10000000000000001.
  if (value.metaType().id() == QMetaType::Double) return QString::number(value.toDouble(), 'g', 17);
  return value.toString();
}

}  // namespace

class CryptStoreSiblingTest : public StoreFixture {
 protected:
  // Loaded once and shared by all the stores that the tests open.
  static std::shared_ptr<const kvp::ManagedObjectModel> siblingModel() {
    static const auto model =
        kvp::ManagedObjectModel::fromFile(kvtest::fixturePath(QStringLiteral("SiblingModel.json")));
    return model;
  }

  OpenedStore openSiblings() { return open(siblingModel(), path(), password); }

  // One owner with one box and two crates; the crates carry the crate values.
  void fill() {
    OpenedStore opened = openSiblings();
    ASSERT_TRUE(opened);
    ManagedObject* owner = opened.context->insertNewObjectForEntityForName(QStringLiteral("Owner"));
    owner->setValueForKey(QStringLiteral("owner"), QStringLiteral("name"));
    // Inserted before the crates; the shell test expects the box in the first row when it sorts by
    // Z_PK.
    ManagedObject* box = opened.context->insertNewObjectForEntityForName(QStringLiteral("Box"));
    box->setValueForKey(QStringLiteral("box"), QStringLiteral("label"));
    box->setRelatedObject(QStringLiteral("owner"), owner);
    for (int i = 0; i < 2; ++i) {
      ManagedObject* crate =
          opened.context->insertNewObjectForEntityForName(QStringLiteral("Crate"));
      crate->setValueForKey(QStringLiteral("crate"), QStringLiteral("label"));
      crate->setRelatedObject(QStringLiteral("owner"), owner);
      // Both crates get the same values, so the order in which they are read back does not matter.
      for (const Column& column : columns())
        crate->setValueForKey(column.crate, QString::fromLatin1(column.name));
    }
    for (const Column& column : columns())
      box->setValueForKey(column.box, QString::fromLatin1(column.name));
    kvp::StoreError error;
    ASSERT_TRUE(opened.context->save(&error)) << error.localizedDescription().toStdString();
  }

  // Picks the expected values by the object's own entity, not by the entity that was fetched, so
  // it also works for a mixed list. The text in how names the way of reading in a failure message.
  static void expectOwnValues(const ManagedObject* object, const char* how) {
    ASSERT_NE(object, nullptr) << how;
    const bool isBox = object->entity()->name() == QStringLiteral("Box");
    EXPECT_EQ(object->stringValue(QStringLiteral("label")),
              isBox ? QStringLiteral("box") : QStringLiteral("crate"))
        << how;
    for (const Column& column : columns())
      EXPECT_EQ(text(object->valueForKey(QString::fromLatin1(column.name))),
                text(isBox ? column.box : column.crate))
          << how << ": " << object->entity()->name().toStdString() << "." << column.name;
  }
};

TEST_F(CryptStoreSiblingTest, EachSiblingReadsBackItsOwnValuesAfterReopening) {
  fill();
  // Every way of reading, each in a fresh coordinator so that nothing comes from memory.
  {
    OpenedStore opened = openSiblings();
    const QList<ManagedObject*> boxes = fetch(*opened.context, QStringLiteral("Box"));
    ASSERT_EQ(boxes.size(), 1);
    expectOwnValues(boxes.first(), "fetch of Box");
  }
  {
    OpenedStore opened = openSiblings();
    const QList<ManagedObject*> crates = fetch(*opened.context, QStringLiteral("Crate"));
    ASSERT_EQ(crates.size(), 2);
    for (const ManagedObject* crate : crates) expectOwnValues(crate, "fetch of Crate");
  }
  {
    OpenedStore opened = openSiblings();
    const QList<ManagedObject*> all = fetch(*opened.context, QStringLiteral("Container"));
    // A fetch of the parent returns the box and both crates, each still with its own entity, by
    // which the expected values are chosen.
    ASSERT_EQ(all.size(), 3);
    for (const ManagedObject* object : all) expectOwnValues(object, "fetch of the parent entity");
  }
  {
    // One-to-many reads fill the properties cache with the related rows.
    OpenedStore opened = openSiblings();
    const QList<ManagedObject*> owners = fetch(*opened.context, QStringLiteral("Owner"));
    ASSERT_EQ(owners.size(), 1);
    const QList<ManagedObject*> boxes = owners.first()->relatedObjects(QStringLiteral("boxes"));
    const QList<ManagedObject*> crates = owners.first()->relatedObjects(QStringLiteral("crates"));
    ASSERT_EQ(boxes.size(), 1);
    ASSERT_EQ(crates.size(), 2);
    expectOwnValues(boxes.first(), "relationship boxes");
    for (const ManagedObject* crate : crates) expectOwnValues(crate, "relationship crates");
  }
  {
    // Reads of single rows, without any cache.
    OpenedStore opened = openSiblings();
    const QList<ManagedObject*> all = fetch(*opened.context, QStringLiteral("Container"));
    for (const ManagedObject* object : all) {
      // Asks the store directly and compares the returned node, so the values held by the managed
      // object play no part.
      const auto node =
          opened.store->newValuesForObjectWithID(object->objectID(), opened.context.get(), nullptr);
      ASSERT_TRUE(node.has_value());
      const bool isBox = object->entity()->name() == QStringLiteral("Box");
      for (const Column& column : columns())
        EXPECT_EQ(text(node->valueNamed(QString::fromLatin1(column.name))),
                  text(isBox ? column.box : column.crate))
            << "row read of " << column.name;
    }
  }
}

TEST_F(CryptStoreSiblingTest, ShellFindsEachSiblingsValuesInTheFile) {
  fill();
  QStringList selected;
  for (const Column& column : columns()) {
    const QString name = QStringLiteral("Z") + QString::fromLatin1(column.name).toUpper();
    // A blob with a zero byte would not print as plain text, so it is selected as hex.
    selected.append(QString::fromLatin1(column.name) == QStringLiteral("bin")
                        ? QStringLiteral("hex(%1)").arg(name)
                        : name);
  }
  // The join turns the entity ID of each row into its name, which becomes the first column and
  // shows which sibling the row belongs to.
  const auto cli =
      SqlcipherCli::run(path(),
                        QStringLiteral("SELECT p.Z_NAME, %1 FROM TE_CONTAINER c JOIN T_PRIMARYKEY "
                                       "p ON p.Z_ENT = c.Z_ENT ORDER BY c.Z_PK;")
                            .arg(selected.join(QStringLiteral(", "))),
                        password);
  ASSERT_TRUE(cli.started);
  QStringList boxRow{QStringLiteral("Box")};
  QStringList crateRow{QStringLiteral("Crate")};
  for (const Column& column : columns()) {
    boxRow.append(QString::fromLatin1(column.boxShell));
    crateRow.append(QString::fromLatin1(column.crateShell));
  }
  // The shell separates columns with a bar and rows with a newline; skipping empty parts drops the
  // one after the last row. The crate row is expected twice because fill() saves two equal crates.
  EXPECT_EQ(cli.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            (QStringList{boxRow.join(QLatin1Char('|')), crateRow.join(QLatin1Char('|')),
                         crateRow.join(QLatin1Char('|'))}))
      << cli.errors.toStdString();
}

TEST_F(CryptStoreSiblingTest, KeyPathsThroughSiblingRelationshipsSeeOnlyTheirOwnRows) {
  fill();
  OpenedStore opened = openSiblings();
  // Box.owner and Crate.owner share the column ROWNER: the crates must not count as boxes.
  const struct {
    // If the entity were ignored, the one owner would have three boxes and three crates, so both
    // counts would fail, and the cases that expect 0 would find the owner through a row of the
    // other sibling.
    const char* format;
    int owners;
  } cases[] = {
      {"boxes.@count == 1", 1},     {"crates.@count == 2", 1},    {"boxes.s == 'crate text'", 0},
      {"boxes.s == 'box text'", 1}, {"crates.label == 'box'", 0}, {"crates.i32 == -5", 1},
  };
  for (const auto& c : cases) {
    kvp::StoreError error;
    const QList<ManagedObject*> owners =
        fetch(*opened.context, QStringLiteral("Owner"),
              Predicate::format(QString::fromLatin1(c.format)), {}, &error);
    // Two cases expect no owners, so an empty result alone would not tell a failed fetch from a
    // correct one.
    EXPECT_TRUE(error.isNull()) << c.format << ": " << error.localizedDescription().toStdString();
    EXPECT_EQ(owners.size(), c.owners) << c.format;
  }
}
