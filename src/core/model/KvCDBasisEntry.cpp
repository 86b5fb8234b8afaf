/*
 * Reads and writes the import data of a booking and words its transfer partner. Every read of
 * import data goes through `unpackedInfoDict`, which keeps the last unpacked archive with its
 * bytes. Writers change a copy of that dictionary, archive it again and then reset the presence
 * flags. The flags answer the import tests without unpacking again, and they are the one cache
 * that needs an explicit reset when the archive changes.
 */
#include "KvCDBasisEntry.h"

#include "KvCDAccount.h"
#include "KvCDAccountRelationship.h"
#include "KvCDContact.h"

#include "EntityDescription.h"
#include "Localization.h"
#include "PropertyListDescription.h"

namespace {

const QString kImportPrefix = QStringLiteral("import_");

QString nonEmpty(const QString& text, const QString& fallback) {
  return text.isEmpty() ? fallback : text;
}

}  // namespace

QString KvCDBasisEntry::title_not_nil() const {
  const QString text = title();
  return text.isNull() ? QStringLiteral("") : text;
}

QVariant KvCDBasisEntry::transfer_partner_relevant_object() const {
  if (kvp::ManagedObject* entry = transfer_entry()) return QVariant::fromValue(entry);
  if (kvp::ManagedObject* relation = transfer_account_relation())
    return QVariant::fromValue(relation);
  if (kvp::ManagedObject* contact = transfer_contact()) return QVariant::fromValue(contact);
  const QString text = transfer_text();
  return text.isEmpty() ? QVariant() : QVariant(text);
}

// `counterBooking` must not be null, but its account may be: a missing account and an empty title
// give the same placeholder. The name replaces the "%@" in the localised text.
QString KvCDBasisEntry::transferAccountText(const KvCDBasisEntry* counterBooking,
                                            bool moneyLeaves) {
  const KvCDAccount* account = counterBooking->account();
  const QString name =
      account && !account->title().isEmpty() ? account->title() : kvp::tr("_ACCOUNT_WITHOUT_TITLE");
  return kvp::tr(moneyLeaves ? "_TRANSFER_TO_ACCOUNT" : "_TRANSFER_FROM_ACCOUNT")
      .replace(QStringLiteral("%@"), name);
}

// Tries the sources from most to least specific. A counter-booking decides alone, and a negative
// amount means the money leaves. Without a contact the plain transfer text is used. Otherwise the
// contact's name is taken, then the names from the bank data, then the contact's other names, and
// last a placeholder.
QString KvCDBasisEntry::transfer_partner_description() const {
  if (const KvCDBasisEntry* counterBooking = transfer_entry())
    return transferAccountText(counterBooking, amount().isNegative());
  const KvCDContact* contact = transfer_contact();
  if (!contact) return transfer_text().isEmpty() ? QStringLiteral("") : transfer_text();

  QString name = contact->representation_name();
  if (name.isEmpty()) {
    const std::optional<QVariantMap> data =
        importDataDictionaryForDataSource(QStringLiteral("hbci_mt940"));
    const QStringList partners =
        data ? data->value(QStringLiteral("names_of_transfer_partner")).toStringList()
             : QStringList();
    // Two partners "A" and "B" give "A, B"; an empty list gives an empty text and leaves the name
    // as it was.
    const QString joined = partners.join(QStringLiteral(", "));
    if (!joined.isEmpty()) name = joined;
  }
  if (const KvCDAccountRelationship* relation = transfer_account_relation()) {
    // The national number wins over the IBAN, and the bank code over the BIC. A relation with
    // account "123" and neither bank code nor BIC gives "Name (123, -)"; with neither number nor
    // bank the brackets are left out.
    const QString number = nonEmpty(relation->account_id(), relation->iban());
    const QString bank = nonEmpty(relation->bank_id(), relation->bic());
    if (name.isEmpty()) name = contact->representation_name_no_nickname_with_other_name();
    if (!number.isEmpty() || !bank.isEmpty())
      name = QStringLiteral("%1 (%2, %3)")
                 .arg(name, nonEmpty(number, QStringLiteral("-")),
                      nonEmpty(bank, QStringLiteral("-")));
  }
  if (!name.isEmpty()) return name;
  const QString others = contact->representation_name_with_other_names();
  return others.isEmpty() ? kvp::tr("_CONTACT_WITHOUT_NAME") : others;
}

std::optional<QVariantMap> KvCDBasisEntry::unpackedInfoDict() const {
  const QByteArray archive = info_dict();
  // The unpacked dictionary is a function of the archive's bytes alone, so it is reused only
  // while the stored bytes are the same; any change (by an edit, undo, merge or a refetch)
  // is seen here. Damaged archives are not kept, so they are reported on every read.
  if (m_unpacked && m_unpacked->archive.isSharedWith(archive)) return m_unpacked->dictionary;
  // Equal bytes in another buffer still match. Keeping the new buffer lets the next read succeed
  // with the cheap sharing test above instead of comparing all bytes.
  if (m_unpacked && m_unpacked->archive == archive) {
    m_unpacked->archive = archive;
    return m_unpacked->dictionary;
  }
  std::optional<QVariantMap> all = dictionaryFromArchive(archive);
  if (all) {
    m_unpacked = std::make_unique<Unpacked>(Unpacked{*all, archive});
  } else {
    forgetUnpacked();
  }
  return all;
}

void KvCDBasisEntry::forgetUnpacked() const { m_unpacked.reset(); }

std::optional<QVariantMap> KvCDBasisEntry::importDataDictionaryForDataSource(
    const QString& source) const {
  const std::optional<QVariantMap> all = unpackedInfoDict();
  // Tells a source that is absent (none) from one stored with an empty dictionary (an empty map).
  if (!all || !all->contains(kImportPrefix + source)) return std::nullopt;
  return all->value(kImportPrefix + source).toMap();
}

void KvCDBasisEntry::setImportDataDictionaryForDataSource(const QVariantMap& dictionary,
                                                          const QString& source) {
  if (source.isEmpty()) return;
  // Starts from what is stored, so other sources survive; only the entry of the same source is
  // overwritten.
  QVariantMap all = unpackedInfoDict().value_or(QVariantMap());
  all.insert(kImportPrefix + source, dictionary);
  setInfo_dict(archiveOfDictionary(all));
  resetPresence();
}

QByteArray KvCDBasisEntry::importDataArchiveForDataSource(const QVariantMap& dictionary,
                                                          const QString& source) {
  if (source.isEmpty()) return QByteArray();
  return archiveOfDictionary(QVariantMap{{kImportPrefix + source, dictionary}});
}

void KvCDBasisEntry::setImportDataArchiveForDataSource(const QByteArray& archive,
                                                       const QVariantMap& dictionary,
                                                       const QString& source) {
  if (source.isEmpty()) return;
  // The ready archive holds a single source, so it may only be stored where nothing would be lost.
  // In all other cases the dictionary is merged in the slower way.
  if (archive.isEmpty() || !info_dict().isEmpty())
    return setImportDataDictionaryForDataSource(dictionary, source);
  setInfo_dict(archive);
  resetPresence();
}

std::optional<QStringList> KvCDBasisEntry::availableImportDataKeys() const {
  const std::optional<QVariantMap> all = unpackedInfoDict();
  if (!all) return std::nullopt;
  QStringList sources;
  // Strips the prefix, so "import_csv_transaction" is listed as "csv_transaction". Keys without
  // the prefix are not import data and are skipped.
  for (auto it = all->cbegin(); it != all->cend(); ++it)
    if (it.key().startsWith(kImportPrefix)) sources.append(it.key().mid(kImportPrefix.size()));
  if (sources.isEmpty()) return std::nullopt;
  return sources;
}

// Works out a family's answer once and keeps it until `resetPresence`. One source with a non-empty
// dictionary is enough; an empty dictionary counts as no data.
bool KvCDBasisEntry::presence(Family family) const {
  if (m_presence[family] != Unknown) return m_presence[family] == Yes;
  // Indexed by `Family`, so the rows must stay in the order of that enum.
  static const QStringList sources[FamilyCount] = {
      {QStringLiteral("hbci_mt940"), QStringLiteral("hbci_dkkku")},
      {QStringLiteral("hbci_mt940_kavaro3"), QStringLiteral("hbci_dkkku_kavaro3")},
      {QStringLiteral("ofx_transaction")},
      {QStringLiteral("csv_transaction")},
      {QStringLiteral("qif_transaction")},
      {QStringLiteral("mt940_file_transaction")},
  };
  bool found = false;
  if (!info_dict().isEmpty()) {
    const std::optional<QVariantMap> all = unpackedInfoDict();
    for (const QString& source : sources[family])
      if (all && !all->value(kImportPrefix + source).toMap().isEmpty()) found = true;
  }
  m_presence[family] = found ? Yes : No;
  return found;
}

bool KvCDBasisEntry::hasHBCIImportData() const { return presence(HBCI); }
bool KvCDBasisEntry::hasKavaro3HBCIImportData() const { return presence(Kavaro3HBCI); }
bool KvCDBasisEntry::hasOFXImportData() const { return presence(OFX); }
bool KvCDBasisEntry::hasCSVImportData() const { return presence(CSV); }
bool KvCDBasisEntry::hasQIFImportData() const { return presence(QIF); }
bool KvCDBasisEntry::hasMT940ImportData() const { return presence(MT940File); }

void KvCDBasisEntry::resetPresence() {
  for (Presence& flag : m_presence) flag = Unknown;
}

void KvCDBasisEntry::awakeFromFetch() {
  KvCDBasisEntryBase::awakeFromFetch();
  resetPresence();
  forgetUnpacked();
}

void KvCDBasisEntry::didTurnIntoFault() {
  // A fault keeps no copy of its data.
  forgetUnpacked();
  KvCDBasisEntryBase::didTurnIntoFault();
}

void KvCDBasisEntry::willChangeValueForKey(const QString& key) {
  // Covers changes that do not come through the setters here. The unpacked dictionary needs no
  // reset, as its bytes are compared on each read.
  if (key == QLatin1String("info_dict")) resetPresence();
  KvCDBasisEntryBase::willChangeValueForKey(key);
}

QString KvCDBasisEntry::debugDescription() const {
  QString text = QStringLiteral("<%1: %2>").arg(entity()->name(), sync_unique_id());
  const std::optional<QStringList> sources = availableImportDataKeys();
  if (!sources) return text;
  for (const QString& source : *sources) {
    const std::optional<QVariantMap> data = importDataDictionaryForDataSource(source);
    if (!data) continue;
    text += QStringLiteral("\n\n%1:\n%2")
                .arg(source, kvp::PropertyListDescription::describe(QVariant(*data)));
    // These values are byte arrays, so they are repeated as readable text. Latin-1 maps every byte
    // to one character, so no byte is lost in decoding.
    const QVariantMap fields = data->value(QStringLiteral("mt940DataDict")).toMap();
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
      const QString value = QString::fromLatin1(it.value().toByteArray());
      if (!value.isEmpty()) text += QStringLiteral("\n%1: %2").arg(it.key(), value);
    }
  }
  return text;
}
