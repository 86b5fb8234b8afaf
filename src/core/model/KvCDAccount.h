#pragma once

#include "KvCDAccountBase.h"
#include "KvCDCachedColor.h"
#include "KvCDStoredPicture.h"

#include "NotificationCenter.h"

#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <optional>

// A bank, cash or other account of the database. Besides its stored values it gives the
// balance to show (the bank's online balance when the online relation says so), the cached
// count of newly imported transactions, the import settings per file source (in `info_dict`),
// its picture (rule of stored pictures: folder `databaseAccountImagesURL`, resource type
// "AccountImages", names starting with "#" are built-in symbols) and its colour, and holds in
// memory the bank orders last fetched from the bank.
class KvCDAccount : public KvCDAccountBase {
 public:
  explicit KvCDAccount(const kvp::EntityDescription* entity, kvp::ManagedObjectContext* context);
  ~KvCDAccount() override;

  // The relation's online amount when the account has an online relation whose
  // `show_online_amount` is empty or YES and whose `online_amount` is set; else the stored
  // balance. Not a number when neither is set.
  kvp::Decimal balance() const;
  // The stored balance, always (not a number when none).
  kvp::Decimal computedBalance() const;
  // Stores the balance with change notifications, without stamping.
  void setBalance(const kvp::Decimal& value);

  // `title`, or the localised "_ACCOUNT_WITHOUT_TITLE" when it is empty.
  QString title_for_gui() const;

  // Entries of this account with `flag` >= 10 (counted once, then cached until an undo,
  // a refresh or `resetCountOfNewTransactions`); 0 when the count fails (logged, not cached).
  qsizetype count_of_new_transactions();
  void resetCountOfNewTransactions() { m_countOfNewTransactions = -1; }

  // Import settings per file source ("csv", "mt940") under "importsettings_<source>".
  void setImportSettingsDictionaryForFileSource(const QVariantMap& dictionary,
                                                const QString& source);
  std::optional<QVariantMap> importSettingsDictionaryForFileSource(const QString& source) const;
  // The sources with stored settings; none without any.
  std::optional<QStringList> availableImportSettingsKeys() const;

  // The picture (null when none), its replacement and removal.
  QImage image();
  void setImage(const QImage& image);
  void deleteImageFile();
  // The cached picture, else `image`, else the SVG file name of the symbol ("#coins" gives
  // "coins.svg"), else "bank.svg".
  QVariant imageObjectForGui();

  // The account's colour (cached until `color` changes); none without colour data.
  std::optional<KvColor> colorObject();
  // Stores the colour's data, or none, through `setColor` (stamping).
  void setColorObject(const std::optional<KvColor>& color);
  void setColor(const QByteArray& data);

  // One line for logs.
  QString debugDescription();

  // Bank orders last reported by the bank (memory only): none until a list job of the kind
  // succeeded since the database was opened; an empty list when the bank holds none.
  std::optional<QVariantList> cached_HBCI_RecurringTransactions;
  std::optional<QVariantList> cached_HBCI_DateBasedTransactions;
  std::optional<QVariantList> cached_HBCI_SepaRecurringTransactions;
  std::optional<QVariantList> cached_HBCI_SepaDateBasedTransactions;

 protected:
  void awakeFromInsert() override;
  void awakeFromFetch() override;
  void awakeFromSnapshotEvents(int events) override;
  void didChangeValueForKey(const QString& key) override;
  // Writes the delete log of kind "Account", then gives up the picture file.
  void prepareForDeletion() override;

 private:
  void resetCountAndObserveUndo();

  KvCDCachedColor m_color;
  KvCDStoredPicture m_picture;
  qsizetype m_countOfNewTransactions = -1;
  kvp::NotificationCenter::Token m_undoObserver = 0;
};
