#pragma once

// Header only: the banking libraries use it without linking the core helpers.
#include "KvErrorTypeWord.h"
#include "KvLibraryError.h"

#include "Localization.h"
#include "PropertyListDescription.h"
#include "SystemError.h"

#include <QtCore/QDateTime>
#include <QtCore/QLatin1StringView>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <memory>
#include <optional>

// What the error objects of the FinTS and the OFX libraries have in common: severity, creation
// moment, title, description, solution, debug information, domain and nested sub-errors, the
// factories, the slot rule, the texts and the conversion into a system error.
//
// `Derived` is the library's own error class, constructible from a type, and tells (it may keep
// these private and befriend this class):
//   static constexpr QLatin1StringView kStringTable;    // the table of the "_ERROR" text
//   static constexpr QLatin1StringView kDefaultDomain;  // asNSError's domain without one
//   static constexpr QLatin1StringView kSubErrorLead;   // before "<n> SubError: " in the log
//   static QString logMoment(const QDateTime& date);    // the creation moment in the log
//
// Built and read on one thread; not thread-safe.
template <class Derived>
class KvLibraryErrorBase : public KvLibraryError {
 public:
  using Ptr = std::shared_ptr<Derived>;

  enum Type : qint32 { Information = 8, Warning = 16, Error = 32, Question = 64 };

  static Ptr informationWithTitleDescription(const QString& title, const QString& description) {
    return withTitleDescription(Information, title, description);
  }
  static Ptr warningWithTitleDescription(const QString& title, const QString& description) {
    return withTitleDescription(Warning, title, description);
  }
  // An empty title becomes the localised "_ERROR" text.
  static Ptr errorWithTitleDescription(const QString& title, const QString& description) {
    return withTitleDescription(Error, title.isEmpty() ? errorText() : title, description);
  }
  // Type 32 from a system error: title from its failure reason ("_ERROR" text without one),
  // description, solution, domain and user information; none for a null error.
  static Ptr errorWithNSError(const kvp::SystemError& systemError) {
    if (systemError.isNull()) return nullptr;
    const QString reason = systemError.localizedFailureReason();
    Ptr error = withTitleDescription(Error, reason.isEmpty() ? errorText() : reason,
                                     systemError.localizedDescription());
    const QString suggestion = systemError.localizedRecoverySuggestion();
    if (!suggestion.isEmpty()) error->solution_ = suggestion;
    error->domain_ = systemError.domain();
    error->debugInfos_ = systemError.userInfo();
    return error;
  }

  // Appends `error` to the sub-errors; nothing for none or for this error itself.
  void addSubError(const Ptr& error) {
    if (!error || error.get() == this) return;
    subErrors_.append(error);
  }
  // An empty slot receives `error`; a filled one gets it as sub-error. Nothing without a slot.
  static void report(Ptr* slot, const Ptr& error) {
    if (!slot || !error) return;
    if (*slot)
      (*slot)->addSubError(error);
    else
      *slot = error;
  }

  qint32 type() const override { return type_; }
  QDateTime date() const override { return date_; }
  QString title() const override { return title_; }
  void setTitle(const QString& title) { title_ = title; }
  QString error_description() const override { return error_description_; }
  void setError_description(const QString& text) { error_description_ = text; }
  QString solution() const override { return solution_; }
  void setSolution(const QString& text) { solution_ = text; }
  QList<KvLibraryErrorItem> subErrors() const override {
    QList<KvLibraryErrorItem> items;
    for (const Ptr& sub : subErrors_) items.append(std::shared_ptr<const KvLibraryError>(sub));
    return items;
  }
  std::optional<QVariantMap> debugInfos() const override { return debugInfos_; }
  void setDebugInfos(const std::optional<QVariantMap>& infos) { debugInfos_ = infos; }
  QString domain() const override { return domain_; }
  void setDomain(const QString& domain) { domain_ = domain; }

  // A system error of the domain (the library's default without one), code 1: the title as
  // localised description, the description as failure reason, the solution (when set) as
  // recovery suggestion.
  kvp::SystemError asNSError() const {
    QVariantMap info{{kvp::SystemError::LocalizedDescriptionKey, title_},
                     {kvp::SystemError::LocalizedFailureReasonErrorKey, error_description_}};
    if (!solution_.isNull())
      info.insert(kvp::SystemError::LocalizedRecoverySuggestionErrorKey, solution_);
    return kvp::SystemError(domain_.isEmpty() ? QString(Derived::kDefaultDomain) : domain_, 1,
                            info);
  }

  // "KvError(<type word>): <title>: <description>", with " SubErrors: <n>" when there are any.
  QString description() const {
    QString text =
        QStringLiteral("KvError(%1): %2: %3").arg(typeWord(type_), title_, error_description_);
    if (!subErrors_.isEmpty()) text += QStringLiteral(" SubErrors: %1").arg(subErrors_.size());
    return text;
  }
  // The log text: type word and creation moment, title, description, solution and debug
  // information when present, then each sub-error's own log text, nested.
  QString logDescription() const {
    QString text = QStringLiteral("---- ") + typeWord(type_);
    if (date_.isValid()) text += QLatin1Char(' ') + Derived::logMoment(date_);
    text += QStringLiteral(" ----");
    text += QStringLiteral("\n   Title: ") + title_;
    text += QStringLiteral("\n   Description: ") + error_description_;
    if (!solution_.isNull()) text += QStringLiteral("\n   Solution: ") + solution_;
    if (debugInfos_)
      text += QStringLiteral("\n   DebugInfos: ") +
              kvp::PropertyListDescription::describe(*debugInfos_);
    for (qsizetype i = 0; i < subErrors_.size(); ++i)
      text += QString(Derived::kSubErrorLead) +
              QStringLiteral("%1 SubError: %2").arg(i).arg(subErrors_.at(i)->logDescription());
    return text;
  }

 protected:
  // The type and the current moment; everything else empty.
  explicit KvLibraryErrorBase(qint32 type) : type_(type), date_(QDateTime::currentDateTime()) {}

  // The localised "_ERROR" text of the library's table.
  static QString errorText() {
    return kvp::Localization::localizedStringOrEmpty(QStringLiteral("_ERROR"),
                                                     QString(Derived::kStringTable));
  }
  // "INFORMATION", "WARNING", "ERROR", "QUESTION" or "UNKNOWN".
  static QString typeWord(qint32 type) { return kvErrorTypeWord(type); }
  static Ptr withTitleDescription(qint32 type, const QString& title, const QString& description) {
    auto error = std::make_shared<Derived>(type);
    error->title_ = title;
    error->error_description_ = description;
    return error;
  }

  const QList<Ptr>& librarySubErrors() const { return subErrors_; }
  void setLibrarySubErrors(const QList<Ptr>& errors) { subErrors_ = errors; }

 private:
  qint32 type_;
  QDateTime date_;
  QString title_;
  QString error_description_;
  QString solution_;
  QList<Ptr> subErrors_;
  std::optional<QVariantMap> debugInfos_;
  QString domain_;
};
