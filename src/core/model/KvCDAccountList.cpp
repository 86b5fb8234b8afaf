/*
 * Implements a folder of the account tree: its cached colour and the collection of the accounts
 * below it. Counting and listing share one recursive walk, which carries the result list and the
 * set of folders already entered. Nothing of the walk is cached, so each call goes through the
 * tree again.
 */
#include "KvCDAccountList.h"

#include "KvCDAccount.h"

std::optional<KvColor> KvCDAccountList::colorObject() { return m_color.colorFromData(color()); }

void KvCDAccountList::setColorObject(const std::optional<KvColor>& color) {
  if (color) {
    setColor(color->data());
    return;
  }
  // The primitive write below bypasses setColor, so the cache has to be dropped by hand.
  m_color.clear();
  setPrimitiveValueForKey(QVariant(), QStringLiteral("color"));
}

void KvCDAccountList::setColor(const QByteArray& data) {
  m_color.clear();
  KvCDAccountListBase::setColor(data);
}

qsizetype KvCDAccountList::countOfIncludedAccounts() const { return allIncludesAccounts().size(); }

QList<KvCDAccount*> KvCDAccountList::allIncludesAccounts() const {
  QList<KvCDAccount*> accounts;
  QSet<const KvCDAccountList*> visited;
  collectAccounts(&accounts, &visited);
  return accounts;
}

void KvCDAccountList::collectAccounts(QList<KvCDAccount*>* accounts,
                                      QSet<const KvCDAccountList*>* visited) const {
  // A folder that contains itself (possible in data from another device) is walked once.
  if (visited->contains(this)) return;
  visited->insert(this);
  // If folder A holds account x and folder B, and B holds account y and A again, the result is x,
  // y.
  for (KvCDAccountListObject* element : listObjects()) {
    if (auto* account = dynamic_cast<KvCDAccount*>(element))
      accounts->append(account);
    else if (auto* folder = dynamic_cast<KvCDAccountList*>(element))
      folder->collectAccounts(accounts, visited);
  }
}

void KvCDAccountList::didChangeValueForKey(const QString& key) {
  KvCDAccountListBase::didChangeValueForKey(key);
  // Undo and merge write the colour without the setter.
  if (key == QLatin1String("color")) m_color.clear();
}

void KvCDAccountList::prepareForDeletion() {
  KvCDAccountListBase::prepareForDeletion();
  logDeletionOfKind(EntityName);
}
