#pragma once

#include "KeyedArchivable.h"
#include "KvError.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <memory>
#include <optional>

class KvCMergeConflictQuest;
namespace kvp {
class KeyedUnarchiver;
}

// One control message of the data session between two devices: a type, a subtype and a
// dictionary of optional fields, each under its own name. Both ends speak this format, so the
// archive, the field names and the codes are fixed. A setter given nothing leaves the field as
// it was; a getter of an absent field gives nothing. Not thread-safe; a message belongs to the
// thread that made or received it.
class KvCWLANMessageObject : public kvp::KeyedArchivable {
 public:
  // Message types.
  static constexpr quint64 kTypeRequest = 0;
  static constexpr quint64 kTypeResponse = 1;
  static constexpr quint64 kTypeNotify = 10;
  // Message subtypes.
  enum Subtype : quint64 {
    kPrepareForSync = 0,
    kCreateBaseDirectory = 10,
    kCreateSubDirectories = 11,
    kCheckForSyncedIdentifier = 12,
    kStartSendingStoreFile = 20,
    kFinishedSendingStoreFile = 21,
    kResourcesContent = 22,
    kStartSendingResourceFiles = 25,
    kFinishedSendingResourceFiles = 26,
    kRequestStoreFile = 27,
    kIsMergeServer = 30,
    kQuestion = 31,
    kAnswer = 32,
    kShowMergeGUI = 33,
    kCloseMergeGUIAndFinish = 34,
    kCancelMerge = 35,
    kUpdateProgress = 36,
    kUpdateProgressInfo = 37,
    kSystemInformation = 40,
    kSyncIdentificationInformation = 41,
    kGetResourceAtURL = 50,
    kUpdateDatabaseAndFinishSync = 60,
    kCancelWiFiSync = 70,
    kFinishWiFiSyncWithError = 71,
    kFinishWiFiSync = 75,
    kDatabasePassword = 79,
    kSendingResources = 80,
    kGetResource = 81,
    kFinishedPreparingForSync = 82,
    kReceivedResources = 83,
    kPrepareForFinishingSync = 84,
  };
  // Sync finish types.
  static constexpr quint64 kSyncFinishSuccess = 0;
  static constexpr quint64 kSyncFinishCancelled = 1;
  static constexpr quint64 kSyncFinishFailed = 2;
  // Resource file types.
  static constexpr quint64 kResourceStoreFile = 5;
  static constexpr quint64 kResourceMediaObjects = 6;
  static constexpr quint64 kResourceContactImages = 7;
  static constexpr quint64 kResourceCategoryImages = 8;
  static constexpr quint64 kResourceAccountImages = 9;
  static constexpr quint64 kResourceKeyFile = 20;
  static constexpr quint64 kResourceSyncMetadataFile = 25;
  static constexpr quint64 kResourceBankParameterData = 26;
  static constexpr quint64 kResourceUserParameterData = 27;
  static constexpr quint64 kResourceBankPublicKeys = 28;
  static constexpr quint64 kResourceCompletionFile = 30;
  // Resource crypt types: 1 the encrypted copy, anything else the plain folder.
  static constexpr quint64 kCryptEncrypted = 1;
  static constexpr quint64 kCryptPlain = 2;
  static constexpr quint64 kCryptWhole = 0;

  // The class name in archives.
  static QString archiveClassName() { return QStringLiteral("KvCWLANMessageObject"); }

  KvCWLANMessageObject(quint64 messageType, quint64 messageSubtype);
  static std::shared_ptr<KvCWLANMessageObject> messageObjectWithTypeSubtype(quint64 messageType,
                                                                            quint64 messageSubtype);

  quint64 messageType() const { return m_messageType; }
  quint64 messageSubtype() const { return m_messageSubtype; }
  // The fields as stored (merge questions and errors as kvp::ArchivableObject).
  const QVariantMap& messageDictionary() const { return m_messageDictionary; }

  // ---- Fields.
  std::optional<quint64> syncFinishType() const { return unsignedField(kSyncFinishTypeKey); }
  void setSyncFinishType(std::optional<quint64> value) { setUnsigned(kSyncFinishTypeKey, value); }
  std::optional<bool> result() const;
  void setResult(std::optional<bool> value);
  QString baseDirectoryName() const { return textField(kBaseDirectoryNameKey); }
  void setBaseDirectoryName(const QString& value) { setText(kBaseDirectoryNameKey, value); }
  std::optional<QStringList> subDirectories() const { return textListField(kSubDirectoriesKey); }
  void setSubDirectories(const std::optional<QStringList>& value);
  QString databaseID() const { return textField(kDatabaseIDKey); }
  void setDatabaseID(const QString& value) { setText(kDatabaseIDKey, value); }
  QString databaseFileName() const { return textField(kDatabaseFileNameKey); }
  void setDatabaseFileName(const QString& value) { setText(kDatabaseFileNameKey, value); }
  std::optional<QVariantMap> resourcesContents() const { return mapField(kResourcesContentsKey); }
  void setResourcesContents(const std::optional<QVariantMap>& value) {
    setMap(kResourcesContentsKey, value);
  }
  std::optional<QVariantMap> syncMetadataInfo() const { return mapField(kSyncMetadataInfoKey); }
  void setSyncMetadataInfo(const std::optional<QVariantMap>& value) {
    setMap(kSyncMetadataInfoKey, value);
  }
  QString LANSyncIdentifier() const { return textField(kLANSyncIdentifierKey); }
  void setLANSyncIdentifier(const QString& value) { setText(kLANSyncIdentifierKey, value); }
  std::optional<quint64> resourceFileType() const { return unsignedField(kResourceFileTypeKey); }
  void setResourceFileType(std::optional<quint64> value) {
    setUnsigned(kResourceFileTypeKey, value);
  }
  std::optional<quint64> resourceCryptType() const { return unsignedField(kResourceCryptTypeKey); }
  void setResourceCryptType(std::optional<quint64> value) {
    setUnsigned(kResourceCryptTypeKey, value);
  }
  QString resourceName() const { return textField(kResourceNameKey); }
  void setResourceName(const QString& value) { setText(kResourceNameKey, value); }
  std::optional<QStringList> resourceNames() const { return textListField(kResourceNamesKey); }
  void setResourceNames(const std::optional<QStringList>& value);
  std::optional<quint64> resourcesCount() const { return unsignedField(kResourcesCountKey); }
  void setResourcesCount(std::optional<quint64> value) { setUnsigned(kResourcesCountKey, value); }
  std::shared_ptr<KvCMergeConflictQuest> question() const;
  void setQuestion(const std::shared_ptr<KvCMergeConflictQuest>& value);
  std::optional<quint64> questionAnswer() const { return unsignedField(kQuestionAnswerKey); }
  void setQuestionAnswer(std::optional<quint64> value) { setUnsigned(kQuestionAnswerKey, value); }
  std::optional<double> progress() const;
  void setProgress(std::optional<double> value);
  QString progressInfo() const { return textField(kProgressInfoKey); }
  void setProgressInfo(const QString& value) { setText(kProgressInfoKey, value); }
  QString databasePassword() const { return textField(kDatabasePasswordKey); }
  void setDatabasePassword(const QString& value) { setText(kDatabasePasswordKey, value); }
  // Overwrites the password's characters and removes the field (after it was used).
  void wipeDatabasePassword();
  QString databaseQuestion() const { return textField(kDatabaseQuestionKey); }
  void setDatabaseQuestion(const QString& value) { setText(kDatabaseQuestionKey, value); }
  QString deviceModelString() const { return textField(kDeviceModelStringKey); }
  void setDeviceModelString(const QString& value) { setText(kDeviceModelStringKey, value); }
  QString deviceNameString() const { return textField(kDeviceNameStringKey); }
  void setDeviceNameString(const QString& value) { setText(kDeviceNameStringKey, value); }
  KvErrorPtr error() const;
  void setError(const KvErrorPtr& value);

  // ---- Readable names ("" for codes outside the tables).
  static QString readableStringForMessageType(quint64 type);
  static QString readableStringForMessageSubType(quint64 subtype);
  QString readableStringForMessageType() const {
    return readableStringForMessageType(m_messageType);
  }
  QString readableStringForMessageSubType() const {
    return readableStringForMessageSubType(m_messageSubtype);
  }
  // For logging: the two names and the fields; a password is written as "<hidden>".
  QString description() const;

  // ---- Archive.
  QStringList archiveClassChain() const override;
  void encodeWithCoder(kvp::KeyedArchiver& coder) const override;
  // The keyed archive of the message (root object this message); empty when a field cannot be
  // archived.
  QByteArray archivedData() const;
  // A message from the bytes of a peer: only this class, the plain value classes, merge
  // questions and errors, within `maxBytes` and the unarchiver's depth and object bounds. Null
  // for anything else.
  static std::shared_ptr<KvCWLANMessageObject> messageFromArchivedData(const QByteArray& data,
                                                                       qint64 maxBytes);
  static void registerWithUnarchiver(kvp::KeyedUnarchiver& coder);

  // Field names (the keys of the archived dictionary).
  static const QString kSyncFinishTypeKey;
  static const QString kResultKey;
  static const QString kBaseDirectoryNameKey;
  static const QString kSubDirectoriesKey;
  static const QString kDatabaseIDKey;
  static const QString kDatabaseFileNameKey;
  static const QString kResourcesContentsKey;
  static const QString kSyncMetadataInfoKey;
  static const QString kLANSyncIdentifierKey;
  static const QString kResourceFileTypeKey;
  static const QString kResourceCryptTypeKey;
  static const QString kResourceNameKey;
  static const QString kResourceNamesKey;
  static const QString kResourcesCountKey;
  static const QString kQuestionKey;
  static const QString kQuestionAnswerKey;
  static const QString kProgressKey;
  static const QString kProgressInfoKey;
  static const QString kDatabasePasswordKey;
  static const QString kDatabaseQuestionKey;
  static const QString kDeviceModelStringKey;
  static const QString kDeviceNameStringKey;
  static const QString kErrorKey;

 private:
  std::optional<quint64> unsignedField(const QString& key) const;
  void setUnsigned(const QString& key, std::optional<quint64> value);
  QString textField(const QString& key) const;
  void setText(const QString& key, const QString& value);
  std::optional<QStringList> textListField(const QString& key) const;
  std::optional<QVariantMap> mapField(const QString& key) const;
  void setMap(const QString& key, const std::optional<QVariantMap>& value);

  quint64 m_messageType;
  quint64 m_messageSubtype;
  QVariantMap m_messageDictionary;
  // An archive without the dictionary: the message has no fields and ignores its setters.
  bool m_hasDictionary = true;
};
