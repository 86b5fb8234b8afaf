#pragma once

#include "KvCDAccountListBase.h"
#include "KvCDCachedColor.h"

#include <QtCore/QList>
#include <QtCore/QSet>

#include <optional>

class KvCDAccount;

// A folder of the account tree (the root folder is the user's `mainAccountList`). Changes of
// its `listObjects` do not stamp it.
class KvCDAccountList : public KvCDAccountListBase {
 public:
  using KvCDAccountListBase::KvCDAccountListBase;

  // The folder's colour (cached until `color` changes); none without colour data.
  std::optional<KvColor> colorObject();
  // Stores the colour's data (stamping); none clears the colour without a stamp.
  void setColorObject(const std::optional<KvColor>& color);
  // Drops the cached colour, then stores the data (stamping).
  void setColor(const QByteArray& data);

  // Accounts in this folder and all its sub-folders.
  qsizetype countOfIncludedAccounts() const;
  // Those accounts depth-first in organizer order.
  QList<KvCDAccount*> allIncludesAccounts() const;

 protected:
  void didChangeValueForKey(const QString& key) override;
  // Writes the delete log of kind "AccountList".
  void prepareForDeletion() override;

 private:
  void collectAccounts(QList<KvCDAccount*>* accounts, QSet<const KvCDAccountList*>* visited) const;

  KvCDCachedColor m_color;
};
