#pragma once

#include "KeyedArchivable.h"
#include "KvErrorButtonDefinition.h"
#include "KvLibraryError.h"
#include "SystemError.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtGui/QImage>

#include <memory>
#include <mutex>
#include <optional>

class KvError;
using KvErrorPtr = std::shared_ptr<KvError>;

namespace kvp {
class KeyedUnarchiver;
}

// The one error object of the program: every failure, question, warning and information shown
// to the user. Errors are shared (KvErrorPtr). Information, warning and error made by the
// factory functions are handed to the shared error logger; questions never are.
//
// Error out-parameters are `KvErrorPtr* error` (may be null). Fill them with
// KvError::chainError: an empty slot receives the error, an occupied one gets it as a sub-error.
//
// Thread-safety: each property is read and written under the error's own lock (a reader never
// sees a half-written value); the lists are copied out, so changing them from two threads at
// once is still the caller's business.
class KvError : public kvp::KeyedArchivable, public std::enable_shared_from_this<KvError> {
 public:
  enum Type : qint32 { Information = 8, Warning = 16, Error = 32, Question = 64 };

  // initWithType: the date is now, everything else empty; not logged.
  explicit KvError(qint32 type);
  static KvErrorPtr initWithType(qint32 type);

  static KvErrorPtr questionWithInfoText(const QString& title, const QString& infoText);
  static KvErrorPtr informationWithTitleDescription(const QString& title,
                                                    const QString& description);
  static KvErrorPtr warningWithTitleDescription(const QString& title, const QString& description);
  // An empty or missing title becomes the localised "_ERROR".
  static KvErrorPtr errorWithTitleDescription(const QString& title, const QString& description);

  // Conversions; a null source gives no error.
  static KvErrorPtr errorWithNSError(const kvp::SystemError& error);
  static KvErrorPtr errorWithKvHBCIErrorAddToLogger(const KvLibraryErrorItem& error,
                                                    bool addToLogger);
  static KvErrorPtr errorWithKvOFXErrorAddToLogger(const KvLibraryErrorItem& error,
                                                   bool addToLogger);
  static KvErrorPtr errorWithKvHBCIError(const KvLibraryErrorItem& error);
  static KvErrorPtr errorWithKvOFXError(const KvLibraryErrorItem& error);

  // Hands `error` to the shared logger when one exists.
  static void addErrorToLogger(const KvErrorPtr& error);

  // The chaining rule of error slots: an empty slot receives `error`; an occupied one gets it
  // as a sub-error. A null slot or error does nothing.
  static void chainError(KvErrorPtr* slot, const KvErrorPtr& error);

  // Building. Adding the error to itself is ignored.
  void addSubError(const KvErrorPtr& error);
  void addSubErrorOnFirstPlace(const KvErrorPtr& error);
  // An action button; `role` says whether choosing it deletes, discards, sends or overwrites
  // (Destructive: never the alert's default) or keeps everything as it is (Keeps).
  std::shared_ptr<KvErrorButtonDefinition> addButtonWithNameTargetActionParameterObject(
      const QString& name, QObject* target, const KvErrorButtonDefinition::Action& action,
      const QVariant& parameterObject,
      KvErrorButtonDefinition::Role role = KvErrorButtonDefinition::Ordinary);
  std::shared_ptr<KvErrorButtonDefinition> addButtonWithNameShortNameTargetActionParameterObject(
      const QString& name, const QString& shortName, QObject* target,
      const KvErrorButtonDefinition::Action& action, const QVariant& parameterObject,
      KvErrorButtonDefinition::Role role = KvErrorButtonDefinition::Ordinary);
  std::shared_ptr<KvErrorButtonDefinition> addOkButtonWithTitle(const QString& title);
  std::shared_ptr<KvErrorButtonDefinition> addCancelButton();

  // Accessors. Texts that are null mean "not set".
  qint32 type() const;
  QDateTime date() const;
  QString title() const;
  void setTitle(const QString& title);
  QString error_description() const;
  void setError_description(const QString& description);
  QString solution() const;
  void setSolution(const QString& solution);
  QImage image() const;
  void setImage(const QImage& image);
  QList<KvErrorPtr> subErrors() const;
  void setSubErrors(const QList<KvErrorPtr>& subErrors);
  std::optional<QVariantMap> debugInfos() const;
  void setDebugInfos(const std::optional<QVariantMap>& debugInfos);
  QString domain() const;
  void setDomain(const QString& domain);
  QList<std::shared_ptr<KvErrorButtonDefinition>> buttonDefinitions() const;
  // Replaces the date (the conversions copy their source's date).
  void privateSetDate(const QDateTime& date);

  // "INFORMATION", "WARNING", "ERROR", "QUESTION" or "UNKNOWN".
  static QString typeWord(qint32 type);
  // "KvError(<type word>): <title> <description>" and "SubErrors: <n>" when there are any.
  QString description() const;
  // The multi-line text the error logger writes.
  QString logDescription() const;

  // Keyed archive (alert buttons are not archived).
  QStringList archiveClassChain() const override;
  void encodeWithCoder(kvp::KeyedArchiver& coder) const override;
  // Lets `coder` read KvError objects.
  static void registerArchiveClass(kvp::KeyedUnarchiver& coder);
  QByteArray archivedData(kvp::SystemError* error = nullptr) const;
  // The error of an archive made by archivedData; none (and an error in `error`) when the data
  // is no such archive.
  static KvErrorPtr errorFromArchivedData(const QByteArray& data, KvErrorPtr* error = nullptr);

 private:
  static KvErrorPtr convertLibraryError(const KvLibraryErrorItem& error, bool addToLogger);
  static KvErrorPtr convertLibraryError(const KvLibraryErrorItem& error, bool addToLogger,
                                        QList<const KvLibraryError*>& path);
  void appendLogDescription(QString& out, QList<const KvError*>& path) const;

  mutable std::mutex mutex_;
  const qint32 type_;
  QDateTime date_;
  QString title_;
  QString error_description_;
  QString solution_;
  QImage image_;
  QList<KvErrorPtr> subErrors_;
  std::optional<QVariantMap> debugInfos_;
  QString domain_;
  QList<std::shared_ptr<KvErrorButtonDefinition>> errorButtons_;
};
