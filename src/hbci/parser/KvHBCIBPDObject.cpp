/*
 * Holds the parameter data of one bank and answers which jobs, segment versions and TAN procedures
 * it offers. Job parameters form a nested dictionary: parameter segment code, then a version key
 * such as version_6, then the segment's values. Parsed segments enter through
 * addOrUpdateJobParameterWithParsedSegmentDict, and the look-ups read the same dictionary,
 * translating a job code into its parameter code where they are given one. The archive methods
 * write and restore the whole state under matching keys. No method here locks, so sharing an
 * object between threads needs care outside.
 */
#include "KvHBCIBPDObject.h"

#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"
#include "KvHBCIControllerServices.h"
#include "KvHBCIHelper.h"
#include "KvHBCIKeys.h"
#include "PropertyListDescription.h"

#include <algorithm>
#include <limits>

namespace {

const QString kTANS = QStringLiteral("HITANS");
const QString kProcedures = KV_HBCI_KEY(TAN_VerfahrensParameter_Array);
// The classes admitted when the nested job parameters are decoded: the containers and the plain
// values they may hold.
const QStringList kPlainClasses{QStringLiteral("NSDictionary"), QStringLiteral("NSArray"),
                                QStringLiteral("NSString"),     QStringLiteral("NSNumber"),
                                QStringLiteral("NSData"),       QStringLiteral("NSDate")};

// The version number a stored version key carries ("version_12" → 12); none for short keys.
std::optional<qint64> versionOfKey(const QString& key) {
  // The prefix version_ has 8 characters, so a key of 8 or fewer has no number after it. The
  // prefix itself is not compared, and a tail that is no number reads as 0.
  if (key.size() <= 8) return std::nullopt;
  return key.mid(8).toLongLong();
}

// Version keys of a code's dictionary, highest version first, so searches answer stably.
QStringList keysByVersionDescending(const QVariantMap& versions) {
  QStringList keys = versions.keys();
  // Compares numbers, because the map's text order would put version_10 before version_9. Keys
  // without a number count as -1 and go last.
  std::stable_sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
    return versionOfKey(a).value_or(-1) > versionOfKey(b).value_or(-1);
  });
  return keys;
}

// 32-bit archive values: larger counts are saturated instead of wrapping into negatives.
qint64 to32(quint64 value) {
  // For example, 3000000000 is stored as 2147483647, while 500 stays 500.
  return qint64(std::min<quint64>(value, quint64(std::numeric_limits<qint32>::max())));
}
quint64 from32(qint64 value) {
  // A negative archive value reads as 0, so it cannot turn into a huge unsigned count.
  const qint32 v = qint32(value);
  return v < 0 ? 0 : quint64(v);
}

}  // namespace

// Only presence is tested: a missing country or bank code gives null, but an empty string passes.
std::shared_ptr<KvHBCIBPDObject> KvHBCIBPDObject::initWithCountryCodeBankCode(
    const std::optional<QString>& countryCode, const std::optional<QString>& bankCode) {
  if (!countryCode || !bankCode) return nullptr;
  auto bpd = std::make_shared<KvHBCIBPDObject>();
  bpd->countryCode_ = countryCode;
  bpd->bankCode_ = bankCode;
  return bpd;
}

// False for a missing code, for a missing list and for a code not on the list; the caller cannot
// tell these apart.
bool KvHBCIBPDObject::bankSupportsJobWithoutTAN(const std::optional<QString>& jobCode) const {
  return jobCode && allowedJobsWithoutTAN_ && allowedJobsWithoutTAN_->contains(*jobCode);
}

bool KvHBCIBPDObject::bankSupportsJobWithTAN(const std::optional<QString>& jobCode) const {
  return jobCode && allowedJobsThatNeedsTAN_ && allowedJobsThatNeedsTAN_->contains(*jobCode);
}

bool KvHBCIBPDObject::bankSupportsJob(const std::optional<QString>& jobCode) const {
  return bankSupportsJobWithoutTAN(jobCode) || bankSupportsJobWithTAN(jobCode);
}

// False also for a job the bank does not offer at all, so it means no TAN is needed only once
// bankSupportsJob has said yes.
bool KvHBCIBPDObject::jobRequiresTAN(const std::optional<QString>& jobCode) const {
  return bankSupportsJobWithTAN(jobCode);
}

// Jobs needing a TAN come first. A code on both lists appears twice, since nothing here removes
// duplicates.
QStringList KvHBCIBPDObject::supportedJobs() const {
  QStringList jobs = allowedJobsThatNeedsTAN_.value_or(QStringList());
  jobs += allowedJobsWithoutTAN_.value_or(QStringList());
  return jobs;
}

// Counts parameter segment codes, not versions: one code stored in three versions counts once.
qsizetype KvHBCIBPDObject::numOfJobParameters() const {
  return parameters_ ? parameters_->size() : 0;
}

// The counterpart of versionOfKey: 6 becomes version_6. Storing and looking up both build their
// keys here, so the format must change in both functions together.
std::optional<QString> KvHBCIBPDObject::versionKeyFromNum(const std::optional<quint64>& number) {
  if (!number) return std::nullopt;
  return QStringLiteral("version_%1").arg(*number);
}

// Takes the job's own segment code and translates it first. None means that nothing is stored for
// the job; keys too short to carry a number are left out of the set.
std::optional<QSet<qint64>> KvHBCIBPDObject::availableParameterVersionsForJob(
    const QString& jobCode) const {
  const std::optional<QVariantMap> versions =
      getParametersForJob(KvHBCIHelper::parameterCodeForSegmentCode(jobCode));
  if (!versions || versions->isEmpty()) return std::nullopt;
  QSet<qint64> numbers;
  for (auto it = versions->constBegin(); it != versions->constEnd(); ++it) {
    if (const std::optional<qint64> v = versionOfKey(it.key())) numbers.insert(*v);
  }
  return numbers;
}

// Expects the parameter code as stored, such as HITANS, and does no translation, unlike the
// look-ups that take a job code. The result maps version keys to parameter dictionaries.
std::optional<QVariantMap> KvHBCIBPDObject::getParametersForJob(
    const QString& parameterSegmentCode) const {
  if (!parameters_) return std::nullopt;
  const auto it = parameters_->constFind(parameterSegmentCode);
  if (it == parameters_->constEnd()) return std::nullopt;
  return it->toMap();
}

// Needs the exact version: asking for 5 finds version_5 or nothing, with no fallback to a
// neighbouring one.
std::optional<QVariantMap> KvHBCIBPDObject::getParametersForJobForVersion(
    const QString& jobCode, const std::optional<quint64>& version) const {
  const std::optional<QString> key = versionKeyFromNum(version);
  const std::optional<QVariantMap> versions =
      getParametersForJob(KvHBCIHelper::parameterCodeForSegmentCode(jobCode));
  if (!key || !versions) return std::nullopt;
  const auto it = versions->constFind(*key);
  if (it == versions->constEnd()) return std::nullopt;
  return it->toMap();
}

// Picks the highest version that both the bank and the software know. With a software range of 3
// to 6, stored versions 4, 5 and 7 give 5, and 7 alone gives 0. 0 stands for no common version,
// and also for a job missing from the software's table.
quint64 KvHBCIBPDObject::getHighestVersionForJob(const QString& jobCode) const {
  const std::optional<QSet<qint64>> stored = availableParameterVersionsForJob(jobCode);
  const QHash<QString, KvHBCIJobInfo>& limits =
      KvHBCIControllerServices::installed()->jobsSupportedBySoftware();
  const auto info = limits.constFind(jobCode);
  if (!stored || info == limits.constEnd()) return 0;
  qint64 best = -1;
  for (const qint64 v : *stored) {
    // The sign is tested before the cast, because a negative number cast to unsigned would become
    // a huge one.
    if (v >= 0 && quint64(v) <= info->maxVersion && v > best) best = v;
  }
  // Testing the lower limit on the best version alone is enough: if the highest candidate is below
  // it, so are all the others.
  if (best < 0 || quint64(best) < info->minVersion) return 0;
  return quint64(best);
}

// Searches the stored HITANS versions from the highest down, so when several versions describe the
// same code, the newest one that has a name wins.
std::optional<QString> KvHBCIBPDObject::nameForTANCode(const std::optional<QString>& code) const {
  if (!code || code->isEmpty()) return std::nullopt;
  const std::optional<QVariantMap> versions = getParametersForJob(kTANS);
  if (!versions) return std::nullopt;
  for (const QString& key : keysByVersionDescending(*versions)) {
    for (const QVariant& entry : versions->value(key).toMap().value(kProcedures).toList()) {
      const QVariantMap procedure = entry.toMap();
      if (procedure.value(KV_HBCI_KEY(TAN_SicherheitsfunktionKodiert)).toString() != *code)
        continue;
      // A matching procedure without a name does not end the search; a later entry or a lower
      // version may still supply one.
      const QVariant name = procedure.value(KV_HBCI_KEY(TAN_NameDesZweiSchrittVerfahren));
      if (name.isValid()) return name.toString();
    }
  }
  return std::nullopt;
}

// Tries the technical identification first, then the display name. The identification is
// lowercased and must match a table entry exactly, so HHD1.4OPT gives G, while an identification
// not in the table falls through to the name.
std::optional<QString> KvHBCIBPDObject::tanMediumClassOfTANVerfahrensParameter(
    const QVariantMap& procedure) {
  const QString technical =
      procedure.value(KV_HBCI_KEY(TAN_TechnischeIdentifikationTANVerfahren)).toString().toLower();
  if (!technical.isEmpty()) {
    static const QHash<QString, QString> table{{QStringLiteral("hhd1.4opt"), QStringLiteral("G")},
                                               {QStringLiteral("hhd1.4"), QStringLiteral("G")},
                                               {QStringLiteral("hhd1.3.0"), QStringLiteral("G")},
                                               {QStringLiteral("hhd1.3.0opt"), QStringLiteral("G")},
                                               {QStringLiteral("hhd1.3.2opt"), QStringLiteral("G")},
                                               {QStringLiteral("hhd1.3.2"), QStringLiteral("G")},
                                               {QStringLiteral("smstan"), QStringLiteral("M")},
                                               {QStringLiteral("mtan2"), QStringLiteral("M")},
                                               {QStringLiteral("mtan"), QStringLiteral("M")},
                                               {QStringLiteral("mobiletan"), QStringLiteral("M")},
                                               {QStringLiteral("itan"), QStringLiteral("L")},
                                               {QStringLiteral("pushtan"), QStringLiteral("A")}};
    const auto it = table.constFind(technical);
    if (it != table.constEnd()) return *it;
  }
  const QString name = procedure.value(KV_HBCI_KEY(TAN_NameDesZweiSchrittVerfahren)).toString();
  if (name.isEmpty()) return std::nullopt;
  // These tests look for parts of the name and the first hit decides, so their order matters: a
  // name containing both mobile and chipTAN gives M.
  if (name.contains(QLatin1String("mobile"), Qt::CaseInsensitive)) return QStringLiteral("M");
  if (name.contains(QLatin1String("chipTAN"), Qt::CaseInsensitive)) return QStringLiteral("G");
  if (name.contains(QLatin1String("iTAN"), Qt::CaseInsensitive)) return QStringLiteral("L");
  return std::nullopt;
}

// Gathers the procedures whose value for the required medium name is 2, from the highest version
// down. Without a version argument all stored versions are searched. Entries come back whole, and
// an empty harvest is reported as none, so a returned list has at least one entry.
std::optional<QVariantList> KvHBCIBPDObject::tanMediumPflichtProzesseWithSegementVersion(
    const std::optional<qint64>& version) const {
  const std::optional<QVariantMap> versions = getParametersForJob(kTANS);
  if (!versions) return std::nullopt;
  QVariantList found;
  for (const QString& key : keysByVersionDescending(*versions)) {
    if (version && !key.endsWith(QString::number(*version))) continue;
    for (const QVariant& entry : versions->value(key).toMap().value(kProcedures).toList()) {
      // A procedure lacking this value reads as 0 and is therefore left out.
      if (entry.toMap().value(KV_HBCI_KEY(TAN_BezeichnungDesTANMediumsErforderlich)).toLongLong() ==
          2)
        found.append(entry);
    }
  }
  if (found.isEmpty()) return std::nullopt;
  return found;
}

// Appends only to a list that is already present; while the list is none, the code is dropped
// without notice. Adding the same code again changes nothing.
void KvHBCIBPDObject::addAllowedPinTanJobThatNeedsNoTan(const QString& jobCode) {
  if (allowedJobsWithoutTAN_ && !allowedJobsWithoutTAN_->contains(jobCode))
    allowedJobsWithoutTAN_->append(jobCode);
}

// Checks its own list only and does not take the code off the list of jobs without TAN.
void KvHBCIBPDObject::addAllowedPinTanJobThatNeedsATan(const QString& jobCode) {
  if (allowedJobsThatNeedsTAN_ && !allowedJobsThatNeedsTAN_->contains(jobCode))
    allowedJobsThatNeedsTAN_->append(jobCode);
}

// Files a parsed segment under its code and version: HITANS in version 6 lands in the HITANS
// dictionary under version_6. The same version is replaced, other versions stay. Returns false and
// changes nothing when the segment, its header, the code or the version is missing.
bool KvHBCIBPDObject::addOrUpdateJobParameterWithParsedSegmentDict(
    const std::optional<QVariantMap>& segment) {
  if (!segment) return false;
  const auto head = segment->constFind(KV_HBCI_KEY(Segmentkopf));
  if (head == segment->constEnd()) return false;
  const QVariantMap header = head->toMap();
  const QString code = header.value(KV_HBCI_KEY(Segmentkennung)).toString();
  const QVariant version = header.value(KV_HBCI_KEY(Segmentversion));
  if (code.isEmpty() || !version.isValid()) return false;
  // A decoded BPD without a parameter dictionary gets one: storing must not be lost silently.
  if (!parameters_) parameters_.emplace();
  // Works on a copy, so the caller's segment keeps its header. The header and the parser's own
  // notes are removed because code and version already form the keys.
  QVariantMap stored = *segment;
  stored.remove(KV_HBCI_KEY(Segmentkopf));
  stored.remove(KV_HBCI_SPELLED_KEY(MessageParserKnownSegment));
  stored.remove(KV_HBCI_SPELLED_KEY(MessageParserGermanSegmentName));
  // For a new code the value is invalid and converts to an empty map, which then becomes that
  // code's dictionary.
  QVariantMap versions = parameters_->value(code).toMap();
  versions.insert(*versionKeyFromNum(quint64(version.toLongLong())), stored);
  // The versions map is a copy, so it has to be put back for the new entry to take effect.
  parameters_->insert(code, versions);
  return true;
}

// Builds a readable multi-line summary. Optional parts appear only when present, the PIN and TAN
// details only when the bank supports that procedure.
QString KvHBCIBPDObject::description() const {
  if (!countryCode_ || !bankCode_) return QStringLiteral("bpd is not valid");
  // Both values are filled in by one call, so a percent sign inside the bank code cannot be taken
  // for the second placeholder.
  QString t = QStringLiteral("BPD for %1(%2)").arg(*bankCode_, *countryCode_);
  if (bpdVersion_) t += QStringLiteral("\nVersion:   %1").arg(*bpdVersion_);
  if (bankName_) t += QStringLiteral("\nBank Name: %1").arg(*bankName_);
  if (!germanIsStandardLanguage_)
    t += QStringLiteral("\nAttention: german is not standard language");
  t += QStringLiteral("\nSupported languages:");
  if (supportForGermanLanguage_) t += QStringLiteral(" german;");
  if (supportForEnglishLanguage_) t += QStringLiteral(" english;");
  if (supportForFrenshLanguage_) t += QStringLiteral(" french;");
  // A limit of 0 is printed as none, here and for the message size below.
  t +=
      QStringLiteral("\nMaxJobsPerMessage: ") +
      (maxNumOfJobsPerMessage_ ? QString::number(maxNumOfJobsPerMessage_) : QStringLiteral("none"));
  t += QStringLiteral("\nMaxMessageSize: ") +
       (maxMessageSizeinKB_ ? QStringLiteral("%1 KB").arg(maxMessageSizeinKB_)
                            : QStringLiteral("none"));
  t += QStringLiteral("\nSupported HBCI versions: ");
  if (supportsHBCI_2_2_) t += QStringLiteral(" 2.2;");
  if (supportsHBCI_3_0_) t += QStringLiteral(" 3.0;");
  t += QStringLiteral("\nSupports PINTAN: ");
  if (!supportsPIN_TAN_) {
    t += QStringLiteral("NO");
  } else {
    t += QStringLiteral("YES\nPINTAN Specs:");
    t += QStringLiteral("\n   Min. PIN length: %1").arg(minPINLength_);
    t += QStringLiteral("\n   Max. PIN length: %1").arg(maxPINLength_);
    t += QStringLiteral("\n   Max. TAN length: %1").arg(maxTANLength_);
    if (textForUserID_) t += QStringLiteral("\n   User ID is named: %1").arg(*textForUserID_);
    if (textForCustomerID_)
      t += QStringLiteral("\n   Customer ID is named: %1").arg(*textForCustomerID_);
    // A list that is missing or empty prints nothing, not even its title.
    auto jobs = [&t](const char* title, const std::optional<QStringList>& list) {
      if (!list || list->isEmpty()) return;
      t += QString::fromLatin1(title);
      // A job whose segment has no known name is still listed, with nothing after the dash.
      for (const QString& job : *list)
        t += QStringLiteral("\n   %1 - %2")
                 .arg(job, KvHBCIHelper::helper().nameForSegment(job).value_or(QString()));
    };
    jobs("\n   === Jobs without TAN ===", allowedJobsWithoutTAN_);
    jobs("\n   === Jobs needing a TAN ===", allowedJobsThatNeedsTAN_);
  }
  t += QStringLiteral("\nSupported Communications: ");
  if (supportsHttps_)
    t += QStringLiteral(" (https") +
         (httpsAddress_ ? QStringLiteral(", ") + *httpsAddress_ : QString()) + QLatin1Char(')');
  if (supportsTCP_IP_)
    t += QStringLiteral(" (TCP/IP") +
         (tcpIPAddress_ ? QStringLiteral(", ") + *tcpIPAddress_ : QString()) + QLatin1Char(')');
  if (parameters_)
    t += QStringLiteral("\nGesch\u00e4ftsvorfall Parameter:\n%1")
             .arg(kvp::PropertyListDescription::describe(*parameters_));
  return t;
}

// The first name is the one registerArchiveClass registers, so the two must change together or
// written archives will no longer find their decoder.
QStringList KvHBCIBPDObject::archiveClassChain() const {
  return {QStringLiteral("KvHBCIBPDObject"), QStringLiteral("NSObject")};
}

// Writes the whole state under fixed keys that registerArchiveClass reads back. The key texts,
// unusual spellings included, are part of the stored format: changing one here alone loses that
// value on reading.
void KvHBCIBPDObject::encodeWithCoder(kvp::KeyedArchiver& coder) const {
  // An empty optional writes no entry at all; on decoding, the missing key becomes none again, so
  // absent and empty stay distinct.
  auto object = [&coder](const auto& value, const char* key) {
    if (value) coder.encodeObject(QVariant::fromValue(*value), QString::fromLatin1(key));
  };
  auto flag = [&coder](bool value, const char* key) {
    coder.encodeBool(value, QString::fromLatin1(key));
  };
  // Counts pass through to32, so very large ones are capped in the archive while the object in
  // memory keeps its full value.
  auto int32 = [&coder](quint64 value, const char* key) {
    coder.encodeInt(to32(value), QString::fromLatin1(key));
  };
  coder.encodeObject(compatible_kvhbci_version_, QStringLiteral("BPD_compatible_kvhbci_version"));
  object(countryCode_, "BPD_countryCode");
  object(bankCode_, "BPD_bankCode");
  object(bpdCreationDate_, "BPD_creationDate");
  object(bpdVersion_, "BPD_version");
  object(bankName_, "BPD_bankName");
  flag(germanIsStandardLanguage_, "BPD_germanIsStandardLanguage");
  flag(supportForGermanLanguage_, "BPD_supportForGermanLanguage");
  flag(supportForEnglishLanguage_, "BPD_supportForEnglishLanguage");
  flag(supportForFrenshLanguage_, "BPD_supportForFrenshLanguage");
  flag(supportsHBCI_2_2_, "BPD_supportsHBCI_2_2");
  flag(supportsHBCI_3_0_, "BPD_supportsHBCI_3_0");
  flag(supportsPIN_TAN_, "BPD_supportsPIN_TAN");
  int32(maxMessageSizeinKB_, "BPD_maxMessageSizeinKB");
  int32(maxNumOfJobsPerMessage_, "BPD_maxNumOfJobsPerMessage");
  int32(maxTimeoutInSec_, "BPD_maxTimeoutInSec");
  int32(minTimeoutInSec_, "BPD_minTimeoutInSec");
  flag(supportsTCP_IP_, "BPD_supportsTCP_IP");
  flag(supportsHttps_, "BPD_supportsHttps");
  object(tcpIPAddress_, "BPD_tcpIPAddress");
  object(httpsAddress_, "BPD_httpsAddress");
  int32(minPINLength_, "BPD_minPINLength");
  int32(maxPINLength_, "BPD_maxPINLength");
  int32(maxTANLength_, "BPD_maxTANLength");
  object(textForUserID_, "BPD_textForUserID");
  object(textForCustomerID_, "BPD_textForCustomerID");
  object(allowedJobsWithoutTAN_, "BPD_allowedJobsWithoutTAN");
  object(allowedJobsThatNeedsTAN_, "BPD_allowedJobsThatNeedsTAN");
  object(parameters_, "BPD_jobParameters");
}

// Installs the function that rebuilds an object from an archive. It returns null if anything read
// from the archive marked the unarchiver as failed.
void KvHBCIBPDObject::registerArchiveClass(kvp::KeyedUnarchiver& coder) {
  coder.registerClass(
      QStringLiteral("KvHBCIBPDObject"), [](kvp::KeyedUnarchiver& c) -> kvp::ArchivableObject {
        auto b = std::make_shared<KvHBCIBPDObject>();
        auto str = [&c](const char* key) -> std::optional<QString> {
          const QVariant v =
              c.decodeObjectForKey(QString::fromLatin1(key), {QStringLiteral("NSString")});
          return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
        };
        auto flag = [&c](const char* key) { return c.decodeBoolForKey(QString::fromLatin1(key)); };
        auto int32 = [&c](const char* key) {
          return from32(c.decodeIntForKey(QString::fromLatin1(key)));
        };
        // None for a missing key. A value of another type marks the whole decoding as failed.
        auto list = [&c](const char* key) -> std::optional<QStringList> {
          const QVariant v = c.decodeObjectForKey(
              QString::fromLatin1(key), {QStringLiteral("NSArray"), QStringLiteral("NSString")});
          if (!v.isValid()) return std::nullopt;
          // Tested explicitly because toStringList would turn a single string into a list of one
          // and hide the wrong type.
          if (v.metaType().id() != QMetaType::QVariantList) {
            c.failWithReason(QStringLiteral("\"%1\" is no array").arg(QString::fromLatin1(key)));
            return std::nullopt;
          }
          return v.toStringList();
        };
        b->countryCode_ = str("BPD_countryCode");
        b->bankCode_ = str("BPD_bankCode");
        // Date and version are read through the variant so that a missing entry stays none and
        // does not become an invalid date or a version 0.
        const QVariant created =
            c.decodeObjectForKey(QStringLiteral("BPD_creationDate"), {QStringLiteral("NSDate")});
        b->bpdCreationDate_ =
            created.isValid() ? std::optional<QDateTime>(created.toDateTime()) : std::nullopt;
        const QVariant version =
            c.decodeObjectForKey(QStringLiteral("BPD_version"), {QStringLiteral("NSNumber")});
        b->bpdVersion_ =
            version.isValid() ? std::optional<qint64>(version.toLongLong()) : std::nullopt;
        b->bankName_ = str("BPD_bankName");
        b->germanIsStandardLanguage_ = flag("BPD_germanIsStandardLanguage");
        b->supportForGermanLanguage_ = flag("BPD_supportForGermanLanguage");
        b->supportForEnglishLanguage_ = flag("BPD_supportForEnglishLanguage");
        b->supportForFrenshLanguage_ = flag("BPD_supportForFrenshLanguage");
        b->supportsHBCI_2_2_ = flag("BPD_supportsHBCI_2_2");
        b->supportsHBCI_3_0_ = flag("BPD_supportsHBCI_3_0");
        b->supportsPIN_TAN_ = flag("BPD_supportsPIN_TAN");
        b->maxMessageSizeinKB_ = int32("BPD_maxMessageSizeinKB");
        b->maxNumOfJobsPerMessage_ = int32("BPD_maxNumOfJobsPerMessage");
        b->maxTimeoutInSec_ = int32("BPD_maxTimeoutInSec");
        b->minTimeoutInSec_ = int32("BPD_minTimeoutInSec");
        b->supportsTCP_IP_ = flag("BPD_supportsTCP_IP");
        b->supportsHttps_ = flag("BPD_supportsHttps");
        b->tcpIPAddress_ = str("BPD_tcpIPAddress");
        b->httpsAddress_ = str("BPD_httpsAddress");
        b->minPINLength_ = int32("BPD_minPINLength");
        b->maxPINLength_ = int32("BPD_maxPINLength");
        b->maxTANLength_ = int32("BPD_maxTANLength");
        b->textForUserID_ = str("BPD_textForUserID");
        b->textForCustomerID_ = str("BPD_textForCustomerID");
        b->allowedJobsWithoutTAN_ = list("BPD_allowedJobsWithoutTAN");
        b->allowedJobsThatNeedsTAN_ = list("BPD_allowedJobsThatNeedsTAN");
        // Unlike the other entries this one is a nested tree, so the whole set of plain classes
        // has to be admitted.
        const QVariant params =
            c.decodeObjectForKey(QStringLiteral("BPD_jobParameters"), kPlainClasses);
        if (params.isValid()) {
          // Without this test toMap would give an empty dictionary for a wrong type, and the bank
          // would seem to have no job parameters.
          if (params.metaType().id() != QMetaType::QVariantMap) {
            c.failWithReason(QStringLiteral("\"BPD_jobParameters\" is no dictionary"));
            return nullptr;
          }
          b->parameters_ = params.toMap();
        } else {
          // Clears whatever a newly made object starts with, so an archive without parameters is
          // restored as none.
          b->parameters_.reset();
        }
        // Every decoded BPD passes the cache's layout test, whatever the archive recorded.
        b->compatible_kvhbci_version_ = QStringLiteral("1.0.7");
        // Checked after the last read, because the helpers above go on after a failure; a partly
        // filled object is dropped here.
        if (c.hasFailed()) return nullptr;
        return b;
      });
}
