/*
 * Checks how imported entries are assigned to contacts, both by calling the matcher directly and
 * through the transactions manager's run over a list of entries. Bank data of an entry is looked
 * up among the account relations, by IBAN and BIC or by account number and bank code, and a hit
 * sets the relation and its contact on the entry. In a list run, entries without a hit but with
 * usable bank data lead to one question in the recorded window, and their contacts are created
 * when its button is performed. The last test also checks the day balances around an import batch.
 */
#include "ContactsTestSupport.h"

#include "KvCAutoAssignContactManager.h"
#include "KvCContactAutoAssignManager.h"
#include "KvCDDayBalance.h"

#include <algorithm>

namespace {

using namespace contactstest;

// Positions 5 to 12 of this IBAN are the bank code 37040044 and the rest is the account number
// 0532013000. The tests also use these as plain numbers, with and without the leading zero.
const QString kIBAN = QStringLiteral("DE89370400440532013000");
const QString kBIC = QStringLiteral("COBADEFFXXX");

class AutoAssign : public ContactsFixture {
 protected:
  void SetUp() override {
    ContactsFixture::SetUp();
    account = newAccount("Giro");
    matcher = cm->contactAutoAssignManager();
  }
  // Either the first two or the last two texts are filled in, for a relation known by its numbers
  // or by its IBAN. Bank name, country and type stay unset.
  KvCDAccountRelationship* relation(KvCDContact* contact, const QString& bankID,
                                    const QString& accountID, const QString& bic = QString(),
                                    const QString& iban = QString()) {
    return cm->addAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryTypeForContact(
        bankID, accountID, QString(), bic, iban, std::nullopt, QString(), contact);
  }
  QStringList otherNames(KvCDContact* contact) {
    QStringList names;
    for (KvCDContactOtherName* name : contact->other_names())
      names << name->name() + "/" + name->name_type();
    return names;
  }
  // The question presented last; null when none.
  KvErrorPtr lastQuestion() const {
    return window->errors.isEmpty() ? nullptr : window->errors.last();
  }
  // The ledger's invariants for the account: every entry in a day, each day's start the
  // previous day's end, each end the start plus the active amounts.
  QString ledgerFault() {
    QList<KvCDDayBalance*> days;
    for (KvCDDayBalance* d : all<KvCDDayBalance>(QStringLiteral("DayBalance")))
      if (d->account() == account) days << d;
    // The fetch gives no order, and the carry-over below only makes sense from the earliest day
    // on.
    std::sort(days.begin(), days.end(), [](auto* a, auto* b) { return a->date() < b->date(); });
    for (KvCDEntry* e : all<KvCDEntry>(QStringLiteral("Entry")))
      if (!e->day_balance()) return "an entry lies in no day";
    // The first day has to start at zero. From there a day with five active entries of -10 must
    // end at -50, and the next day must start at -50.
    kvp::Decimal previous = kvp::Decimal::zero();
    for (KvCDDayBalance* d : days) {
      if (d->start_balance() != previous) return "start of " + d->date().toString();
      kvp::Decimal end = previous;
      for (KvCDEntry* e : d->entries())
        if (e->is_active()) end = end + e->amount();
      if (d->end_balance() != end) return "end of " + d->date().toString();
      previous = end;
    }
    return QString();
  }

  KvCDAccount* account = nullptr;
  KvCContactAutoAssignManager* matcher = nullptr;
};

TEST_F(AutoAssign, IBANRouteAddsThePartnerNameOnce) {
  KvCDContact* anna = person("Anna", "Adler");
  KvCDAccountRelationship* r = relation(anna, QString(), QString(), kBIC, kIBAN);
  // The name parts are trimmed, empty ones dropped and the rest joined by a comma, giving "ADLER,
  // ANNA". The second entry yields the same text, which must not be added to the contact again.
  KvCDEntry* e1 = importedEntry(account, "Rent", kBIC, kIBAN, {"  ADLER ", "", "ANNA  "});
  KvCDEntry* e2 = importedEntry(account, "Rent", kBIC, kIBAN, {"ADLER", "ANNA"});
  EXPECT_TRUE(matcher->assignAutomaticContactToEntryOnlyWithHBCIImportData(e1, true));
  EXPECT_TRUE(matcher->assignAutomaticContactToEntryOnlyWithHBCIImportData(e2, false));
  EXPECT_EQ(e1->transfer_account_relation(), r);
  EXPECT_EQ(e1->transfer_contact(), anna);
  EXPECT_EQ(otherNames(anna), QStringList{"ADLER, ANNA/HBCI"});
  EXPECT_FALSE(matcher->assignAutomaticContactToEntryOnlyWithHBCIImportData(nullptr, true));
}

TEST_F(AutoAssign, Routes) {
  KvCDContact* anna = person("Anna", "Adler");
  KvCDContact* bert = person("Bert", "Bauer");
  // IBAN and BIC on a relation without contact: the account-number route finds the relation
  // holding the same texts as account number and bank code.
  KvCDAccountRelationship* orphan = relation(anna, QString(), QString(), kBIC, kIBAN);
  // Without a contact this relation cannot serve, even though its IBAN and BIC fit, so the search
  // goes on with the numbers route.
  orphan->setContact(nullptr);
  KvCDAccountRelationship* asNumbers = relation(bert, kBIC, kIBAN);
  // Spaces do not count on either side: this bank code is compared as 37040044, and "532 013 000"
  // of the entry as 532013000. Leading zeros do count, so 0532013000 finds nothing.
  KvCDAccountRelationship* german = relation(anna, "370 400 44", "532013000");
  struct Case {
    const char* name;
    QString bank, accountID;
    KvCDAccountRelationship* expected;
  };
  const Case cases[] = {
      {"relation without contact, then numbers", kBIC, kIBAN, asNumbers},
      // Only the IBAN route upper-cases: the numbers route compares the texts as they are.
      {"lower-case IBAN and BIC", kBIC.toLower(), " " + kIBAN.toLower(), nullptr},
      {"German bank code and account", "37040044", "532 013 000", german},
      {"leading zero", "37040044", "0532013000", nullptr},
      {"no bank", "", kIBAN, nullptr},
      {"no account", "37040044", QString(), nullptr},
  };
  for (const Case& c : cases) {
    KvCDEntry* entry = importedEntry(account, c.name, c.bank, c.accountID);
    EXPECT_EQ(matcher->assignAutomaticContactToHBCIEntry(entry), c.expected != nullptr) << c.name;
    EXPECT_EQ(entry->transfer_account_relation(), c.expected) << c.name;
  }
  // Without import data.
  KvCDEntry* plain =
      tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 1), dec("1"), account);
  EXPECT_FALSE(matcher->assignAutomaticContactToHBCIEntry(plain));
}

TEST_F(AutoAssign, LowerCaseBankDataMatchesTheUpperCaseRelation) {
  KvCDContact* anna = person("Anna", "Adler");
  // Unlike in Routes the relation has a contact, so the IBAN route succeeds and the exact
  // comparison of the numbers route is not needed.
  KvCDAccountRelationship* r = relation(anna, QString(), QString(), kBIC, kIBAN);
  KvCDEntry* entry = importedEntry(account, "Rent", kBIC.toLower(), kIBAN.toLower());
  EXPECT_TRUE(matcher->assignAutomaticContactToHBCIEntry(entry));
  EXPECT_EQ(entry->transfer_account_relation(), r);
}

TEST_F(AutoAssign, UnsavedChangesOfRelationsCount) {
  KvCDContact* anna = person("Anna", "Adler");
  KvCDAccountRelationship* r = relation(anna, "37040044", "532013000");
  // Saved first, so the store holds the old number while the changes below exist only in memory. A
  // lookup that asked the store alone would still match 532013000 and miss 999.
  save();
  const auto matches = [&](const QString& accountID) {
    return matcher->assignAutomaticContactToHBCIEntry(
        importedEntry(account, accountID, "37040044", accountID));
  };
  cm->changeAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryType(
      r, QString(), "999", QString(), QString(), QString(), std::nullopt, QString());
  EXPECT_FALSE(matches("532013000"));  // the saved row still holds it
  EXPECT_TRUE(matches("999"));
  // Changed elsewhere and announced by the context.
  r->setAccount_id_clean("777");
  context()->processPendingChanges();
  EXPECT_TRUE(matches("777"));
  save();
  EXPECT_TRUE(matches("777"));
  cm->deleteAccountRelationship(r);
  EXPECT_FALSE(matches("777"));
  // A relation made in this session, never saved.
  relation(person("Bert", "Bauer"), "10020030", "4711");
  EXPECT_TRUE(
      matcher->assignAutomaticContactToHBCIEntry(importedEntry(account, "b", "10020030", "4711")));
}

TEST_F(AutoAssign, OfEqualRelationsTheFirstIsTaken) {
  KvCDAccountRelationship* first = relation(person("Anna", "Adler"), "37040044", "532013000");
  relation(person("Bert", "Bauer"), "37040044", "532013000");
  save();
  const QUrl firstID = first->objectID().URIRepresentation();
  close();
  open();
  matcher = cm->contactAutoAssignManager();
  account = all<KvCDAccount>(QStringLiteral("Account")).first();
  // Repeated, since the choice between two equal relations must be the same each time.
  for (int i = 0; i < 3; ++i) {
    KvCDEntry* entry = importedEntry(account, "x", "37040044", "532013000");
    ASSERT_TRUE(matcher->assignAutomaticContactToHBCIEntry(entry));
    EXPECT_EQ(entry->transfer_account_relation()->objectID().URIRepresentation(), firstID);
  }
}

TEST_F(AutoAssign, CreatingFromABICEntry) {
  KvCDEntry* entry = importedEntry(account, "Shop", kBIC, kIBAN, {"SHOP GMBH"});
  ASSERT_TRUE(matcher->createContactFromEntryAndConnect(entry));
  KvCDContact* contact = entry->transfer_contact();
  ASSERT_NE(contact, nullptr);
  // The partner's name from the bank does not become a first name but another name of the contact.
  EXPECT_TRUE(contact->first_name().isEmpty());
  EXPECT_EQ(otherNames(contact), QStringList{"SHOP GMBH/HBCI"});
  KvCDAccountRelationship* r = entry->transfer_account_relation();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->bic(), kBIC);
  EXPECT_EQ(r->iban(), kIBAN);
  // A relation made from IBAN and BIC gets a country, while one made from bank code and account
  // number below keeps 0.
  EXPECT_EQ(r->country(), 280);
  EXPECT_EQ(r->account_relationship_type(), KvCContactManager::workLabel());
  EXPECT_TRUE(r->bank_name().isEmpty());  // no online manager: the directory names no bank
  // A bank code and an account number stay what they are, without country.
  KvCDEntry* german = importedEntry(account, "Club", "37040044", "532013000");
  ASSERT_TRUE(matcher->createContactFromEntryAndConnect(german));
  EXPECT_EQ(german->transfer_account_relation()->bank_id(), "37040044");
  EXPECT_EQ(german->transfer_account_relation()->account_id(), "532013000");
  EXPECT_EQ(german->transfer_account_relation()->country(), 0);
  // An empty account number is not enough to make a relation, so the call fails.
  EXPECT_FALSE(
      matcher->createContactFromEntryAndConnect(importedEntry(account, "x", "37040044", "")));
}

TEST_F(AutoAssign, ListRunSkipsAndInforms) {
  KvCDContact* anna = person("Anna", "Adler");
  KvCDAccountRelationship* r = relation(anna, "37040044", "532013000");
  // Nothing matches and nothing can be created: the information, as a sub-error when the slot
  // already holds an error.
  KvCDEntry* bare =
      tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 1), dec("1"), account);
  KvErrorPtr error;
  tm->autoAssignContactsOrTransfersForTransactionsAndSplitsError({bare}, &error);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->title(), "Automatic Contact Assignment");
  KvErrorPtr held = KvError::errorWithTitleDescription("earlier", "");
  KvErrorPtr slot = held;
  // The slot keeps pointing to the earlier error, and the information is added beneath it.
  tm->autoAssignContactsOrTransfersForTransactionsAndSplitsError({bare}, &slot);
  EXPECT_EQ(slot, held);
  EXPECT_EQ(held->subErrors().size(), 1);
  // One matched, two that cannot be created: nothing handed back.
  KvCDEntry* match = importedEntry(account, "m", "37040044", "532013000");
  error.reset();
  // The first and last entry still find nothing, but one hit is enough to suppress the
  // information.
  tm->autoAssignContactsOrTransfersForTransactionsAndSplitsError({bare, match, bare}, &error);
  EXPECT_FALSE(error);
  EXPECT_EQ(match->transfer_account_relation(), r);
  // An entry with a contact and a counterpart is left alone; one with a contact only is matched
  // again.
  KvCDContact* bert = person("Bert", "Bauer");
  KvCDEntry* transfer = importedEntry(account, "t", "37040044", "532013000");
  KvCDEntry* counter =
      tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 1), dec("10"), newAccount("Cash"));
  // The link to a counterpart is what protects this entry: other has the same contact and matching
  // bank data, yet moves from bert to anna.
  ASSERT_TRUE(tm->transferEntryToExistingEntryB(transfer, counter));
  transfer->setTransfer_contact(bert);
  KvCDEntry* other = importedEntry(account, "o", "37040044", "532013000");
  cm->assignContactToTransaction(bert, other);
  tm->autoAssignContactsOrTransfersForTransactionsAndSplitsError({transfer, other}, nullptr);
  EXPECT_EQ(transfer->transfer_contact(), bert);
  EXPECT_EQ(other->transfer_contact(), anna);
  // No question appeared in the whole test, as bare was the only entry without a hit and it has no
  // bank data to create a contact from.
  EXPECT_TRUE(window->errors.isEmpty());
}

TEST_F(AutoAssign, OneQuestionForTwoEntriesMakesOneContact) {
  KvCDEntry* e1 = importedEntry(account, "first", kBIC, kIBAN, {"SHOP"});
  KvCDEntry* e2 = importedEntry(account, "second", kBIC, kIBAN, {"SHOP"});
  // Bank code with an IBAN: the second does not find the first one's relation.
  KvCDEntry* e3 = importedEntry(account, "third", "37040044", "DE02120300000000202051");
  KvCDEntry* e4 = importedEntry(account, "fourth", "37040044", "DE02120300000000202051");
  const int contactsBefore = int(all<KvCDContact>(QStringLiteral("Contact")).size());
  KvErrorPtr error;
  tm->autoAssignContactsOrTransfersForTransactionsAndSplitsError({e1, e2, e3, e4}, &error);
  EXPECT_FALSE(error);
  ASSERT_EQ(window->errors.size(), 1);
  KvErrorPtr question = lastQuestion();
  EXPECT_EQ(question->title(), "Create contacts for the transfer partners?");
  const auto buttons = question->buttonDefinitions();
  ASSERT_EQ(buttons.size(), 2);
  EXPECT_EQ(buttons[0]->name(), "Create Contacts");
  EXPECT_EQ(all<KvCDContact>(QStringLiteral("Contact")).size(),
            contactsBefore);  // nothing before the answer
  // The entries are handled in order. The first makes a relation that the second then finds, while
  // the third and fourth each get their own contact, which gives 1 + 1 + 1 = 3 new ones.
  ASSERT_TRUE(buttons[0]->perform());
  EXPECT_NE(e1->transfer_contact(), nullptr);
  EXPECT_EQ(e1->transfer_account_relation(), e2->transfer_account_relation());
  EXPECT_NE(e3->transfer_contact(), e4->transfer_contact());
  EXPECT_EQ(all<KvCDContact>(QStringLiteral("Contact")).size(), contactsBefore + 3);
  EXPECT_EQ(e1->transfer_contact()->countOfAccount_relationship(), 1);
}

TEST_F(AutoAssign, TheAnswerSkipsEntriesDeletedMeanwhile) {
  KvCDEntry* kept = importedEntry(account, "kept", kBIC, kIBAN);
  KvCDEntry* gone = importedEntry(account, "gone", "37040044", "532013000");
  tm->autoAssignContactsOrTransfersForTransactionsAndSplitsError({kept, gone}, nullptr);
  ASSERT_EQ(window->errors.size(), 1);
  // The button is taken before the deletion, so its action was set up for both entries and has to
  // notice by itself that one is gone.
  const auto button = lastQuestion()->buttonDefinitions().first();
  ASSERT_TRUE(tm->deleteTransactionDeleteTransferPartner(gone, 0));
  context()->processPendingChanges();
  const int before = int(all<KvCDContact>(QStringLiteral("Contact")).size());
  ASSERT_TRUE(button->perform());
  EXPECT_NE(kept->transfer_contact(), nullptr);
  EXPECT_EQ(all<KvCDContact>(QStringLiteral("Contact")).size(), before + 1);
  // One entry: the question names it.
  KvCDEntry* single = importedEntry(account, "Single", "10020030", "1234");
  tm->autoAssignContactsOrTransfersForTransactionsAndSplitsError({single}, nullptr);
  EXPECT_EQ(lastQuestion()->title(), "Create a contact for the transfer partner?");
  EXPECT_TRUE(lastQuestion()->error_description().contains("“Single”"));
}

TEST_F(AutoAssign, ThroughTheLedgerInAnImportBatch) {
  KvCDContact* anna = person("Anna", "Adler");
  relation(anna, QString(), QString(), kBIC, kIBAN);
  save();
  tm->beginBatchImport();
  QList<KvCDBasisEntry*> imported;
  // Odd numbers carry the IBAN known for anna, so entries 1 and 3 match. Entries 0, 2 and 4 carry
  // a bank code and account number that no relation holds, which leaves three for the question.
  for (int i = 0; i < 5; ++i)
    imported << importedEntry(account, QStringLiteral("import %1").arg(i),
                              i % 2 ? kBIC : "37040044", i % 2 ? kIBAN : "532013000");
  KvErrorPtr error;
  tm->autoAssignContactsOrTransfersForTransactionsAndSplitsError(imported, &error);
  tm->endBatchImport();
  EXPECT_FALSE(error);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(imported[i]->transfer_contact() == anna, i % 2 == 1) << i;
  EXPECT_EQ(window->errors.size(), 1);  // the question for the three others
  // Checked once after the assignment and again after the answer, because creating contacts
  // changes entries and must not disturb their days or balances.
  EXPECT_EQ(ledgerFault(), QString());
  ASSERT_TRUE(window->errors.last()->buttonDefinitions().first()->perform());
  EXPECT_EQ(ledgerFault(), QString());
  save();
}

}  // namespace
