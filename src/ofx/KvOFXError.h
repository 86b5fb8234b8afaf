#pragma once

// The library's error interface lives with the core helpers; only its header is needed here.
#include "../core/helper/KvLibraryError.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <memory>
#include <optional>

class KvOFXError;
class KvOFXException;
using KvOFXErrorPtr = std::shared_ptr<KvOFXError>;

// The error object of the OFX library: severity, date, title, description, solution, debug
// information, domain and nested sub-errors. The core converts it through KvLibraryError.
// Built and read on one thread; not thread-safe.
class KvOFXError : public KvLibraryError {
 public:
  enum Type : qint32 { Information = 8, Warning = 16, Error = 32, Question = 64 };

  // `initWithType:`: the type and the current date; no domain.
  explicit KvOFXError(qint32 type);

  static KvOFXErrorPtr informationWithTitleDescription(const QString& title,
                                                       const QString& description);
  static KvOFXErrorPtr warningWithTitleDescription(const QString& title,
                                                   const QString& description);
  // An empty title becomes the localised "_ERROR" text of the table "KvOFX".
  static KvOFXErrorPtr errorWithTitleDescription(const QString& title, const QString& description);
  // Type 32 from a system error: title its failure reason ("_ERROR" text without one),
  // description, solution, domain and user information; null for a null error.
  static KvOFXErrorPtr errorWithNSError(const kvp::SystemError& error);
  // Type 32 from the library's exception: title its name ("_ERROR" text without one),
  // description its reason, debug information its user information; null for none.
  static KvOFXErrorPtr errorWithNSException(const KvOFXException* exception);

  // Appends `error` to the sub-errors; nothing for none or for this error itself.
  void addSubError(const KvOFXErrorPtr& error);
  // An empty slot receives `error`; a filled one gets it as sub-error. Nothing without a slot.
  static void report(KvOFXErrorPtr* slot, const KvOFXErrorPtr& error);

  qint32 type() const override { return type_; }
  QDateTime date() const override { return date_; }
  QString title() const override { return title_; }
  void setTitle(const QString& title) { title_ = title; }
  QString error_description() const override { return error_description_; }
  void setError_description(const QString& text) { error_description_ = text; }
  QString solution() const override { return solution_; }
  void setSolution(const QString& text) { solution_ = text; }
  QList<KvLibraryErrorItem> subErrors() const override;
  const QList<KvOFXErrorPtr>& ofxSubErrors() const { return subErrors_; }
  void setSubErrors(const QList<KvOFXErrorPtr>& errors) { subErrors_ = errors; }
  std::optional<QVariantMap> debugInfos() const override { return debugInfos_; }
  void setDebugInfos(const std::optional<QVariantMap>& infos) { debugInfos_ = infos; }
  QString domain() const override { return domain_; }
  void setDomain(const QString& domain) { domain_ = domain; }

  // A system error with this domain ("KvOFXError" without one), code 1, and the title, the
  // description and (when set) the solution as its localised texts.
  kvp::SystemError asNSError() const;
  // "KvError(<type word>): <title>: <description>", with " SubErrors: <n>" when there are any.
  QString description() const;
  // The multi-line text for communication logs, with the sub-errors' own log texts.
  QString logDescription() const;

  // "INFORMATION", "WARNING", "ERROR", "QUESTION" or "UNKNOWN".
  static QString typeWord(qint32 type);

 private:
  static QString errorText();

  qint32 type_;
  QDateTime date_;
  QString title_;
  QString error_description_;
  QString solution_;
  QList<KvOFXErrorPtr> subErrors_;
  std::optional<QVariantMap> debugInfos_;
  QString domain_;
};
