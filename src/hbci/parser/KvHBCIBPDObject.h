#pragma once

#include "KeyedArchivable.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <memory>
#include <optional>

namespace kvp {
class KeyedUnarchiver;
}

// The bank parameter data (BPD) of one bank, identified by country code and bank code: version,
// name, languages, FinTS versions, limits, communication addresses, PIN/TAN rules, and per
// job-parameter segment ("HIKAZS") and segment version ("version_5") the bank's parameters as the
// parser read them. Built by the interpreter from one answer, then shared through the banking
// cache and archived there. Not thread-safe: used on the thread of the dialog that asks for it.
class KvHBCIBPDObject : public kvp::KeyedArchivable {
 public:
  // Null when either code is none.
  static std::shared_ptr<KvHBCIBPDObject> initWithCountryCodeBankCode(
      const std::optional<QString>& countryCode, const std::optional<QString>& bankCode);
  KvHBCIBPDObject() = default;

  const QString& compatible_kvhbci_version() const { return compatible_kvhbci_version_; }
  void setCompatible_kvhbci_version(const QString& v) { compatible_kvhbci_version_ = v; }
  const std::optional<QString>& countryCode() const { return countryCode_; }
  void setCountryCode(const std::optional<QString>& v) { countryCode_ = v; }
  const std::optional<QString>& bankCode() const { return bankCode_; }
  void setBankCode(const std::optional<QString>& v) { bankCode_ = v; }
  const std::optional<QDateTime>& bpdCreationDate() const { return bpdCreationDate_; }
  void setBpdCreationDate(const std::optional<QDateTime>& v) { bpdCreationDate_ = v; }
  const std::optional<qint64>& bpdVersion() const { return bpdVersion_; }
  void setBpdVersion(const std::optional<qint64>& v) { bpdVersion_ = v; }
  const std::optional<QString>& bankName() const { return bankName_; }
  void setBankName(const std::optional<QString>& v) { bankName_ = v; }

#define KV_BPD_FLAG(name, Setter)       \
  bool name() const { return name##_; } \
  void Setter(bool v) { name##_ = v; }
  KV_BPD_FLAG(germanIsStandardLanguage, setGermanIsStandardLanguage)
  KV_BPD_FLAG(supportForGermanLanguage, setSupportForGermanLanguage)
  KV_BPD_FLAG(supportForEnglishLanguage, setSupportForEnglishLanguage)
  KV_BPD_FLAG(supportForFrenshLanguage, setSupportForFrenshLanguage)
  KV_BPD_FLAG(supportsHBCI_2_2, setSupportsHBCI_2_2)
  KV_BPD_FLAG(supportsHBCI_3_0, setSupportsHBCI_3_0)
  KV_BPD_FLAG(supportsPIN_TAN, setSupportsPIN_TAN)
  KV_BPD_FLAG(supportsTCP_IP, setSupportsTCP_IP)
  KV_BPD_FLAG(supportsHttps, setSupportsHttps)
#undef KV_BPD_FLAG

#define KV_BPD_COUNT(name, Setter)         \
  quint64 name() const { return name##_; } \
  void Setter(quint64 v) { name##_ = v; }
  KV_BPD_COUNT(maxMessageSizeinKB, setMaxMessageSizeinKB)
  KV_BPD_COUNT(maxNumOfJobsPerMessage, setMaxNumOfJobsPerMessage)
  KV_BPD_COUNT(maxTimeoutInSec, setMaxTimeoutInSec)
  KV_BPD_COUNT(minTimeoutInSec, setMinTimeoutInSec)
  KV_BPD_COUNT(minPINLength, setMinPINLength)
  KV_BPD_COUNT(maxPINLength, setMaxPINLength)
  KV_BPD_COUNT(maxTANLength, setMaxTANLength)
#undef KV_BPD_COUNT

  const std::optional<QString>& tcpIPAddress() const { return tcpIPAddress_; }
  void setTcpIPAddress(const std::optional<QString>& v) { tcpIPAddress_ = v; }
  const std::optional<QString>& httpsAddress() const { return httpsAddress_; }
  void setHttpsAddress(const std::optional<QString>& v) { httpsAddress_ = v; }
  const std::optional<QString>& textForUserID() const { return textForUserID_; }
  void setTextForUserID(const std::optional<QString>& v) { textForUserID_ = v; }
  const std::optional<QString>& textForCustomerID() const { return textForCustomerID_; }
  void setTextForCustomerID(const std::optional<QString>& v) { textForCustomerID_ = v; }

  bool supportsHBCI_2_2_PIN_TAN() const { return supportsHBCI_2_2_ && supportsPIN_TAN_; }
  bool supportsHBCI_3_0_PIN_TAN() const { return supportsHBCI_3_0_ && supportsPIN_TAN_; }

  // The PIN/TAN job lists (none after decoding an archive that lacks them) and the parameters.
  const std::optional<QStringList>& allowedJobsWithoutTAN() const { return allowedJobsWithoutTAN_; }
  const std::optional<QStringList>& allowedJobsThatNeedsTAN() const {
    return allowedJobsThatNeedsTAN_;
  }
  const std::optional<QVariantMap>& geschaeftsvorfallParameterDict() const { return parameters_; }

  // --- queries ---
  bool bankSupportsJobWithoutTAN(const std::optional<QString>& jobCode) const;
  bool bankSupportsJobWithTAN(const std::optional<QString>& jobCode) const;
  bool bankSupportsJob(const std::optional<QString>& jobCode) const;
  bool jobRequiresTAN(const std::optional<QString>& jobCode) const;
  // The codes needing a TAN, then those needing none.
  QStringList supportedJobs() const;
  // How many parameter-segment codes are stored.
  qsizetype numOfJobParameters() const;
  // "version_%u"; none for none.
  static std::optional<QString> versionKeyFromNum(const std::optional<quint64>& number);
  // The versions stored for the job's parameter segment ("HKSAL" → "HISALS"); none when nothing
  // is stored. Keys of eight characters or fewer are passed over.
  std::optional<QSet<qint64>> availableParameterVersionsForJob(const QString& jobCode) const;
  // The version dictionary stored for a parameter-segment code ("HITANS"), or none.
  std::optional<QVariantMap> getParametersForJob(const QString& parameterSegmentCode) const;
  // The job's parameters in that version, or none.
  std::optional<QVariantMap> getParametersForJobForVersion(
      const QString& jobCode, const std::optional<quint64>& version) const;
  // The highest stored version within the software's limits for the job; 0 when there is none.
  quint64 getHighestVersionForJob(const QString& jobCode) const;
  // The bank's name of a TAN procedure (three-digit code), searching the highest HITANS version
  // first; none when no version names it.
  std::optional<QString> nameForTANCode(const std::optional<QString>& code) const;
  // "G", "M", "L" or "A" for one procedure dictionary of HITANS, or none.
  static std::optional<QString> tanMediumClassOfTANVerfahrensParameter(
      const QVariantMap& procedure);
  // The procedure dictionaries that require a TAN-medium name (of every version, or of the
  // versions whose key ends with `version`); none when there are none.
  std::optional<QVariantList> tanMediumPflichtProzesseWithSegementVersion(
      const std::optional<qint64>& version) const;
  // A multi-line text for logs.
  QString description() const;

  // --- changes ---
  // Append the code unless present; nothing when the list is none (decoded without it).
  void addAllowedPinTanJobThatNeedsNoTan(const QString& jobCode);
  void addAllowedPinTanJobThatNeedsATan(const QString& jobCode);
  // Stores a parameter segment's dictionary (without its header and parser marks) under its code
  // and version, replacing the same version; false when the header, code or version is missing.
  bool addOrUpdateJobParameterWithParsedSegmentDict(const std::optional<QVariantMap>& segment);

  QStringList archiveClassChain() const override;
  void encodeWithCoder(kvp::KeyedArchiver& coder) const override;
  // Lets `coder` make BPDs of archives it reads (class "KvHBCIBPDObject").
  static void registerArchiveClass(kvp::KeyedUnarchiver& coder);

 private:
  QString compatible_kvhbci_version_ = QStringLiteral("1.0.7");
  std::optional<QString> countryCode_;
  std::optional<QString> bankCode_;
  std::optional<QDateTime> bpdCreationDate_ = QDateTime::currentDateTimeUtc();
  std::optional<qint64> bpdVersion_;
  std::optional<QString> bankName_;
  bool germanIsStandardLanguage_ = false;
  bool supportForGermanLanguage_ = false;
  bool supportForEnglishLanguage_ = false;
  bool supportForFrenshLanguage_ = false;
  bool supportsHBCI_2_2_ = false;
  bool supportsHBCI_3_0_ = false;
  bool supportsPIN_TAN_ = false;
  quint64 maxMessageSizeinKB_ = 0;
  quint64 maxNumOfJobsPerMessage_ = 1;
  quint64 maxTimeoutInSec_ = 0;
  quint64 minTimeoutInSec_ = 0;
  bool supportsTCP_IP_ = false;
  std::optional<QString> tcpIPAddress_;
  bool supportsHttps_ = false;
  std::optional<QString> httpsAddress_;
  quint64 minPINLength_ = 0;
  quint64 maxPINLength_ = 0;
  quint64 maxTANLength_ = 0;
  std::optional<QString> textForUserID_;
  std::optional<QString> textForCustomerID_;
  std::optional<QStringList> allowedJobsWithoutTAN_ = QStringList();
  std::optional<QStringList> allowedJobsThatNeedsTAN_ = QStringList();
  std::optional<QVariantMap> parameters_ = QVariantMap();
};
