/*
 * Checks the values that the model entities derive from their stored fields: balances, counts,
 * display texts, import data, pictures and kept order. Each test inserts objects into the
 * fixture's context, links them and compares the derived values with worked examples. Several
 * values depend on more than the object itself: an entry reaches its account through a day
 * balance, and a split reaches its own through its entry. Some tests also save, end an undo step,
 * undo or reopen, because cached values and stored order have to hold across those operations.
 * Pointers from before a reopen are replaced by a fresh fetch.
 */
#include "ModelFixture.h"

#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvCDAccountRelationship.h"
#include "KvCDAddress.h"
#include "KvCDContact.h"
#include "KvCDContactOtherName.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCDOFXProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCDSplitEntry.h"
#include "KvCDTransferTemplate.h"
#include "LogCapture.h"

#include "Localization.h"
#include "TestDecimal.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QImage>

namespace {

using kvtest::dec;

}  // namespace

// Holds the helpers that build the smallest valid chain of objects; the context, clock, undo
// manager and database come from the base fixture.
class EntityValuesTest : public ModelFixture {
 protected:
  KvCDAccount* newAccount(const QString& title) {
    auto* account = KvCDAccount::insertNewObjectInContext(context.get());
    account->setTitle(title);
    return account;
  }
  // Links the entry to its account only through a new day balance, as the entry itself gets no
  // account. Each call makes another day object, so two entries of the same account and date still
  // sit in separate days.
  KvCDEntry* newEntry(KvCDAccount* account, const char* amount, const QDateTime& date = {}) {
    auto* day = KvCDDayBalance::insertNewObjectInContext(context.get());
    day->setAccount(account);
    // An omitted date arrives as an invalid QDateTime and becomes midnight UTC on 10 January 2026,
    // so results don't depend on the day or the time zone of the run.
    day->setDate(date.isValid() ? date : QDateTime(QDate(2026, 1, 10), QTime(0, 0), Qt::UTC));
    auto* entry = KvCDEntry::insertNewObjectInContext(context.get());
    entry->setAmount(dec(amount));
    entry->setDay_balance(day);
    return entry;
  }
};

TEST_F(EntityValuesTest, FolderCountsAccountsDepthFirstInOrder) {
  auto* root = KvCDAccountList::insertNewObjectInContext(context.get());
  auto* sub = KvCDAccountList::insertNewObjectInContext(context.get());
  auto* a = newAccount(QStringLiteral("a"));
  // The subfolder stands between two accounts, so the order shows whether its contents are taken
  // at its place or appended after the direct accounts.
  root->addListObjectsObject(a);
  root->addListObjectsObject(sub);
  for (const char* name : {"s1", "s2", "s3"})
    sub->addListObjectsObject(newAccount(QString::fromLatin1(name)));
  root->addListObjectsObject(newAccount(QStringLiteral("b")));
  // Folders inside each other (damaged data from another device) are walked once.
  sub->addListObjectsObject(root);
  // One account before the subfolder, three inside it and one after it make 5. The link from the
  // subfolder back to the root adds nothing and must not make the walk endless.
  EXPECT_EQ(root->countOfIncludedAccounts(), 5);
  QStringList titles;
  for (const KvCDAccount* account : root->allIncludesAccounts()) titles.append(account->title());
  EXPECT_EQ(titles, (QStringList{"a", "s1", "s2", "s3", "b"}));
}

TEST_F(EntityValuesTest, AccountBalancePrefersTheOnlineAmount) {
  auto* account = newAccount(QStringLiteral("Giro"));
  account->setBalance(dec("5"));
  EXPECT_EQ(account->balance(), dec("5"));
  auto* relation = KvCDOnlineProviderRelation::insertNewObjectInContext(context.get());
  // A relation alone changes nothing: without an online amount the account's own balance of 5
  // still counts.
  account->setOnline_relation(relation);
  EXPECT_EQ(account->balance(), dec("5"));  // no online amount yet
  relation->setOnline_amount(dec("100.00"));
  EXPECT_EQ(account->balance(), dec("100"));  // show_online_amount empty
  // Only an explicit false hides the online amount; an unset preference behaves like true, as the
  // check before this line shows.
  relation->setShow_online_amount(false);
  EXPECT_EQ(account->balance(), dec("5"));
  relation->setShow_online_amount(true);
  EXPECT_EQ(account->balance(), dec("100"));
  // The computed balance ignores the online amount even while balance() returns 100, so code that
  // needs the account's own figure can still get it.
  EXPECT_EQ(account->computedBalance(), dec("5"));
}

TEST_F(EntityValuesTest, AccountTextsImportSettingsAndIcons) {
  auto* account = newAccount(QString());
  EXPECT_EQ(account->title_for_gui(), kvp::tr("_ACCOUNT_WITHOUT_TITLE"));
  EXPECT_EQ(account->imageObjectForGui().toString(), QStringLiteral("bank.svg"));
  // A name starting with # selects a built-in icon: #coins gives coins.svg. It is no picture file,
  // so image() stays null.
  account->setImage_name(QStringLiteral("#coins"));
  EXPECT_EQ(account->imageObjectForGui().toString(), QStringLiteral("coins.svg"));
  EXPECT_TRUE(account->image().isNull());

  EXPECT_FALSE(account->availableImportSettingsKeys().has_value());
  account->setImportSettingsDictionaryForFileSource({{QStringLiteral("sep"), QStringLiteral(";")}},
                                                    QStringLiteral("csv"));
  account->setImportSettingsDictionaryForFileSource({{QStringLiteral("x"), 1}},
                                                    QStringLiteral("mt940"));
  // Both sources are kept side by side: storing mt940 settings must not replace those of csv. The
  // keys come back without the prefix used inside the archive.
  EXPECT_EQ(account->availableImportSettingsKeys().value_or(QStringList()),
            (QStringList{"csv", "mt940"}));
  EXPECT_EQ(account->importSettingsDictionaryForFileSource(QStringLiteral("csv"))
                ->value(QStringLiteral("sep"))
                .toString(),
            QStringLiteral(";"));
  // Looks into the raw archive, where the csv settings are kept under importsettings_csv. Data
  // already stored depends on this key, so changing the prefix would hide existing settings.
  EXPECT_TRUE(account->dictionaryFromArchive(account->info_dict())
                  ->contains(QStringLiteral("importsettings_csv")));
  EXPECT_FALSE(account->importSettingsDictionaryForFileSource(QStringLiteral("qif")).has_value());
  // A damaged archive is replaced by one with only the new source.
  account->setInfo_dict(QByteArray("garbage"));
  // The capture has to exist before the damaged archive is first read, since the message expected
  // at the end is logged during the calls that follow.
  LogCapture log;
  EXPECT_FALSE(account->availableImportSettingsKeys().has_value());
  account->setImportSettingsDictionaryForFileSource({}, QStringLiteral("csv"));
  // Even an empty dictionary registers its source, so csv is listed. The mt940 settings from
  // before are gone with the unreadable archive.
  EXPECT_EQ(account->availableImportSettingsKeys().value_or(QStringList()), QStringList{"csv"});
  EXPECT_TRUE(log.contains(QStringLiteral("Exception: ")));
}

TEST_F(EntityValuesTest, CountOfNewTransactionsIsCachedUntilAnUndo) {
  auto* account = newAccount(QStringLiteral("Giro"));
  auto* other = newAccount(QStringLiteral("Other"));
  // Of this account's two entries only the one with flag 13 counts as new, 3 does not. The entry
  // with flag 12 belongs to the other account and must not be counted here.
  newEntry(account, "1")->setFlag(13);
  newEntry(account, "2")->setFlag(3);
  newEntry(other, "3")->setFlag(12);
  save();
  // Closes the undo step here, so that the undo further down takes back only the third entry and
  // not the whole setup.
  endUndoStep();
  EXPECT_EQ(account->count_of_new_transactions(), 1);
  auto* third = newEntry(account, "4");
  third->setFlag(10);
  save();
  endUndoStep();
  EXPECT_EQ(account->count_of_new_transactions(), 1);  // cached
  // Adding and saving an entry does not renew the cached number, so whoever needs the new one must
  // reset it first. The recount then finds flags 13 and 10, which makes 2.
  account->resetCountOfNewTransactions();
  EXPECT_EQ(account->count_of_new_transactions(), 2);
  undo->undo();
  save();
  // The value 2 was cached just before the undo. Getting 1 without another reset shows that the
  // undo itself drops the cache.
  EXPECT_EQ(account->count_of_new_transactions(), 1);
}

TEST_F(EntityValuesTest, PicturesAreStoredRegisteredAndRefusedOutsideTheFolder) {
  database.folder = m_folder.filePath(QStringLiteral("package"));
  auto* account = newAccount(QStringLiteral("Giro"));
  // Wider and higher than the stored form, so that setting it has to scale. The 2:1 shape makes a
  // lost aspect ratio visible.
  QImage picture(300, 150, QImage::Format_ARGB32);
  picture.fill(Qt::red);
  account->setImage(picture);
  const QString name = account->image_name();
  ASSERT_TRUE(name.endsWith(QStringLiteral(".png")));
  const QString path = database.folder + QStringLiteral("/AccountImages/") + name;
  ASSERT_TRUE(QFile::exists(path));
  EXPECT_EQ(database.registeredUpdates, QStringList{path + QStringLiteral("|AccountImages")});
  // The picture is scaled to a width of 128 with its proportions kept: 150 * 128 / 300 = 64.
  EXPECT_EQ(QImage(path).size(), QSize(128, 64));

  // A fresh object reads the file.
  saveAndReopen();
  // The fetch replaces the pointer from before the reopen, so the picture can't come from an image
  // the earlier object still held.
  account = fetchAllAs<KvCDAccount>(QStringLiteral("Account")).value(0);
  EXPECT_EQ(account->image().size(), QSize(128, 64));

  // No picture: the old file goes with the next save and the name is cleared.
  account->setImage(QImage());
  EXPECT_EQ(database.registeredDeletions, QStringList{path});
  EXPECT_TRUE(account->image_name().isEmpty());

  // A name from another device that leaves the folder is never read or deleted.
  QFile outside(m_folder.filePath(QStringLiteral("package/secret.png")));
  ASSERT_TRUE(picture.save(outside.fileName()));
  // From AccountImages this name leads up to package/secret.png. That file was really written
  // above, so a null image means that the name was refused and not that the file was missing.
  account->setImage_name(QStringLiteral("../secret.png"));
  EXPECT_TRUE(account->image().isNull());
  // Empties the list of the earlier deletion, so that the check below sees only what
  // deleteImageFile() registers.
  database.registeredDeletions.clear();
  account->deleteImageFile();
  EXPECT_TRUE(database.registeredDeletions.isEmpty());
  // The name is cleared although no file is registered for deletion, so the account does not keep
  // pointing outside the folder.
  EXPECT_TRUE(account->image_name().isEmpty());

  // Deleting an account gives up its picture.
  account->setImage(picture);
  // The path is taken before the deletion, while the account can still be asked for its picture
  // name.
  const QString second =
      database.folder + QStringLiteral("/AccountImages/") + account->image_name();
  context->deleteObject(account);
  // The picture is given up when the pending changes are processed; the check needs no save.
  context->processPendingChanges();
  EXPECT_TRUE(database.registeredDeletions.contains(second));
}

TEST_F(EntityValuesTest, ContactNames) {
  auto* person = KvCDContact::insertNewObjectInContext(context.get());
  person->setIs_person(true);
  person->setName_prefix(QStringLiteral("Dr."));
  person->setFirst_name(QStringLiteral("Ada"));
  person->setName_suffix(QStringLiteral("Jr."));
  // Prefix, first name and suffix are joined by single spaces, and the missing parts between them
  // leave no extra gap.
  EXPECT_EQ(person->full_name(), QStringLiteral("Dr. Ada Jr."));
  EXPECT_EQ(person->representation_name(), QStringLiteral("Dr. Ada Jr."));
  person->setNick_name(QStringLiteral("Ady"));
  // A nickname replaces the whole name for display. Callers that need the formal name use the
  // variant without nickname, which still gives the full one.
  EXPECT_EQ(person->representation_name(), QStringLiteral("Ady"));
  EXPECT_EQ(person->representation_name_no_nickname(), QStringLiteral("Dr. Ada Jr."));
  EXPECT_EQ(person->imageObjectForGui().toString(), QStringLiteral("contact_person.svg"));

  auto* company = KvCDContact::insertNewObjectInContext(context.get());
  EXPECT_EQ(company->full_name(), QStringLiteral(""));
  // Links each name from its own side by setting the contact; the company then finds it through
  // the opposite side of the relationship.
  auto addOther = [&](const char* name) {
    auto* other = KvCDContactOtherName::insertNewObjectInContext(context.get());
    other->setName(QString::fromLatin1(name));
    other->setContact(company);
  };
  EXPECT_TRUE(company->representation_other_names().isNull());
  addOther("Zeta");
  EXPECT_EQ(company->representation_other_names(), QStringLiteral("Zeta"));
  addOther("Alpha");
  // The company has no name of its own yet, so the text consists of the other names alone, without
  // a leading separator. They are sorted: Alpha was added after Zeta but comes first.
  EXPECT_EQ(company->representation_name_with_other_names(), QStringLiteral("Alpha, Zeta"));
  addOther("Delta");
  addOther("Beta");
  EXPECT_EQ(company->representation_other_names(), QStringLiteral("Alpha, Beta, Delta, Zeta"));
  addOther("Gamma");
  // At most four names are shown. With Alpha, Beta, Delta, Gamma and Zeta the fifth in sorted
  // order gives way to an ellipsis, whereas four names are listed in full.
  EXPECT_EQ(company->representation_other_names(),
            QString::fromUtf8("Alpha, Beta, Delta, Gamma, \u2026"));
  // The search text must not be shortened like the display text, or a payment naming Zeta could
  // not be matched to this contact.
  EXPECT_EQ(company->all_other_names_in_one_string(),
            QStringLiteral("Alpha, Beta, Delta, Gamma, Zeta"));
  company->setCompany_name(QStringLiteral("ACME"));
  EXPECT_EQ(company->allNamesForAutoCategorySearch(),
            QStringLiteral("ACME Alpha, Beta, Delta, Gamma, Zeta"));
  EXPECT_EQ(company->imageObjectForGui().toString(), QStringLiteral("contact_company.svg"));

  // A label in the wrapped form is translated, while a label of the user's own, such as boat, is
  // returned unchanged.
  EXPECT_EQ(KvCDContact::localizedLabelTypeForTypeString(QStringLiteral("_$!<Pager>!$_")),
            kvp::tr("_CONTACT_LABEL_PAGER"));
  EXPECT_EQ(KvCDContact::localizedLabelTypeForTypeString(QStringLiteral("boat")),
            QStringLiteral("boat"));

  auto* address = KvCDAddress::insertNewObjectInContext(context.get());
  address->setCity(QStringLiteral("Bonn"));
  address->setCity(QString(""));
  EXPECT_TRUE(address->valueForKey(QStringLiteral("city")).isNull());
  address->setStreet(QStringLiteral("Main St 1"));
  address->setZip(QStringLiteral("53111"));
  address->setCity(QStringLiteral("Bonn"));
  // Each part of the address that is set takes a line of its own, with street first, then zip,
  // then city.
  EXPECT_EQ(address->shortDescription(), QStringLiteral("Main St 1\n53111\nBonn"));
}

TEST_F(EntityValuesTest, EntryFlagsAndRemainder) {
  auto* account = newAccount(QStringLiteral("Giro"));
  auto* entry = newEntry(account, "-100");
  EXPECT_EQ(entry->flagColor(), 0);
  EXPECT_FALSE(entry->isNewImport());
  entry->setFlag(13);
  // Flag 13 carries two facts: colour 3 and the mark of a new import. Flag 3 is not a new import,
  // so code that sets a colour must take care not to lose or add the mark.
  EXPECT_EQ(entry->flagColor(), 3);
  EXPECT_TRUE(entry->isNewImport());
  entry->setFlag(3);
  EXPECT_FALSE(entry->isNewImport());

  // Without splits the remainder is the whole amount without its sign: -100 gives 100.
  EXPECT_EQ(entry->remainderSplitAmount(), dec("100"));
  for (const char* amount : {"30", "50"}) {
    auto* split = KvCDSplitEntry::insertNewObjectInContext(context.get());
    split->setAmount(dec(amount));
    entry->addSplitsObject(split);
  }
  // The splits are taken from the absolute amount: 100 - 30 - 50 = 20.
  EXPECT_EQ(entry->remainderSplitAmount(), dec("20"));
  auto* positive = newEntry(account, "100");
  auto* split = KvCDSplitEntry::insertNewObjectInContext(context.get());
  split->setAmount(dec("120"));
  split->setEntry(positive);
  // Splits may exceed the transaction. The remainder then turns negative, 100 - 120 = -20, and is
  // not cut off at zero.
  EXPECT_EQ(positive->remainderSplitAmount(), dec("-20"));
  // A split has no account or date of its own here; both come from the entry it belongs to.
  EXPECT_EQ(split->account(), account);
  EXPECT_EQ(split->date(), positive->date());
}

TEST_F(EntityValuesTest, TransferPartnerTexts) {
  auto* giro = newAccount(QStringLiteral("Giro"));
  auto* savings = newAccount(QStringLiteral("Savings"));
  auto* counter = newEntry(savings, "100");
  // The expected texts are built from the translation with the placeholder filled in, so the test
  // holds in whatever language is loaded.
  const QString to =
      kvp::tr("_TRANSFER_TO_ACCOUNT").replace(QStringLiteral("%@"), QStringLiteral("Savings"));
  const QString from =
      kvp::tr("_TRANSFER_FROM_ACCOUNT").replace(QStringLiteral("%@"), QStringLiteral("Savings"));
  struct Row {
    const char* transaction;
    const char* split;  // null: the transaction itself
    QString expected;
  };
  // The direction follows the sign of the transaction, with zero counted as incoming. A split's
  // amount is relative to its transaction: 30 of -100 leaves the account, so it reads "to", while
  // -30 of -100 comes back and reads "from". For a positive transaction it is the other way round.
  const std::vector<Row> rows{
      {"-100", nullptr, to}, {"100", nullptr, from}, {"0", nullptr, from}, {"-100", "30", to},
      {"-100", "-30", from}, {"100", "-30", to},     {"100", "30", from},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.transaction) + " / " + (row.split ? row.split : "-"));
    auto* entry = newEntry(giro, row.transaction);
    if (!row.split) {
      entry->setTransfer_entry(counter);
      EXPECT_EQ(entry->transfer_partner_description(), row.expected);
    } else {
      auto* split = KvCDSplitEntry::insertNewObjectInContext(context.get());
      split->setEntry(entry);
      split->setAmount(dec(row.split));
      split->setTransfer_entry(counter);
      EXPECT_EQ(split->transfer_partner_description(), row.expected);
    }
  }

  // A contact without a name, with a bank account that has only an IBAN.
  auto* entry = newEntry(giro, "-5");
  // From here on each step adds one more source of the partner text, and each result shows which
  // source wins over those set before it.
  EXPECT_EQ(entry->transfer_partner_description(), QStringLiteral(""));
  entry->setTransfer_text(QStringLiteral("Shop"));
  EXPECT_EQ(entry->transfer_partner_description(), QStringLiteral("Shop"));
  auto* contact = KvCDContact::insertNewObjectInContext(context.get());
  entry->setTransfer_contact(contact);
  // A linked contact takes precedence over the free text even when it has no name; the placeholder
  // appears and not "Shop".
  EXPECT_EQ(entry->transfer_partner_description(), kvp::tr("_CONTACT_WITHOUT_NAME"));
  auto* other = KvCDContactOtherName::insertNewObjectInContext(context.get());
  other->setName(QStringLiteral("Otto"));
  other->setContact(contact);
  EXPECT_EQ(entry->transfer_partner_description(), QStringLiteral("Otto"));
  auto* relation = KvCDAccountRelationship::insertNewObjectInContext(context.get());
  relation->setIban(QStringLiteral("DE02120300000000202051"));
  entry->setTransfer_account_relation(relation);
  // The account data follows the name in brackets, and a dash holds the place of the value that is
  // not set.
  EXPECT_EQ(entry->transfer_partner_description(),
            QStringLiteral("Otto (DE02120300000000202051, -)"));
  entry->setImportDataDictionaryForDataSource(
      {{QStringLiteral("names_of_transfer_partner"), QStringList{"Max", "Muster"}}},
      QStringLiteral("hbci_mt940"));
  // Partner names from the import data win over the contact's name. The list is joined with a
  // comma, and the bracketed account data stays.
  EXPECT_EQ(entry->transfer_partner_description(),
            QStringLiteral("Max, Muster (DE02120300000000202051, -)"));
}

TEST_F(EntityValuesTest, ImportDataAndPresenceFlags) {
  auto* entry = newEntry(newAccount(QStringLiteral("Giro")), "1");
  save();
  // Ends the step that created the entry, so that the undo below removes the import data but
  // leaves the entry in place.
  endUndoStep();
  EXPECT_FALSE(entry->availableImportDataKeys().has_value());
  EXPECT_FALSE(entry->hasOFXImportData());
  entry->setImportDataDictionaryForDataSource({{QStringLiteral("fitid"), QStringLiteral("7")}},
                                              QStringLiteral("ofx_transaction"));
  EXPECT_TRUE(entry->hasOFXImportData());
  entry->setImportDataDictionaryForDataSource({{QStringLiteral("a"), 1}},
                                              QStringLiteral("hbci_dkkku"));
  // The sources come back sorted and not in the order they were set: ofx_transaction was stored
  // first but is listed last.
  EXPECT_EQ(entry->availableImportDataKeys().value_or(QStringList()),
            (QStringList{"hbci_dkkku", "ofx_transaction"}));
  EXPECT_TRUE(entry->hasHBCIImportData());
  EXPECT_FALSE(entry->hasCSVImportData());
  endUndoStep();
  undo->undo();
  // Both flags were already answered with true, so they must be worked out again after the undo
  // and not served from the earlier answer.
  EXPECT_FALSE(entry->hasOFXImportData());
  EXPECT_FALSE(entry->hasHBCIImportData());
}

// Import data archived ahead (on an import thread) is stored as the dictionary would be, and an
// entry already holding import data of another source keeps it.
TEST_F(EntityValuesTest, ImportDataArchivedAheadEqualsTheStoredDictionary) {
  auto* account = newAccount(QStringLiteral("Giro"));
  const QString source = QStringLiteral("mt940_file_transaction");
  // A decimal, a nested map and non-ASCII text are the kinds of value that could differ between
  // the two ways of storing.
  const QVariantMap data{
      {QStringLiteral("amount"), QVariant::fromValue(dec("-12.50"))},
      {QStringLiteral("date"), QStringLiteral("20190131")},
      {QStringLiteral("strings"),
       QVariantMap{{QStringLiteral("all"), QStringLiteral("Caf\u00e9 M\u00fcller")}}}};
  // Needs no entry, only the data and its source, which is why it can run before the entry exists.
  const QByteArray archive = KvCDBasisEntry::importDataArchiveForDataSource(data, source);
  ASSERT_FALSE(archive.isEmpty());

  auto* ahead = newEntry(account, "-12.5");
  auto* stored = newEntry(account, "-12.5");
  EXPECT_FALSE(ahead->hasMT940ImportData());  // the presence, cached as absent, is renewed
  ahead->setImportDataArchiveForDataSource(archive, data, source);
  stored->setImportDataDictionaryForDataSource(data, source);
  // The raw bytes are compared, so the archive made ahead must be encoded exactly as the entry
  // would encode it, not merely hold equal values.
  EXPECT_EQ(ahead->info_dict(), stored->info_dict());
  EXPECT_TRUE(ahead->hasMT940ImportData());

  auto* held = newEntry(account, "1");
  held->setImportDataDictionaryForDataSource({{QStringLiteral("fitid"), QStringLiteral("7")}},
                                             QStringLiteral("ofx_transaction"));
  // The archive covers this one source only, so storing its bytes as they are would drop the ofx
  // data. The dictionary is passed along with it, and both sources must be present afterwards.
  held->setImportDataArchiveForDataSource(archive, data, source);
  EXPECT_TRUE(held->hasOFXImportData());
  EXPECT_TRUE(held->hasMT940ImportData());
  EXPECT_EQ(held->importDataDictionaryForDataSource(source).value_or(QVariantMap()), data);
}

TEST_F(EntityValuesTest, HtmlSummaryEscapesBankTexts) {
  auto* account = newAccount(QStringLiteral("Giro <b>"));
  account->setBank_id(QStringLiteral("12030000"));
  auto* entry = newEntry(account, "-12.5");
  entry->setTitle(QStringLiteral("<script>alert(1)</script> & co"));
  const QString html = entry->localizedHTMLdescription();
  EXPECT_TRUE(html.startsWith(QStringLiteral("<body bgcolor=")));
  EXPECT_TRUE(html.endsWith(QStringLiteral("</body>")));
  EXPECT_FALSE(html.contains(QStringLiteral("<script>")));
  // The title is still readable in the summary, but as text: its angle brackets and ampersand
  // arrive as entities.
  EXPECT_TRUE(html.contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt; &amp; co")));
  // The account title is escaped as well, while the line break between title and bank number is
  // real markup. Escaping therefore has to happen for each value before the parts are joined.
  EXPECT_TRUE(html.contains(QStringLiteral("Giro &lt;b&gt;<br>12030000")));
  EXPECT_TRUE(html.contains(kvp::tr("_ENTRY_DATE")));
}

TEST_F(EntityValuesTest, DayBalancePreferencesStampButBalancesDoNot) {
  const QDateTime early = QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::UTC);
  // A fixed clock makes the stamp predictable, so it can be compared exactly.
  setClock(early);
  auto* day = KvCDDayBalance::insertNewObjectInContext(context.get());
  EXPECT_FALSE(day->sync_last_change_date().isValid());
  day->setEnd_balance(dec("3"));
  // Setting a balance leaves the change date unset; only the preferences count as a change to be
  // stamped.
  EXPECT_FALSE(day->sync_last_change_date().isValid());
  day->setPrefsDictionary(QVariantMap{{QStringLiteral("ignoreCountWarning"), 1}});
  EXPECT_EQ(day->sync_last_change_date(), early);
  EXPECT_EQ(day->prefsDictionary()->value(QStringLiteral("ignoreCountWarning")).toInt(), 1);
  // One minute later, so that the next stamp can be told from the first.
  const QDateTime later = early.addSecs(60);
  setClock(later);
  // Removing the preferences is a change too: the date moves on and the stored data becomes null.
  day->setPrefsDictionary(std::nullopt);
  EXPECT_EQ(day->sync_last_change_date(), later);
  EXPECT_TRUE(day->valueForKey(QStringLiteral("prefs_data")).isNull());
}

TEST_F(EntityValuesTest, ArchivesOfProvidersAndTemplates) {
  auto* provider = KvCDOFXProvider::insertNewObjectInContext(context.get());
  provider->setFid(QStringLiteral("1234"));
  // The identifier needs both parts. With only the fid set it is null; with the org it becomes
  // fid, hyphen, org.
  EXPECT_TRUE(provider->bankIDIdentifier().isNull());
  provider->setOrg(QStringLiteral("BANK"));
  EXPECT_EQ(provider->bankIDIdentifier(), QStringLiteral("1234-BANK"));
  EXPECT_FALSE(provider->availableStandardImportSettingsKeys().has_value());
  provider->setStandardImportSettingsDictionary(QVariantMap{{QStringLiteral("days"), 30}});
  provider->setStandardImportSettingsDictionary(std::nullopt);  // keeps the stored settings
  EXPECT_EQ(provider->availableStandardImportSettingsKeys().value_or(QStringList()),
            QStringList{"days"});

  auto* relation = KvCDOnlineProviderRelation::insertNewObjectInContext(context.get());
  relation->setImportSettingsDictionary(QVariantMap{{QStringLiteral("k"), 1}});
  // As with the provider above, passing no dictionary leaves the stored settings alone, so it
  // can't be used to clear them.
  relation->setImportSettingsDictionary(std::nullopt);
  EXPECT_EQ(relation->availableImportSettingsKeys().value_or(QStringList()), QStringList{"k"});

  auto* transferTemplate = KvCDTransferTemplate::insertNewObjectInContext(context.get());
  transferTemplate->setInfoDictionary(QVariantMap{{QStringLiteral("k"), 1}});
  EXPECT_TRUE(transferTemplate->infoDictionary().has_value());
  // Here passing no dictionary does clear the stored one, unlike the settings of providers and
  // relations above.
  transferTemplate->setInfoDictionary(std::nullopt);
  EXPECT_FALSE(transferTemplate->infoDictionary().has_value());
}

// The order of ordered relationships (a day's transactions, a transaction's splits, an
// account's day balances) is kept by the store.
TEST_F(EntityValuesTest, OrderedRelationshipsSurviveSaveAndReopen) {
  auto* account = newAccount(QStringLiteral("Giro"));
  QList<KvCDDayBalance*> days;
  // The dates are out of order on purpose: a store that sorted by date would return 5, 12, 20 and
  // fail.
  for (int d : {20, 5, 12}) {
    auto* day = KvCDDayBalance::insertNewObjectInContext(context.get());
    day->setDate(QDateTime(QDate(2026, 3, d), QTime(0, 0), Qt::UTC));
    account->addDay_balancesObject(day);
    days.append(day);
  }
  QStringList titles{"c", "a", "b", "d"};
  for (const QString& title : titles) {
    auto* entry = KvCDEntry::insertNewObjectInContext(context.get());
    entry->setTitle(title);
    days[0]->addEntriesObject(entry);
  }
  auto* moved = days[0]->entries().last();
  // The entry is already in the list, so inserting it moves it and makes no second copy: c a b d
  // becomes c d a b.
  days[0]->insertObjectInEntriesAtIndex(moved, 1);  // c d a b
  auto* entry = days[0]->entries().first();
  // These splits go to entry c, which stays first after the move and is therefore found again by
  // position after the reopen.
  for (const char* amount : {"3", "1", "2"}) {
    auto* split = KvCDSplitEntry::insertNewObjectInContext(context.get());
    split->setAmount(dec(amount));
    entry->addSplitsObject(split);
  }
  saveAndReopen();
  account = fetchAllAs<KvCDAccount>(QStringLiteral("Account")).value(0);
  ASSERT_TRUE(account);
  QList<int> dayNumbers;
  for (const KvCDDayBalance* day : account->day_balances())
    dayNumbers.append(day->date().date().day());
  EXPECT_EQ(dayNumbers, (QList<int>{20, 5, 12}));
  QStringList read;
  for (const KvCDEntry* e : account->day_balances().first()->entries()) read.append(e->title());
  EXPECT_EQ(read, (QStringList{"c", "d", "a", "b"}));
  QStringList amounts;
  for (const KvCDSplitEntry* split : account->day_balances().first()->entries().first()->splits())
    amounts.append(split->amount().toString());
  EXPECT_EQ(amounts, (QStringList{"3", "1", "2"}));
  // The way back from entry to account, through the day, must work on freshly loaded objects as
  // well.
  EXPECT_EQ(account->day_balances().first()->entries().first()->account(), account);
}
