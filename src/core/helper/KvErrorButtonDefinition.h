#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <functional>
#include <mutex>

// One alert button of a KvError.
// Thread-safety: every property is read and written under the definition's own lock.
class KvErrorButtonDefinition {
 public:
  enum Mode : qint32 { ActionButton = 0, OkButton = 1, CancelButton = 2 };
  // The action sent when the button is chosen; it receives the button's parameter object.
  using Action = std::function<void(QObject* target, const QVariant& parameterObject)>;

  // Stores the name; the mode is CancelButton until the caller sets another.
  explicit KvErrorButtonDefinition(const QString& name = QString());

  QString name() const;
  void setName(const QString& name);
  QString shortName() const;
  void setShortName(const QString& shortName);
  // Receiver of the action; held weakly (the alert does not keep it alive).
  QObject* target() const;
  void setTarget(QObject* target);
  Action action() const;
  void setAction(const Action& action);
  QVariant parameterObject() const;
  void setParameterObject(const QVariant& parameterObject);
  QString keyEquivalent() const;
  void setKeyEquivalent(const QString& keyEquivalent);
  qint32 mode() const;
  void setMode(qint32 mode);

  // Sends the action to the target (when there is an action); true when one was sent.
  bool perform() const;

 private:
  mutable std::mutex mutex_;
  QString name_;
  QString shortName_;
  QPointer<QObject> target_;
  Action action_;
  QVariant parameterObject_;
  QString keyEquivalent_;
  qint32 mode_ = CancelButton;
};
