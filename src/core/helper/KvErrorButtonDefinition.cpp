/*
 * Keeps what an alert button shows and sends, and carries out its action. Getters hand out copies
 * taken under the lock and setters replace the value under it, so two calls in a row may see
 * different states. perform() instead takes all it needs in one go and runs the action after the
 * lock is released.
 */
#include "KvErrorButtonDefinition.h"

KvErrorButtonDefinition::KvErrorButtonDefinition(const QString& name) : name_(name) {}

QString KvErrorButtonDefinition::name() const {
  std::lock_guard lock(mutex_);
  return name_;
}
void KvErrorButtonDefinition::setName(const QString& name) {
  std::lock_guard lock(mutex_);
  name_ = name;
}
QString KvErrorButtonDefinition::shortName() const {
  std::lock_guard lock(mutex_);
  return shortName_;
}
void KvErrorButtonDefinition::setShortName(const QString& shortName) {
  std::lock_guard lock(mutex_);
  shortName_ = shortName;
}
QObject* KvErrorButtonDefinition::target() const {
  std::lock_guard lock(mutex_);
  // The QPointer gives null once the target is destroyed. The lock does not keep the object alive
  // after the return.
  return target_.data();
}
void KvErrorButtonDefinition::setTarget(QObject* target) {
  std::lock_guard lock(mutex_);
  target_ = target;
}
KvErrorButtonDefinition::Action KvErrorButtonDefinition::action() const {
  std::lock_guard lock(mutex_);
  return action_;
}
void KvErrorButtonDefinition::setAction(const Action& action) {
  std::lock_guard lock(mutex_);
  action_ = action;
}
QVariant KvErrorButtonDefinition::parameterObject() const {
  std::lock_guard lock(mutex_);
  return parameterObject_;
}
void KvErrorButtonDefinition::setParameterObject(const QVariant& parameterObject) {
  std::lock_guard lock(mutex_);
  parameterObject_ = parameterObject;
}
QString KvErrorButtonDefinition::keyEquivalent() const {
  std::lock_guard lock(mutex_);
  return keyEquivalent_;
}
void KvErrorButtonDefinition::setKeyEquivalent(const QString& keyEquivalent) {
  std::lock_guard lock(mutex_);
  keyEquivalent_ = keyEquivalent;
}
qint32 KvErrorButtonDefinition::mode() const {
  std::lock_guard lock(mutex_);
  return mode_;
}
void KvErrorButtonDefinition::setMode(qint32 mode) {
  std::lock_guard lock(mutex_);
  mode_ = mode;
}
KvErrorButtonDefinition::Role KvErrorButtonDefinition::role() const {
  std::lock_guard lock(mutex_);
  return role_;
}
void KvErrorButtonDefinition::setRole(Role role) {
  std::lock_guard lock(mutex_);
  role_ = role;
}

bool KvErrorButtonDefinition::perform() const {
  Action action;
  QObject* target = nullptr;
  QVariant parameter;
  {
    // One lock for all three values, so a setter on another thread cannot pair an old action with
    // a new target.
    std::lock_guard lock(mutex_);
    action = action_;
    target = target_.data();
    parameter = parameterObject_;
  }
  // Calling an empty std::function would throw.
  if (!action) return false;
  // Runs unlocked, since an action that uses this button's getters or setters would otherwise
  // deadlock on the non-recursive mutex. The target may be null here.
  action(target, parameter);
  return true;
}
