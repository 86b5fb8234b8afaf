#pragma once

#include "KvHBCIParameterObject.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <optional>

class KvHBCIError;
using KvHBCIErrorPtr = std::shared_ptr<KvHBCIError>;

// Every business transaction the library runs has a kind of its own. Callers that pick a request
// segment or recognise an internal job compare kinds, never codes and never base classes: a
// subclass answers its own kind, so it never passes as its superclass.
enum class KvHBCIJobKind {
  Base,
  HKSAL,
  HKKAZ,
  DKKKS,
  DKKKU,
  HKSPA,
  HKTAB,
  HKKIF,
  HKDAB,
  HKTUB,
  HKCSB,
  HKCDB,
  HKUEB,
  HKUMB,
  HKDAE,
  HKDAN,
  HKDAL,
  HKTUE,
  HKTUA,
  HKTUL,
  HKCCS,
  HKCUM,
  HKCSE,
  HKCSA,
  HKCSL,
  HKCDE,
  HKCDN,
  HKCDL,
  HKCCM,
  ChangePIN,
  HKPSP,
  StandardAccountSync,
  UpdateBpdUpd,
  GetBDPAnonymous,
};

// The values of one banking job: its code, the bank's parameters for it, what the user or the
// system entered, and the check that runs before anything is sent. Plain value objects with
// public fields (absent fields are none); the code, answer code, kind and flags belong to the
// class and never change.
class KvHBCIJobValues {
 public:
  explicit KvHBCIJobValues(std::shared_ptr<KvHBCIParameterObject> parameterObject = nullptr);
  virtual ~KvHBCIJobValues();
  KvHBCIJobValues(const KvHBCIJobValues&);
  KvHBCIJobValues& operator=(const KvHBCIJobValues&);

  virtual KvHBCIJobKind kind() const { return KvHBCIJobKind::Base; }
  // The segment code of the request; the placeholder text for a class that sets none.
  virtual QString jobCode() const { return placeholderJobCode(); }
  // The code of the answer segment a query expects; nothing reads it.
  virtual std::optional<QString> jobResultCode() const { return std::nullopt; }
  virtual bool isGetterJob() const { return false; }
  virtual bool isSepaJob() const { return false; }
  // True when the job may be sent. On failure `errorSlot` (may be null) receives the error: an
  // empty slot gets it, a filled one gets it as a sub-error. Never throws.
  virtual bool validValues(KvHBCIErrorPtr* errorSlot) const;

  // The German name of the code from the segment-name table, none without an entry; looked up
  // once and kept.
  std::optional<QString> jobName() const;
  bool isMultiMessageJob() const { return subJobs.size() > 1; }

  static QString placeholderJobCode();

  // The shared field checks: each adds at most one sub-error to `collector`.
  // True (and a sub-error) for an absent or empty value.
  static bool isNullOrEmpty(const std::optional<QString>& value, const QString& fieldName,
                            KvHBCIError& collector);
  // True when the trimmed value is digits only (an absent or empty value passes).
  static bool isNumeric(const std::optional<QString>& value, const QString& fieldName,
                        KvHBCIError& collector);
  // True when the installed DTAUS conversion accepts the value; an absent value fails.
  static bool isDTAUSString(const std::optional<QString>& value, const QString& fieldName,
                            KvHBCIError& collector);

  // The localised texts of the table "KvHBCI" (empty when missing).
  static QString localized(const char* key);
  // A localised text used as a format: each "%@" takes the next argument.
  static QString withArguments(QString format, const QStringList& arguments);
  static QString invalidValueErrorTitle() { return localized("_INVALID_VALUE"); }
  static QString invalidLengthErrorMsg() { return localized("_VALUE_HAS_INVALID_LENGTH"); }
  static QString invalidCharactersErrorMsg() {
    return localized("_VALUE_CONTAINS_INVALID_CHARACTERS");
  }

  // The bank's parameters of the job at the chosen version; may be absent.
  std::shared_ptr<KvHBCIParameterObject> jobParameters;
  std::optional<quint32> forceSegmentVersion;
  std::optional<QString> fallbackBIC;
  std::optional<QString> fallbackIBAN;
  // Parts of a compound job, in order; empty for ordinary jobs.
  QList<std::shared_ptr<KvHBCIJobValues>> subJobs;

 protected:
  // The base check: a parameter object must be present, else the localised missing-parameters
  // error naming `codeText` (the job code unless given).
  bool validParameters(KvHBCIErrorPtr* errorSlot,
                       const std::optional<QString>& codeText = std::nullopt) const;
  // The same test with the fixed English "Missing Job Parameters" error of the list requests.
  bool validParametersFixedMessage(KvHBCIErrorPtr* errorSlot) const;
  // The collecting "_SOME_VALUES_ARE_INVALID" error of the value checks.
  static KvHBCIErrorPtr makeCollector();
  // Hands a collector with sub-errors on to the slot; true when it has none.
  static bool handOn(const KvHBCIErrorPtr& collector, KvHBCIErrorPtr* errorSlot);

 protected:
  // The looked-up name, once known; a fixed-name job sets it at creation.
  mutable std::optional<std::optional<QString>> jobName_;
};
