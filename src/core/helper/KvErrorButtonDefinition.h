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
  // What choosing the button does to what the user has. A Destructive button deletes, discards,
  // sends or overwrites; a Keeps button leaves everything as it is (back to the form, later,
  // don't send), as the way out does. In a question with a Destructive button the alert makes
  // the Keeps button (else the way out) the one Return presses and the focus starts on, never
  // the Destructive one.
  enum Role : qint32 { Ordinary = 0, Keeps = 1, Destructive = 2 };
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
  Role role() const;
  void setRole(Role role);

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
  Role role_ = Ordinary;
};
