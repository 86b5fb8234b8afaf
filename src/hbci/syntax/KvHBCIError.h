#pragma once

// The library's error interface lives with the core helpers; only its header is needed here.
#include "../../core/helper/KvLibraryError.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <memory>
#include <optional>

class KvHBCIError;
using KvHBCIErrorPtr = std::shared_ptr<KvHBCIError>;

// The error object of the FinTS library: severity, title, description, solution, debug
// information, domain and nested sub-errors. The core converts it through KvLibraryError.
// Built and read on one thread; not thread-safe.
class KvHBCIError : public KvLibraryError {
 public:
  enum Type : qint32 { Information = 8, Warning = 16, Error = 32, Question = 64 };

  explicit KvHBCIError(qint32 type);

  static KvHBCIErrorPtr informationWithTitleDescription(const QString& title,
                                                        const QString& description);
  static KvHBCIErrorPtr warningWithTitleDescription(const QString& title,
                                                    const QString& description);
  // An empty title becomes the localised "_ERROR" text.
  static KvHBCIErrorPtr errorWithTitleDescription(const QString& title, const QString& description);
  // Type 32 from a system error: title from its failure reason ("_ERROR" text without one),
  // description, solution, domain and user information; none for a null error.
  static KvHBCIErrorPtr errorWithNSError(const kvp::SystemError& error);
  // Type 32 from an exception caught while building a message: title from its name ("_ERROR"
  // text without one), description from its reason, debug information from its details; no
  // domain.
  static KvHBCIErrorPtr errorWithException(
      const QString& name, const QString& reason,
      const std::optional<QVariantMap>& userInfo = std::nullopt);

  // Appends `error` to the sub-errors; nothing for none or for this error itself.
  void addSubError(const KvHBCIErrorPtr& error);
  // An empty slot receives `error`; a filled one gets it as sub-error. Nothing without a slot.
  static void report(KvHBCIErrorPtr* slot, const KvHBCIErrorPtr& error);

  qint32 type() const override { return type_; }
  QDateTime date() const override { return date_; }
  QString title() const override { return title_; }
  void setTitle(const QString& title) { title_ = title; }
  QString error_description() const override { return error_description_; }
  void setError_description(const QString& text) { error_description_ = text; }
  QString solution() const override { return solution_; }
  void setSolution(const QString& text) { solution_ = text; }
  QList<KvLibraryErrorItem> subErrors() const override;
  const QList<KvHBCIErrorPtr>& hbciSubErrors() const { return subErrors_; }
  std::optional<QVariantMap> debugInfos() const override { return debugInfos_; }
  void setDebugInfos(const std::optional<QVariantMap>& infos) { debugInfos_ = infos; }
  QString domain() const override { return domain_; }
  void setDomain(const QString& domain) { domain_ = domain; }

  // "KvError(<type word>): <title>: <description>", with " SubErrors: <n>" when there are any.
  QString description() const;
  // The log text: type word and creation moment, title, description, solution and debug
  // information when present, then each sub-error's own log text, nested.
  QString logDescription() const;
  // A system error of the domain ("KvHBCIError" without one), code 1: the title as localised
  // description, the description as failure reason, the solution as recovery suggestion.
  kvp::SystemError asNSError() const;

 private:
  static QString errorText();
  QString typeWord() const;

  qint32 type_;
  QDateTime date_;
  QString title_;
  QString error_description_;
  QString solution_;
  QList<KvHBCIErrorPtr> subErrors_;
  std::optional<QVariantMap> debugInfos_;
  QString domain_;
};
