/*
 * Builds, reads, logs and archives the control messages that two devices exchange. The fields live
 * in one dictionary under their archive names: setters insert values there, and typed getters
 * check the stored type and give nothing when a value is missing or of another kind. Sending runs
 * from the setters through archivedData to encodeWithCoder; receiving runs from
 * messageFromArchivedData through the registered class to the lambda that rebuilds the codes and
 * the dictionary. Decoding does not match field names with value types, so that check falls to the
 * getters.
 */
#include "KvCWLANMessageObject.h"

#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"
#include "KvCMergeConflictQuest.h"
#include "PropertyListDescription.h"

#include <QtCore/QDebug>

#include <limits>

// These names serve both as map keys in memory and as keys in the archive. Renaming one makes the
// field look absent to a peer that still uses the old name, without a decoding error.
const QString KvCWLANMessageObject::kSyncFinishTypeKey = QStringLiteral("syncFinishType");
const QString KvCWLANMessageObject::kResultKey = QStringLiteral("result");
const QString KvCWLANMessageObject::kBaseDirectoryNameKey = QStringLiteral("baseDirectoryName");
const QString KvCWLANMessageObject::kSubDirectoriesKey = QStringLiteral("subDirectories");
const QString KvCWLANMessageObject::kDatabaseIDKey = QStringLiteral("databaseID");
const QString KvCWLANMessageObject::kDatabaseFileNameKey = QStringLiteral("databaseFileName");
const QString KvCWLANMessageObject::kResourcesContentsKey = QStringLiteral("resourcesContents");
const QString KvCWLANMessageObject::kSyncMetadataInfoKey = QStringLiteral("syncMetadataInfo");
const QString KvCWLANMessageObject::kLANSyncIdentifierKey = QStringLiteral("LANSyncIdentifier");
const QString KvCWLANMessageObject::kResourceFileTypeKey = QStringLiteral("resourceFileType");
const QString KvCWLANMessageObject::kResourceCryptTypeKey = QStringLiteral("resourceCryptType");
const QString KvCWLANMessageObject::kResourceNameKey = QStringLiteral("resourceName");
const QString KvCWLANMessageObject::kResourceNamesKey = QStringLiteral("resourceNames");
const QString KvCWLANMessageObject::kResourcesCountKey = QStringLiteral("resourcesCount");
const QString KvCWLANMessageObject::kQuestionKey = QStringLiteral("question");
const QString KvCWLANMessageObject::kQuestionAnswerKey = QStringLiteral("questionAnswer");
const QString KvCWLANMessageObject::kProgressKey = QStringLiteral("progress");
const QString KvCWLANMessageObject::kProgressInfoKey = QStringLiteral("progressInfo");
const QString KvCWLANMessageObject::kDatabasePasswordKey = QStringLiteral("databasePassword");
const QString KvCWLANMessageObject::kDatabaseQuestionKey = QStringLiteral("databaseQuestion");
const QString KvCWLANMessageObject::kDeviceModelStringKey = QStringLiteral("deviceModelString");
const QString KvCWLANMessageObject::kDeviceNameStringKey = QStringLiteral("deviceNameString");
const QString KvCWLANMessageObject::kErrorKey = QStringLiteral("error");

namespace {

// The message codes sit beside the dictionary in the archive, not inside it, so they can be read
// even when a message carries no fields.
const QString kMessageTypeKey = QStringLiteral("messageType");
const QString kMessageSubtypeKey = QStringLiteral("messageSubtype");
const QString kDictionaryKey = QStringLiteral("_messageDictionary");

// Value classes that may appear inside the dictionary of a received message. The list is built on
// first use and then shared.
const QStringList& plainClasses() {
  static const QStringList classes = {
      QStringLiteral("NSString"),       QStringLiteral("NSMutableString"),
      QStringLiteral("NSNumber"),       QStringLiteral("NSData"),
      QStringLiteral("NSMutableData"),  QStringLiteral("NSDate"),
      QStringLiteral("NSArray"),        QStringLiteral("NSMutableArray"),
      QStringLiteral("NSDictionary"),   QStringLiteral("NSMutableDictionary"),
      QStringLiteral("NSDecimalNumber")};
  return classes;
}

// Classes accepted while the dictionary is decoded; the root object is held to the message class
// alone. A new kind of field object has to be listed here and also registered in
// registerWithUnarchiver.
QStringList fieldClasses() {
  return plainClasses() +
         QStringList{QStringLiteral("KvCMergeConflictQuest"), QStringLiteral("KvError")};
}

struct NamedCode {
  quint64 code;
  const char* name;
};

// Names for logging only. The codes have gaps (12 is followed by 20), so the table is searched by
// code and not indexed. Keep it in step with the Subtype enum: a code without an entry still
// travels normally but has no name in the log.
constexpr NamedCode kSubtypeNames[] = {
    {0, "PrepareForSync"},
    {10, "CreateBaseDirectory"},
    {11, "CreateSubDirectories"},
    {12, "CheckForSyncedIdentifier"},
    {20, "StartSendingStoreFile"},
    {21, "FinishedSendingStoreFile"},
    {22, "ResourcesContent"},
    {25, "StartSendingResourceFiles"},
    {26, "FinishedSendingResourceFiles"},
    {27, "RequestStoreFile"},
    {30, "IsMergeServer"},
    {31, "Question"},
    {32, "Answer"},
    {33, "ShowMergeGUI"},
    {34, "CloseMergeGUIAndFinish"},
    {35, "CancelMerge"},
    {36, "UpdateProgress"},
    {37, "UpdateProgressInfo"},
    {40, "SystemInformation"},
    {41, "SyncIdentificationInformation"},
    {50, "GetResourceAtURL"},
    {60, "UpdateDatabaseAndFinishSync"},
    {70, "CancelWiFiSync"},
    {71, "FinishWiFiSyncWithError"},
    {75, "FinishWiFiSync"},
    {79, "DatabasePassword"},
    {80, "SendingResources"},
    {81, "GetResource"},
    {82, "FinishedPreparingForSync"},
    {83, "ReceivedResources"},
    {84, "PrepareForFinishingSync"},
};

// Guards the numeric getters, because QVariant would also convert text: the string "12" would pass
// as 12. Bool counts as a number, so a stored true reads as 1 through unsignedField and 1 reads as
// true through result.
bool isNumber(const QVariant& value) {
  switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
      return true;
    default:
      return false;
  }
}

}  // namespace

// A new message starts with an empty dictionary that accepts fields; only decoding can produce one
// without a dictionary. The codes are taken unchecked.
KvCWLANMessageObject::KvCWLANMessageObject(quint64 messageType, quint64 messageSubtype)
    : m_messageType(messageType), m_messageSubtype(messageSubtype) {}

std::shared_ptr<KvCWLANMessageObject> KvCWLANMessageObject::messageObjectWithTypeSubtype(
    quint64 messageType, quint64 messageSubtype) {
  return std::make_shared<KvCWLANMessageObject>(messageType, messageSubtype);
}

// ---- Field helpers.

std::optional<quint64> KvCWLANMessageObject::unsignedField(const QString& key) const {
  const QVariant value = m_messageDictionary.value(key);
  // A missing key yields an invalid QVariant, which fails this test too, so absent and mistyped
  // fields look the same to the caller.
  if (!isNumber(value)) return std::nullopt;
  return value.toULongLong();
}

// Passing nothing keeps the earlier value, so this cannot clear a field. The other setters follow
// the same rule.
void KvCWLANMessageObject::setUnsigned(const QString& key, std::optional<quint64> value) {
  if (!value || !m_hasDictionary) return;
  m_messageDictionary.insert(key, QVariant::fromValue<quint64>(*value));
}

QString KvCWLANMessageObject::textField(const QString& key) const {
  const QVariant value = m_messageDictionary.value(key);
  // Numbers are not turned into text here; they give a null string, just as a missing field does.
  return value.metaType().id() == QMetaType::QString ? value.toString() : QString();
}

void KvCWLANMessageObject::setText(const QString& key, const QString& value) {
  // Tests for null and not for empty: an empty but non-null string is stored and replaces the
  // earlier text.
  if (value.isNull() || !m_hasDictionary) return;
  m_messageDictionary.insert(key, value);
}

std::optional<QStringList> KvCWLANMessageObject::textListField(const QString& key) const {
  const QVariant value = m_messageDictionary.value(key);
  // Accepts both list types, since a list set locally or decoded may be held as QVariantList while
  // a QStringList is equally usable.
  if (value.metaType().id() != QMetaType::QVariantList &&
      value.metaType().id() != QMetaType::QStringList)
    return std::nullopt;
  QStringList texts;
  // Items that are not strings are skipped, so the result can be shorter than the stored list:
  // "a", 5, "b" gives "a", "b". A present but empty list gives an empty list, not nothing.
  for (const QVariant& item : value.toList())
    if (item.metaType().id() == QMetaType::QString) texts.append(item.toString());
  return texts;
}

std::optional<QVariantMap> KvCWLANMessageObject::mapField(const QString& key) const {
  const QVariant value = m_messageDictionary.value(key);
  if (value.metaType().id() != QMetaType::QVariantMap) return std::nullopt;
  return value.toMap();
}

void KvCWLANMessageObject::setMap(const QString& key, const std::optional<QVariantMap>& value) {
  if (!value || !m_hasDictionary) return;
  m_messageDictionary.insert(key, *value);
}

std::optional<bool> KvCWLANMessageObject::result() const {
  const QVariant value = m_messageDictionary.value(kResultKey);
  if (!isNumber(value)) return std::nullopt;
  // Zero is false and other numbers are true. Callers must keep "no result" apart from false.
  return value.toBool();
}

void KvCWLANMessageObject::setResult(std::optional<bool> value) {
  if (!value || !m_hasDictionary) return;
  m_messageDictionary.insert(kResultKey, *value);
}

void KvCWLANMessageObject::setSubDirectories(const std::optional<QStringList>& value) {
  if (!value || !m_hasDictionary) return;
  // Stored as a list of variants, the general list form, which textListField reads back.
  m_messageDictionary.insert(kSubDirectoriesKey,
                             QVariant(QVariantList(value->begin(), value->end())));
}

void KvCWLANMessageObject::setResourceNames(const std::optional<QStringList>& value) {
  if (!value || !m_hasDictionary) return;
  m_messageDictionary.insert(kResourceNamesKey,
                             QVariant(QVariantList(value->begin(), value->end())));
}

std::shared_ptr<KvCMergeConflictQuest> KvCWLANMessageObject::question() const {
  // A missing field gives a null pointer, and the dynamic cast also gives null when another
  // archivable class, such as an error, was stored under this name.
  return std::dynamic_pointer_cast<KvCMergeConflictQuest>(
      m_messageDictionary.value(kQuestionKey).value<kvp::ArchivableObject>());
}

// The message shares the question object with the caller and does not copy it, so later changes to
// it show up in the message until it is archived.
void KvCWLANMessageObject::setQuestion(const std::shared_ptr<KvCMergeConflictQuest>& value) {
  if (!value || !m_hasDictionary) return;
  // The pointer is cast to the base type because QVariant looks values up by their exact type, and
  // the getter asks for the base pointer.
  m_messageDictionary.insert(
      kQuestionKey, QVariant::fromValue(std::static_pointer_cast<kvp::KeyedArchivable>(value)));
}

// The number is passed on as it was stored, with no limit to a range; a whole number is widened to
// double.
std::optional<double> KvCWLANMessageObject::progress() const {
  const QVariant value = m_messageDictionary.value(kProgressKey);
  if (!isNumber(value)) return std::nullopt;
  return value.toDouble();
}

void KvCWLANMessageObject::setProgress(std::optional<double> value) {
  if (!value || !m_hasDictionary) return;
  m_messageDictionary.insert(kProgressKey, *value);
}

// Release the strings obtained from databasePassword() before calling this, because QString copies
// share their characters with the map. A message without the field is left as it is.
void KvCWLANMessageObject::wipeDatabasePassword() {
  auto found = m_messageDictionary.find(kDatabasePasswordKey);
  if (found == m_messageDictionary.end()) return;
  if (found->metaType().id() == QMetaType::QString) {
    // The map holds the only reference once the caller's copies are gone; detaching here would
    // copy the characters instead of overwriting them.
    QString* text = reinterpret_cast<QString*>(found->data());
    text->fill(QChar(0));
  }
  // Erasing comes last, since it ends the life of the string that was just overwritten. A value
  // that is not a string is only removed.
  m_messageDictionary.erase(found);
}

// Works like question(): null for a missing field or for an object of another class.
KvErrorPtr KvCWLANMessageObject::error() const {
  return std::dynamic_pointer_cast<KvError>(
      m_messageDictionary.value(kErrorKey).value<kvp::ArchivableObject>());
}

void KvCWLANMessageObject::setError(const KvErrorPtr& value) {
  if (!value || !m_hasDictionary) return;
  m_messageDictionary.insert(
      kErrorKey, QVariant::fromValue(std::static_pointer_cast<kvp::KeyedArchivable>(value)));
}

// ---- Names.

QString KvCWLANMessageObject::readableStringForMessageType(quint64 type) {
  switch (type) {
    case kTypeRequest:
      return QStringLiteral("Request");
    case kTypeResponse:
      return QStringLiteral("Response");
    case kTypeNotify:
      return QStringLiteral("Notify");
    default:
      return QString(QLatin1String(""));
  }
}

QString KvCWLANMessageObject::readableStringForMessageSubType(quint64 subtype) {
  // A linear search is enough for a short table used for log text.
  for (const NamedCode& entry : kSubtypeNames)
    if (entry.code == subtype) return QString::fromLatin1(entry.name);
  return QString(QLatin1String(""));
}

QString KvCWLANMessageObject::description() const {
  // The output is built from a separate map, so hiding the password and shortening objects does
  // not alter the message.
  QVariantMap shown;
  for (auto it = m_messageDictionary.cbegin(); it != m_messageDictionary.cend(); ++it) {
    // The password test comes first, so its value never reaches the text. Archivable objects are
    // shown by class name alone, chosen by key: the error key gives KvError, other keys give the
    // question class.
    if (it.key() == kDatabasePasswordKey)
      shown.insert(it.key(), QStringLiteral("<hidden>"));
    else if (it.value().canConvert<kvp::ArchivableObject>())
      shown.insert(it.key(), QStringLiteral("<%1>").arg(
                                 it.key() == kErrorKey ? QStringLiteral("KvError")
                                                       : QStringLiteral("KvCMergeConflictQuest")));
    else
      shown.insert(it.key(), it.value());
  }
  // The three texts go into a single arg call, which fills the places in one pass. With chained
  // calls, a "%2" inside an earlier text would be taken for a place to fill.
  return QStringLiteral("MessageType: %1\rMessageSubType: %2\rAddional Info Dictionary: %3")
      .arg(readableStringForMessageType(), readableStringForMessageSubType(),
           kvp::PropertyListDescription::describe(QVariant(shown)));
}

// ---- Archive.

QStringList KvCWLANMessageObject::archiveClassChain() const {
  // The class chain runs from the class itself to its root, as Foundation keyed archives record
  // it.
  return {archiveClassName(), QStringLiteral("NSObject")};
}

void KvCWLANMessageObject::encodeWithCoder(kvp::KeyedArchiver& coder) const {
  // The wire keeps both codes as 32-bit integers.
  coder.encodeInt(static_cast<qint32>(static_cast<quint32>(m_messageType)), kMessageTypeKey);
  // The inner cast keeps the low 32 bits and the outer one reinterprets them as signed, which the
  // coder takes. The defined codes, at most 84, pass unchanged.
  coder.encodeInt(static_cast<qint32>(static_cast<quint32>(m_messageSubtype)), kMessageSubtypeKey);
  // Leaving the key out, instead of writing an empty dictionary, lets the receiver tell a message
  // without a dictionary from one with no fields set.
  if (m_hasDictionary) coder.encodeObject(QVariant(m_messageDictionary), kDictionaryKey);
}

QByteArray KvCWLANMessageObject::archivedData() const {
  kvp::SystemError error;
  // The archiver takes a shared pointer, and this const object need not be owned by one, so a
  // temporary copy is archived.
  const auto self = std::make_shared<KvCWLANMessageObject>(*this);
  const QByteArray data = kvp::KeyedArchiver::archivedDataWithRootObject(
      std::static_pointer_cast<kvp::KeyedArchivable>(self), &error);
  // Failure is reported by the empty result and a log line; callers must check for empty before
  // sending.
  if (data.isEmpty())
    qWarning().noquote() << "A WLAN message cannot be archived:" << error.description();
  return data;
}

void KvCWLANMessageObject::registerWithUnarchiver(kvp::KeyedUnarchiver& coder) {
  // The nested classes must be known before decoding starts, because the dictionary may hold a
  // question or an error.
  KvCMergeConflictQuest::registerWithUnarchiver(coder);
  KvError::registerArchiveClass(coder);
  coder.registerClass(archiveClassName(), [](kvp::KeyedUnarchiver& in) -> kvp::ArchivableObject {
    const qint64 type = in.decodeIntForKey(kMessageTypeKey);
    const qint64 subtype = in.decodeIntForKey(kMessageSubtypeKey);
    // The decoder returns 64-bit values, but the format allows 32. A type of 2147483648, one above
    // the limit, is refused here instead of being carried on as a strange code.
    if (type < std::numeric_limits<qint32>::min() || type > std::numeric_limits<qint32>::max() ||
        subtype < std::numeric_limits<qint32>::min() ||
        subtype > std::numeric_limits<qint32>::max()) {
      in.failWithReason(QStringLiteral("message code out of range"));
      return nullptr;
    }
    auto message = std::make_shared<KvCWLANMessageObject>(static_cast<quint64>(type),
                                                          static_cast<quint64>(subtype));
    if (in.containsValueForKey(kDictionaryKey)) {
      const QVariant fields = in.decodeObjectForKey(kDictionaryKey, fieldClasses());
      // A value that is not a map is treated like a missing dictionary: the message stays valid,
      // but its getters give nothing and its setters are ignored.
      if (fields.metaType().id() == QMetaType::QVariantMap)
        message->m_messageDictionary = fields.toMap();
      else
        message->m_hasDictionary = false;
    } else {
      message->m_hasDictionary = false;
    }
    // Checked after all fields are read, since a failure inside the dictionary would otherwise
    // leave a half-filled message that looks valid.
    if (in.hasFailed()) return nullptr;
    return message;
  });
}

std::shared_ptr<KvCWLANMessageObject> KvCWLANMessageObject::messageFromArchivedData(
    const QByteArray& data, qint64 maxBytes) {
  // The size is checked before a decoder is built, so oversized input costs no parsing. Exactly
  // maxBytes is still accepted.
  if (data.isEmpty() || data.size() > maxBytes) return nullptr;
  kvp::KeyedUnarchiverLimits limits;
  limits.maxBytes = maxBytes;
  // Depth and object count are bounded separately, because a small archive can still nest deeply
  // or hold very many objects.
  limits.maxDepth = 24;
  limits.maxObjects = 200 * 1000;
  kvp::KeyedUnarchiver coder(data, limits);
  registerWithUnarchiver(coder);
  kvp::SystemError error;
  const QVariant root = coder.decodeTopLevelObject({archiveClassName()}, &error);
  // A failed decode leaves no usable root, so the cast gives null. The reason in error is not
  // passed on; callers see only null.
  return std::dynamic_pointer_cast<KvCWLANMessageObject>(root.value<kvp::ArchivableObject>());
}
