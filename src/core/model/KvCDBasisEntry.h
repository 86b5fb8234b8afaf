#pragma once

#include "KvCDBasisEntryBase.h"

#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <memory>
#include <optional>

class KvCDAccount;

// What transactions and splits share: amount, texts, category, transfer partner, tags,
// attachments and the archive of raw import data (`info_dict`: one dictionary per data source
// under "import_<source>"). The presence tests of import data are cached in memory and
// forgotten on fetch and whenever `info_dict` changes (also by undo and merge). The unpacked
// archive is kept too and reused only while the stored bytes are unchanged.
class KvCDBasisEntry : public KvCDBasisEntryBase {
 public:
  using KvCDBasisEntryBase::KvCDBasisEntryBase;

  // The booking's date and account (from the day balance or the transaction); none here.
  virtual QDateTime date() const { return {}; }
  virtual KvCDAccount* account() const { return nullptr; }

  QString title_not_nil() const;
  bool isCircaAmount() const { return false; }
  // The first present of transfer_entry, transfer_account_relation, transfer_contact and a
  // non-empty transfer_text (as QString in the variant); null otherwise.
  QVariant transfer_partner_relevant_object() const;
  // Display text of the transfer partner.
  virtual QString transfer_partner_description() const;
  virtual QString localizedHTMLdescription() const { return QStringLiteral("KvCDBasisEntry"); }

  // The import data of one source; none without archive (a damaged one is logged).
  std::optional<QVariantMap> importDataDictionaryForDataSource(const QString& source) const;
  // Stores the import data of one source (stamping); a damaged archive is replaced.
  void setImportDataDictionaryForDataSource(const QVariantMap& dictionary, const QString& source);
  // The archive the call above stores for `dictionary` in an entry without import data; an
  // import creating many entries makes it ahead, on its own thread (no entry is read).
  static QByteArray importDataArchiveForDataSource(const QVariantMap& dictionary,
                                                   const QString& source);
  // Stores `archive`, made by importDataArchiveForDataSource from `dictionary` and `source`, in
  // an entry without import data; an entry holding some has `dictionary` added to it.
  void setImportDataArchiveForDataSource(const QByteArray& archive, const QVariantMap& dictionary,
                                         const QString& source);
  // The sources with import data; none without any.
  std::optional<QStringList> availableImportDataKeys() const;

  bool hasHBCIImportData() const;
  bool hasKavaro3HBCIImportData() const;
  bool hasOFXImportData() const;
  bool hasCSVImportData() const;
  bool hasQIFImportData() const;
  bool hasMT940ImportData() const;

  // The object's identity followed by its import data, for logs.
  QString debugDescription() const;

 protected:
  void awakeFromFetch() override;
  void willChangeValueForKey(const QString& key) override;
  void didTurnIntoFault() override;

  // The transfer text of a booking with a counter-booking: "to" when the money leaves.
  static QString transferAccountText(const KvCDBasisEntry* counterBooking, bool moneyLeaves);

 private:
  enum Presence : quint8 { Unknown = 0, Yes = 1, No = 2 };
  enum Family { HBCI, Kavaro3HBCI, OFX, CSV, QIF, MT940File, FamilyCount };
  bool presence(Family family) const;
  void resetPresence();

  mutable Presence m_presence[FamilyCount] = {};

  // The dictionary of `info_dict`, unpacked once and kept with the bytes it came from. Kept
  // apart from the object: few of the objects of a long list are ever unpacked, and a merge
  // holds every transaction of two databases.
  std::optional<QVariantMap> unpackedInfoDict() const;
  void forgetUnpacked() const;
  struct Unpacked {
    QVariantMap dictionary;
    QByteArray archive;
  };
  mutable std::unique_ptr<Unpacked> m_unpacked;
};
