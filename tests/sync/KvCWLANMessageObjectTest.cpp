/*
 * Builds LAN sync messages, archives them and checks what a reader gets back. One path goes
 * through the message class itself, archivedData() and then messageFromArchivedData() under a size
 * limit; the other writes the archive to a file and lets a Python reader list the raw keys and
 * class names. A stand-alone archivable class writes the same class name and keys as a real
 * message, which lets the tests produce archives that the setters would not.
 */
#include "KvCWLANMessageObject.h"

#include "KeyedArchiver.h"
#include "KvCMergeConflictQuest.h"
#include "SyncTestSupport.h"

#include <QtCore/QJsonArray>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Message = KvCWLANMessageObject;
// The size limit handed to the reader: 4 * 1024 * 1024 = 4194304 bytes. The messages here are far
// smaller, so a refusal under this limit comes from the content and not from the size.
constexpr qint64 kBound = 4 * 1024 * 1024;

// The result is null when the reader refuses the archive, so check it before dereferencing. The
// size check is an EXPECT because ASSERT macros only compile in functions that return void.
std::shared_ptr<Message> roundTrip(const Message& message) {
  const QByteArray data = message.archivedData();
  EXPECT_FALSE(data.isEmpty());
  return Message::messageFromArchivedData(data, kBound);
}

TEST(WLANMessageObjectTest, AnEmptySendingResourcesNoticeIsReadByAnIndependentReader) {
  const Message message(Message::kTypeNotify, Message::kSendingResources);
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("message.plist"));
  ASSERT_TRUE(synctest::writeFile(path, message.archivedData()));
  QString failure;
  const QJsonObject read = synctest::readArchiveWithPython(path, 0, &failure);
  ASSERT_FALSE(read.isEmpty()) << failure.toStdString();
  const QJsonObject root = read.value("root").toObject();
  EXPECT_EQ(root.value("$classname").toString(), "KvCWLANMessageObject");
  // A missing field reads as -1. The default of 0 would not do, since 0 is itself a valid code
  // (Request).
  EXPECT_EQ(root.value("messageType").toInt(-1), 10);
  EXPECT_EQ(root.value("messageSubtype").toInt(-1), 80);
  // Calling toObject() on a missing value also yields an empty object, so the emptiness check
  // alone would pass without the key. This line proves that an empty dictionary was really
  // written.
  ASSERT_TRUE(root.value("_messageDictionary").isObject());
  EXPECT_TRUE(root.value("_messageDictionary").toObject().isEmpty());
}

TEST(WLANMessageObjectTest, FieldsOfEveryKindCrossTheWireAndTheIndependentReaderSeesThem) {
  Message message(Message::kTypeRequest, Message::kCheckForSyncedIdentifier);
  message.setDatabaseID(QStringLiteral("ABC123"));
  message.setDatabaseFileName(QStringLiteral("ABC123 - Household"));
  message.setLANSyncIdentifier(QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"));
  message.setResult(true);
  message.setSyncFinishType(Message::kSyncFinishFailed);
  message.setResourceNames(QStringList{QStringLiteral("a.png"), QStringLiteral("b.png")});
  message.setResourcesContents(
      QVariantMap{{QStringLiteral("enc_media"), QVariantList{QStringLiteral("x.crypt")}}});
  message.setProgress(0.25);
  auto quest = std::make_shared<KvCMergeConflictQuest>(QStringLiteral("Which name?"),
                                                       QStringLiteral("A"), QStringLiteral("B"));
  message.setQuestion(quest);
  message.setError(KvError::errorWithTitleDescription(QStringLiteral("Failed"),
                                                      QStringLiteral("The merge failed.")));

  const auto back = roundTrip(message);
  // Must stop the test here, because the checks below dereference the message.
  ASSERT_TRUE(back);
  EXPECT_EQ(back->messageType(), Message::kTypeRequest);
  EXPECT_EQ(back->messageSubtype(), quint64(Message::kCheckForSyncedIdentifier));
  EXPECT_EQ(back->databaseID(), "ABC123");
  EXPECT_EQ(back->LANSyncIdentifier(), "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
  // Comparing with a filled optional tells a stored value from an unset one; an empty optional
  // would fail here.
  EXPECT_EQ(back->result(), std::optional<bool>(true));
  EXPECT_EQ(back->syncFinishType(), std::optional<quint64>(2));
  EXPECT_EQ(back->resourceNames(), std::optional<QStringList>({"a.png", "b.png"}));
  EXPECT_EQ(back->resourcesContents()->value("enc_media").toList().value(0).toString(), "x.crypt");
  // An unset progress becomes -1 and fails the comparison instead of being read from an empty
  // optional.
  EXPECT_DOUBLE_EQ(back->progress().value_or(-1), 0.25);
  ASSERT_TRUE(back->question());
  EXPECT_EQ(back->question()->question(), "Which name?");
  ASSERT_TRUE(back->error());
  EXPECT_EQ(back->error()->title(), "Failed");
  // These two fields were never set and must come back unset, not as a zero or an empty but
  // non-null string.
  EXPECT_FALSE(back->resourceFileType().has_value());
  EXPECT_TRUE(back->resourceName().isNull());

  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("message.plist"));
  ASSERT_TRUE(synctest::writeFile(path, message.archivedData()));
  QString failure;
  // A missing step anywhere in this chain gives an empty object, so the single ASSERT below
  // catches a failed read, a missing root and a missing dictionary alike.
  const QJsonObject fields = synctest::readArchiveWithPython(path, 0, &failure)
                                 .value("root")
                                 .toObject()
                                 .value("_messageDictionary")
                                 .toObject();
  ASSERT_FALSE(fields.isEmpty()) << failure.toStdString();
  EXPECT_EQ(fields.value("databaseID").toString(), "ABC123");
  EXPECT_EQ(fields.value("result").toBool(), true);
  EXPECT_EQ(fields.value("syncFinishType").toInt(), 2);
  EXPECT_EQ(fields.value("resourceNames").toArray().size(), 2);
  // Nested objects keep their own class names in the archive, which is what the reader uses to
  // tell them from plain dictionaries.
  EXPECT_EQ(fields.value("question").toObject().value("$classname").toString(),
            "KvCMergeConflictQuest");
  EXPECT_EQ(fields.value("error").toObject().value("$classname").toString(), "KvError");
}

TEST(WLANMessageObjectTest, SettingNothingKeepsTheEarlierValue) {
  Message message(Message::kTypeResponse, Message::kDatabasePassword);
  message.setDatabaseQuestion(QStringLiteral("Password of Household?"));
  // A null string leaves the stored question alone, and nullopt does the same for the optional
  // fields. A setter therefore cannot be used to clear a field.
  message.setDatabaseQuestion(QString());
  message.setResult(false);
  message.setResult(std::nullopt);
  message.setResourceNames(std::nullopt);
  EXPECT_EQ(message.databaseQuestion(), "Password of Household?");
  EXPECT_EQ(message.result(), std::optional<bool>(false));
  // Passing nullopt to a field that was never set must not create an empty list either.
  EXPECT_FALSE(message.resourceNames().has_value());
  // A password response without a password stands for a cancelled question.
  EXPECT_TRUE(roundTrip(message)->databasePassword().isNull());
}

// Types and subtypes have separate tables that share numbers: 0 is Request as a type and
// PrepareForSync as a subtype. An empty expected name means that the table has no entry for the
// code, as with 85, the number right after PrepareForFinishingSync.
TEST(WLANMessageObjectTest, ReadableNamesFollowTheCodeTables) {
  struct Case {
    quint64 code;
    const char* type;
    const char* subtype;
  } const cases[] = {
      {0, "Request", "PrepareForSync"},
      {1, "Response", ""},
      {2, "", ""},
      {10, "Notify", "CreateBaseDirectory"},
      {12, "", "CheckForSyncedIdentifier"},
      {42, "", ""},
      {79, "", "DatabasePassword"},
      {80, "", "SendingResources"},
      {84, "", "PrepareForFinishingSync"},
      {85, "", ""},
  };
  for (const Case& c : cases) {
    // QString compares null and empty as equal, so this accepts either for a code without a name.
    EXPECT_EQ(Message::readableStringForMessageType(c.code), QString::fromLatin1(c.type)) << c.code;
    EXPECT_EQ(Message::readableStringForMessageSubType(c.code), QString::fromLatin1(c.subtype))
        << c.code;
  }
  // Subtype 42 has no name, yet its label is still printed with nothing behind it. The parts are
  // separated by a carriage return, not a newline.
  const Message message(Message::kTypeNotify, 42);
  EXPECT_TRUE(message.description().startsWith("MessageType: Notify\rMessageSubType: \r"));
}

TEST(WLANMessageObjectTest, APasswordNeverShowsInTheDescriptionAndIsWipedAfterUse) {
  Message message(Message::kTypeResponse, Message::kDatabasePassword);
  message.setDatabasePassword(QStringLiteral("s3cret-Pass"));
  const QString description = message.description();
  // Looks for the first part of the password only, so a shortened password in the text would fail
  // too.
  EXPECT_FALSE(description.contains("s3cret")) << description.toStdString();
  EXPECT_TRUE(description.contains("<hidden>")) << description.toStdString();

  const auto back = roundTrip(message);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->databasePassword(), "s3cret-Pass");
  back->wipeDatabasePassword();
  EXPECT_TRUE(back->databasePassword().isNull());
  // Wiping has to remove the key itself; a getter returning null would not show whether an entry
  // was left in the dictionary.
  EXPECT_FALSE(back->messageDictionary().contains(Message::kDatabasePasswordKey));
}

// A class the receiver does not expect, here inside the field dictionary.
class Foreign : public kvp::KeyedArchivable {
 public:
  QStringList archiveClassChain() const override { return {"NSURL", "NSObject"}; }
  void encodeWithCoder(kvp::KeyedArchiver& coder) const override {
    coder.encodeObject(QStringLiteral("file:///etc/passwd"), "NS.relative");
  }
};

// Takes the class name of a real message but lets the test choose the contents of the dictionary
// or leave its key out. Type 0 is Request and subtype 31 is kQuestion, which the last test relies
// on.
class Carrier : public kvp::KeyedArchivable {
 public:
  QVariant fields;
  bool withDictionary = true;
  QStringList archiveClassChain() const override { return {"KvCWLANMessageObject", "NSObject"}; }
  void encodeWithCoder(kvp::KeyedArchiver& coder) const override {
    coder.encodeInt(0, "messageType");
    coder.encodeInt(31, "messageSubtype");
    if (withDictionary) coder.encodeObject(fields, "_messageDictionary");
  }
};

QByteArray archiveOf(const std::shared_ptr<kvp::KeyedArchivable>& root) {
  return kvp::KeyedArchiver::archivedDataWithRootObject(root);
}

TEST(WLANMessageObjectTest, HostileArchivesAreRefused) {
  // The root class and its keys are right here, so the refusal has to come from the object nested
  // under "question".
  auto foreign = std::make_shared<Carrier>();
  foreign->fields = QVariantMap{
      {"question", QVariant::fromValue(kvp::ArchivableObject(std::make_shared<Foreign>()))}};
  EXPECT_FALSE(Message::messageFromArchivedData(archiveOf(foreign), kBound));

  // A root of another class.
  EXPECT_FALSE(Message::messageFromArchivedData(archiveOf(std::make_shared<Foreign>()), kBound));
  // A plain dictionary as root.
  EXPECT_FALSE(Message::messageFromArchivedData(
      kvp::KeyedArchiver::archivedDataWithRootObject(QVariantMap{{"a", 1}}), kBound));
  // Beyond the size bound, cut off, or no archive at all.
  Message big(Message::kTypeNotify, Message::kSendingResources);
  // 4096 characters put the archive well beyond the limit of 1024 used below.
  big.setProgressInfo(QString(4096, QLatin1Char('x')));
  const QByteArray data = big.archivedData();
  EXPECT_FALSE(Message::messageFromArchivedData(data, 1024));
  EXPECT_FALSE(Message::messageFromArchivedData(data.left(data.size() / 2), kBound));
  // Has the opening bytes of a binary property list but no valid trailer, so looking at the header
  // alone would not be enough.
  EXPECT_FALSE(Message::messageFromArchivedData(QByteArray("bplist00garbage"), kBound));
  EXPECT_FALSE(Message::messageFromArchivedData(QByteArray(), kBound));
}

TEST(WLANMessageObjectTest, AMessageArchivedWithoutDictionaryHasNoFieldsAndIgnoresSetters) {
  auto bare = std::make_shared<Carrier>();
  bare->withDictionary = false;
  const auto message = Message::messageFromArchivedData(archiveOf(bare), kBound);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->messageSubtype(), quint64(Message::kQuestion));
  // Without a dictionary the setter has nowhere to store the value and does not create one, unlike
  // in a message whose dictionary is merely empty.
  message->setDatabaseID(QStringLiteral("X"));
  EXPECT_TRUE(message->databaseID().isNull());
  EXPECT_TRUE(message->messageDictionary().isEmpty());
}

}  // namespace
