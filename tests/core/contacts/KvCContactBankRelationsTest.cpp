/*
 * These tests cover the bank relations of contacts: how typed numbers become clean forms, when two
 * relations name the same account, how duplicates merge, and how relations are searched. They
 * build on each other in that order, since a merge joins relations that name one account and the
 * survivor is judged by its clean forms. Missing values are null texts or an empty optional
 * throughout, which the code under test treats differently from a value that is given. Where
 * callbacks matter, gui.calls is cleared just before the action, so the comparison sees nothing
 * from the setup.
 */
#include "ContactsTestSupport.h"

namespace {

using namespace contactstest;

// Bank name and type are always passed as null by the helper, so a test that needs a bank name
// sets it on the returned relation.
class BankRelations : public ContactsFixture {
 protected:
  // A relation from the fields; a null text is not given.
  KvCDAccountRelationship* relation(KvCDContact* contact, const QString& bankID,
                                    const QString& accountID, const QString& iban = QString(),
                                    qint64 country = 0, const QString& bic = QString()) {
    std::optional<KvCContactCountry> c;
    // Country 0 leaves the optional empty, meaning not given. That is different from passing
    // KvCContactCountry{}, which is given but holds no country.
    if (country) c = KvCContactCountry{QString(), country};
    return cm->addAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryTypeForContact(
        bankID, accountID, QString(), bic, iban, c, QString(), contact);
  }
};

TEST_F(BankRelations, CleanFormsAndDefaults) {
  KvCDContact* a = person("Anna", "Adler");
  // A bank name alone does not make a relation, so the call returns null.
  EXPECT_EQ(
      cm->addAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryTypeForContact(
          QString(), QString(), "Only a bank", QString(), QString(), std::nullopt, QString(), a),
      nullptr);
  // A type alone is enough, and the missing account number is stored as null, not as an empty
  // text.
  KvCDAccountRelationship* typed =
      cm->addAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryTypeForContact(
          QString(), QString(), QString(), QString(), QString(), std::nullopt, "private", a);
  ASSERT_NE(typed, nullptr);
  EXPECT_TRUE(typed->account_id().isNull());
  gui.calls.clear();
  KvCDAccountRelationship* r =
      cm->addAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryTypeForContact(
          "370 400 44", "Ab 12\t34\n", "Bank", "cobade ffxxx", "de89 3704\u00a00044 0532 0130 00",
          KvCContactCountry{"DE", 280}, QString(), a);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(gui.calls, QStringList{"update:account_relationships"});
  // The text stays as typed and the clean form is kept beside it. IBAN and BIC are also put in
  // upper case, but the account number is not: "Ab 12\t34\n" becomes "Ab1234".
  EXPECT_EQ(r->iban(), "de89 3704\u00a00044 0532 0130 00");
  EXPECT_EQ(r->iban_clean(), "DE89370400440532013000");
  EXPECT_EQ(r->bic_clean(), "COBADEFFXXX");
  EXPECT_EQ(r->account_id_clean(), "Ab1234");  // case kept
  EXPECT_EQ(r->bank_id_clean(), "37040044");
  // Only the number of the country is kept here; an address keeps the code "DE" instead.
  EXPECT_EQ(r->country(), 280);
  // The type was passed as null, so a new relation falls back to the work label.
  EXPECT_EQ(r->account_relationship_type(), KvCContactManager::workLabel());
  // Change: clean forms follow; a non-country clears the country; a missing type keeps it.
  EXPECT_FALSE(cm->changeAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryType(
      r, QString(), QString(), QString(), QString(), QString(), std::nullopt, QString()));
  // The call before this one gives no value at all and is refused with false. Here an empty
  // KvCContactCountry counts as a given value, so 280 becomes 0, while the null type leaves the
  // work label in place.
  EXPECT_TRUE(cm->changeAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryType(
      r, QString(), "99 88", QString(), QString(), QString(), KvCContactCountry{}, QString()));
  EXPECT_EQ(r->account_id_clean(), "9988");
  EXPECT_EQ(r->country(), 0);
  EXPECT_EQ(r->account_relationship_type(), KvCContactManager::workLabel());
}

TEST_F(BankRelations, SameAccountRule) {
  KvCDContact* a = person("Anna", "Adler");
  KvCDContact* b = person("Bert", "Bauer");
  const QString iban = "DE89370400440532013000";
  struct Case {
    const char* name;
    // Null means that the relation is detached from its contact before the comparison.
    KvCDContact* contactA;
    QStringList a;  // bank id, account id, iban; "-" for not given
    qint64 countryA;
    KvCDContact* contactB;
    QStringList b;
    qint64 countryB;
    bool same;
  };
  // The valid IBAN splits into DE, the check digits 89, the bank code 37040044 and the account
  // 0532013000. Without its leading zero the account is 532013000, which is why an IBAN can equal
  // a bank code and account pair. The account "30" occurs inside those digits but must not match.
  // Equal valid IBANs win over differing contacts, accounts and countries. Otherwise two different
  // contacts need the same non-zero country: 280 and 280 match, 0 and 0 do not.
  const Case cases[] = {
      {"equal valid IBANs, different contacts and countries",
       a,
       {"-", "1", iban},
       280,
       b,
       {"-", "2", iban},
       40,
       true},
      {"equal invalid IBANs",
       a,
       {"-", "-", "DE00370400440532013000"},
       0,
       a,
       {"-", "-", "DE00370400440532013000"},
       0,
       false},
      {"different non-zero countries",
       a,
       {"37040044", "532013000", "-"},
       280,
       b,
       {"37040044", "532013000", "-"},
       40,
       false},
      {"different contacts, both without country",
       a,
       {"37040044", "532013000", "-"},
       0,
       b,
       {"37040044", "532013000", "-"},
       0,
       false},
      {"different contacts, same country",
       a,
       {"37040044", "532013000", "-"},
       280,
       b,
       {"37040044", "532013000", "-"},
       280,
       true},
      {"leading zeros, same contact",
       a,
       {"37040044", "0532013000", "-"},
       0,
       a,
       {"37040044", "532013000", "-"},
       0,
       true},
      {"other bank code",
       a,
       {"37040044", "532013000", "-"},
       0,
       a,
       {"37040045", "532013000", "-"},
       0,
       false},
      {"IBAN holds account and bank",
       a,
       {"-", "-", iban},
       0,
       a,
       {"37040044", "532013000", "-"},
       0,
       true},
      {"the same swapped", a, {"37040044", "532013000", "-"}, 0, a, {"-", "-", iban}, 0, true},
      {"IBAN against account of another contact",
       a,
       {"-", "-", iban},
       0,
       b,
       {"37040044", "532013000", "-"},
       0,
       false},
      {"short account number", a, {"-", "-", iban}, 0, a, {"37040044", "30", "-"}, 0, false},
      {"relations without contact",
       nullptr,
       {"37040044", "532013000", "-"},
       0,
       nullptr,
       {"37040044", "0532013000", "-"},
       0,
       true},
  };
  for (const Case& c : cases) {
    const auto make = [&](KvCDContact* contact, const QStringList& f, qint64 country) {
      // The dash becomes a null text, so the field counts as missing and is not stored as "-".
      const auto given = [](const QString& t) { return t == "-" ? QString() : t; };
      // A case without contact still needs one for the add call, so the relation is made on a and
      // detached afterwards.
      KvCDAccountRelationship* r =
          relation(contact ? contact : a, given(f[0]), given(f[1]), given(f[2]), country);
      if (!contact) r->setContact(nullptr);
      return r;
    };
    KvCDAccountRelationship* x = make(c.contactA, c.a, c.countryA);
    KvCDAccountRelationship* y = make(c.contactB, c.b, c.countryB);
    EXPECT_EQ(KvCContactManager::accountRelationIsEqualToAccountRelation(x, y), c.same) << c.name;
  }
  // Two null pointers are not equal, unlike two existing relations that both lack a contact.
  EXPECT_FALSE(KvCContactManager::accountRelationIsEqualToAccountRelation(nullptr, nullptr));
}

TEST_F(BankRelations, OptimizeMergesChainsAndFillsGaps) {
  KvCDAccount* account = newAccount("Giro");
  KvCDContact* a = person("Anna", "Adler");
  const QString iban = "DE89370400440532013000";
  // A chain of four: only-IBAN, bank code and account, the same with leading zero and a bank
  // name, and one with an invalid IBAN and a BIC.
  KvCDAccountRelationship* r1 = relation(a, QString(), QString(), iban);
  KvCDAccountRelationship* r2 = relation(a, "37040044", "532013000");
  KvCDAccountRelationship* r3 = relation(a, "37040044", "0532013000", QString(), 280);
  // Only r3 has a bank name and a country, and only r4 has a BIC, so the survivor can show all
  // three only if every link of the chain was merged.
  r3->setBank_name("Commerzbank");
  KvCDAccountRelationship* r4 = relation(a, "37040044", "532013000", "DE00 bad", 0, "COBADEFFXXX");
  // This one has another bank code and account, so it must come through the merge untouched.
  KvCDAccountRelationship* other = relation(a, "10020030", "1234567");
  QList<KvCDEntry*> entries;
  // Each relation gets its own entry, so a merge that forgets to redirect entries shows up for the
  // relation concerned.
  for (KvCDAccountRelationship* r : {r1, r2, r3, r4}) {
    KvCDEntry* entry =
        tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 3), dec("-1"), account);
    ASSERT_TRUE(cm->assignAccountRelationToTransaction(r, entry));
    entries << entry;
  }
  gui.calls.clear();
  cm->optimizeAccountRelationshipsForContact(a);
  QList<KvCDAccountRelationship*> left;
  // Deleted relations are skipped, so the count holds even if the contact still lists them.
  for (KvCDAccountRelationship* r : a->account_relationship())
    if (!r->isDeleted()) left << r;
  ASSERT_EQ(left.size(), 2);
  EXPECT_TRUE(left.contains(other));
  // Which of the four objects survives is left open; it is found as the one that is not other.
  KvCDAccountRelationship* kept = left[0] == other ? left[1] : left[0];
  EXPECT_EQ(kept->iban_clean(), iban);
  EXPECT_EQ(kept->bank_id(), "37040044");
  // Either "532013000" or "0532013000" may remain, so the test only asks for some account number.
  EXPECT_FALSE(kept->account_id().isEmpty());
  EXPECT_EQ(kept->bic_clean(), "COBADEFFXXX");
  EXPECT_EQ(kept->country(), 280);
  EXPECT_EQ(kept->bank_name(), "Commerzbank");
  for (KvCDEntry* entry : entries) {
    EXPECT_EQ(entry->transfer_account_relation(), kept);
    EXPECT_EQ(entry->transfer_contact(), a);
  }
  // Only the last callback is compared, which leaves open how many the single merges send before
  // it.
  EXPECT_EQ(gui.calls.last(), "update:account_relationships");
  save();
}

TEST_F(BankRelations, InvalidIBANTakesOverTheValidOne) {
  KvCDContact* a = person("Anna", "Adler");
  KvCDAccountRelationship* target = relation(a, "37040044", "532013000", "DE00370400440532013000");
  KvCDAccountRelationship* source = relation(a, QString(), QString(), "DE89370400440532013000");
  // The first argument is merged into the second and then deleted. The target's check digits 00
  // make its IBAN invalid, so the valid one replaces it instead of being dropped as a duplicate.
  EXPECT_TRUE(cm->privateMergeAccountRelationIntoAccountRelation(source, target));
  EXPECT_EQ(target->iban_clean(), "DE89370400440532013000");
  EXPECT_TRUE(source->isDeleted());
  KvCDContact* b = person("Bert", "Bauer");
  EXPECT_FALSE(cm->privateMergeAccountRelationIntoAccountRelation(relation(b, "1", "2"), target));
  // A relation must not be merged into itself, because the source is deleted and nothing would be
  // left.
  EXPECT_FALSE(cm->privateMergeAccountRelationIntoAccountRelation(target, target));
}

TEST_F(BankRelations, Searches) {
  KvCDContact* a = person("Anna", "Adler");
  KvCDContact* b = person("Anna", "Berg");
  KvCDContact* c = person("Anna", "Clausen");
  relation(a, "37040044", "532013000");
  relation(b, QString(), QString(), "DE89 3704 0044 0532 0130 00");
  relation(c, "10020030", "1234");
  relation(c, QString(), QString());  // no numbers: never offered
  // The blank in "532 013" is ignored: the digits 532013 occur in the account of a and in the
  // clean IBAN of b. A limit of 0 still returns both hits, while a limit of 1 below cuts them to
  // one.
  const auto byAccount = cm->searchAccountRelationsForAccountIDOrIBANWithFetchLimt("532 013", 0);
  ASSERT_TRUE(byAccount);
  EXPECT_EQ(byAccount->size(), 2);
  const auto limited = cm->searchAccountRelationsForAccountIDOrIBANWithFetchLimt("532", 1);
  ASSERT_TRUE(limited);
  EXPECT_EQ(limited->size(), 1);
  const auto byBank = cm->searchAccountRelationsForBankIDOrBicWithFetchLimt("1002", 0);
  ASSERT_TRUE(byBank);
  EXPECT_EQ(byBank->size(), 1);
  // An empty search text gives no list at all, and so does a name without hits further down.
  EXPECT_FALSE(cm->searchAccountRelationsForBankIDOrBicWithFetchLimt("", 0));
  // All three contacts are called Anna and have a relation with numbers, so the limit of 2 has to
  // drop one. Adler and Berg come back in that order and Clausen is left out.
  const auto byName = cm->searchAccountRelationsForNameFetchLimt("anna", 2);
  ASSERT_TRUE(byName);
  ASSERT_EQ(byName->size(), 2);
  EXPECT_EQ((*byName)[0]->contact(), a);
  EXPECT_EQ((*byName)[1]->contact(), b);
  EXPECT_FALSE(cm->searchAccountRelationsForNameFetchLimt("nobody", 0));
}

}  // namespace
