// The institution profile and the account list: reading answers, the message-set lookup, and the
// cached form (`data` → `initWithData:`), which keeps values holding "&" and "<".
#include "KvOFXAccount.h"
#include "KvOFXAccountInfo.h"
#include "KvOFXAccountInfoRequest.h"
#include "KvOFXAccountInfoResponse.h"
#include "KvOFXBankAccount.h"
#include "KvOFXBankAccountInfo.h"
#include "KvOFXCreditCardAccountInfo.h"
#include "KvOFXCreditCardAccount.h"
#include "KvOFXFIProfile.h"
#include "KvOFXFIProfileRequest.h"
#include "KvOFXFIProfileResponse.h"
#include "KvOFXInterpreter.h"
#include "KvOFXMessageSetCore.h"
#include "KvOFXMessageSetProfileBanking.h"
#include "KvOFXMessageSetProfileCreditCard.h"
#include "KvOFXMessageSetProfileSignOn.h"
#include "KvOFXMessageSetProfileSignUp.h"
#include "KvOFXParser.h"
#include "KvOFXSignOnInfo.h"
#include "KvOFXUserAccountInfo.h"
#include "OFXTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Builds profile and account-list answers as nested maps, reads them through the response classes
// and compares the getters of KvOFXFIProfile and KvOFXUserAccountInfo with what was put in. The
// helpers core, set and fullProfile assemble a profile from the inside out, and acctInfo makes one
// account entry; two tests take a fixture through KvOFXParser and KvOFXInterpreter instead. The
// round-trip tests call data, construct a second object from the bytes and compare the two. The
// last test checks the request texts, which depend on the OFX version set beforehand.
QVariantMap core(const char* url, const QVariant& language = "ENG") {
  return QVariantMap{{"VER", "1"},
                     {"URL", url},
                     {"OFXSEC", "TYPE 1"},
                     {"TRANSPSEC", "Y"},
                     {"SIGNONREALM", "DEFAULT"},
                     {"LANGUAGE", language},
                     {"SYNCMODE", "LITE"},
                     {"RESPFILEER", "Y"},
                     {"SPNAME", "Provider & Co"}};
}

// A message set's name occurs on two levels: set("BANKMSGSET", m) gives a map with the single key
// BANKMSGSETV1, and the caller files that map under the plain BANKMSGSET.
QVariantMap set(const char* name, const QVariantMap& v1) {
  return QVariantMap{{QString::fromLatin1(name) + "V1", v1}};
}

// A PROFRS content with every message set the profile keeps, values holding "&" and "<".
QVariantMap fullProfile() {
  // The address contains "&" and "<", which are markup in the text form. A cached form that did
  // not escape them would bring back a different address, so the round trip depends on these
  // characters being here.
  QVariantMap banking{{"MSGSETCORE", core("https://bank.example.test/ofx?a=1&b=<2>")},
                      {"CLOSINGAVAIL", "Y"},
                      {"EMAILPROF", QVariantMap{{"CANEMAIL", "Y"}, {"CANNOTIFY", "N"}}},
                      {"XFERPROF", QVariantMap{{"PROCDAYSOFF", QVariantList{"SATURDAY", "SUNDAY"}},
                                               {"PROCENDTM", "170000"},
                                               {"CANSCHED", "Y"},
                                               {"CANRECUR", "N"},
                                               {"CANMODXFERS", "Y"},
                                               {"CANMODMDLS", "N"},
                                               {"MODELWND", "30"},
                                               {"DAYSWITH", "2"},
                                               {"DFLTDAYSTOPAY", "5"}}}};
  // LANGUAGE is a list of two texts here but a single text in the other sets. Both forms must be
  // readable, and only the single one survives the cached form, so the tests below need this
  // difference.
  QVariantMap signup{
      {"MSGSETCORE", core("https://signup.example.test/ofx", QVariantList{"ENG", "SPA"})},
      {"WEBENROLL", QVariantMap{{"URL", "https://enrol.example.test"}}},
      {"CHGUSERINFO", "N"},
      {"AVAILACCTS", "Y"},
      {"CLIENTACTREQ", "N"}};
  // EMAILMSGSET is listed as well, yet supportsGeneralEMail is expected to be false for this very
  // profile: being listed in the answer is not enough for that getter.
  QVariantMap list{
      {"SIGNONMSGSET",
       set("SIGNONMSGSET", QVariantMap{{"MSGSETCORE", core("https://signon.example.test")}})},
      {"SIGNUPMSGSET", set("SIGNUPMSGSET", signup)},
      // Listed twice: the first is taken.
      {"BANKMSGSET",
       QVariantList{
           set("BANKMSGSET", banking),
           set("BANKMSGSET", QVariantMap{{"MSGSETCORE", core("https://second.example.test")}})}},
      {"CREDITCARDMSGSET",
       set("CREDITCARDMSGSET",
           QVariantMap{{"MSGSETCORE", core("https://cards.example.test")}, {"CLOSINGAVAIL", "Y"}})},
      {"EMAILMSGSET",
       set("EMAILMSGSET", QVariantMap{{"MSGSETCORE", core("https://mail.example.test")}})}};
  // There is no ADDR2. The address is expected to join ADDR1 and ADDR3 with one line break, so a
  // gap in the numbering must not leave an empty line.
  return QVariantMap{
      {"FINAME", "Smith & <Sons> Bank"},
      {"ADDR1", "1 Main St"},
      {"ADDR3", "Suite <9>"},
      {"CITY", "Springfield"},
      {"COUNTRY", "USA"},
      {"DTPROFUP", "20150101"},
      {"SIGNONINFOLIST",
       QVariantMap{
           {"SIGNONINFO",
            QVariantList{QVariantMap{{"SIGNONREALM", "DEFAULT"}, {"CHARTYPE", "ALPHAANDNUMERIC"}},
                         QVariantMap{{"SIGNONREALM", "PIN"}, {"CHARTYPE", "NUMERICONLY"}}}}}},
      {"MSGSETLIST", list}};
}

QString urlOf(const std::shared_ptr<KvOFXMessageSetProfile>& profile) {
  return profile && profile->messageSetCore() ? profile->messageSetCore()->url()
                                              : QStringLiteral("<none>");
}

TEST(KvOFXFIProfile, ReadsTheProfileResponse) {
  // The response takes the content of the answer directly as a map, so neither the parser nor the
  // interpreter is involved in this test.
  const auto response = std::make_shared<KvOFXFIProfileResponse>(fullProfile());
  EXPECT_EQ(response->fiName(), "Smith & <Sons> Bank");
  EXPECT_EQ(response->address(), "1 Main St\nSuite <9>");
  // DTPROFUP holds a date without a time, and only the date part is compared, so nothing is stated
  // here about the time of day or the zone.
  EXPECT_EQ(response->updateTime().date(), QDate(2015, 1, 1));
  // The list may be missing altogether, so its presence and then its size are asserted before at
  // is used; an index out of range would abort the run instead of reporting a failure.
  ASSERT_TRUE(response->signonInfoList());
  ASSERT_EQ(response->signonInfoList()->size(), 2);
  EXPECT_EQ(response->signonInfoList()->at(1)->signonRealm(), "PIN");
  EXPECT_EQ(response->signonInfoList()->at(0)->allowedPasswordCharacters(),
            KvOFXSignOnInfo::AlphaAndNumeric);

  const KvOFXFIProfile profile(response);
  const auto banking = profile.messageSetProfileBanking();
  ASSERT_TRUE(banking);
  // Comes from the first of the two BANKMSGSET entries. If the later entry won, this would be the
  // address at second.example.test.
  EXPECT_EQ(banking->messageSetCore()->url(), "https://bank.example.test/ofx?a=1&b=<2>");
  EXPECT_EQ(banking->messageSetCore()->security(), KvOFXMessageSetCore::SecurityType1);
  EXPECT_EQ(banking->messageSetCore()->syncMode(), KvOFXMessageSetCore::SyncLite);
  // PROCDAYSOFF is a list of texts and keeps its order.
  EXPECT_EQ(banking->noProcessingDays(), (QStringList{"SATURDAY", "SUNDAY"}));
  EXPECT_EQ(banking->modelWindow(), 30);
  EXPECT_TRUE(banking->supportsEMail());
  EXPECT_FALSE(banking->supportsNotification());
  EXPECT_EQ(profile.messageSetProfileSignUp()->messageSetCore()->languages(),
            (QStringList{"ENG", "SPA"}));
  EXPECT_EQ(profile.messageSetProfileSignUp()->webEnrollUrl(), "https://enrol.example.test");
  // The sign-up set offers enrolment by web only, so the message for other ways of enrolling is
  // empty and not an error.
  EXPECT_TRUE(profile.messageSetProfileSignUp()->otherEnrollMessage().isEmpty());
  EXPECT_FALSE(profile.messageSetProfileSignUp()->clientEnrollAccountRequired());
  EXPECT_TRUE(profile.messageSetProfileCreditCard()->closingStatementInformationAvailable());
  EXPECT_TRUE(profile.supportsSignUp());
  EXPECT_TRUE(profile.supportsBanking());
  EXPECT_TRUE(profile.supportsCreditCardStatements());
  EXPECT_FALSE(profile.supportsGeneralEMail());
  EXPECT_FALSE(profile.supportsInvestmentStatements());
  EXPECT_EQ(profile.fiName(), "Smith & <Sons> Bank");
}

TEST(KvOFXFIProfile, ProfileForMessageSet) {
  struct Row {
    qint32 code;
    const char* url;
  };
  const KvOFXFIProfile profile(std::make_shared<KvOFXFIProfileResponse>(fullProfile()));
  // Codes 1 to 4 lead to sign-on, sign-up, banking and credit card. The codes 0, 5 and 11 give no
  // profile, although this answer is the fullest one in use here. Code 3 has to return the first
  // banking entry, with its query string unchanged.
  const Row rows[] = {{1, "https://signon.example.test"},
                      {2, "https://signup.example.test/ofx"},
                      {3, "https://bank.example.test/ofx?a=1&b=<2>"},
                      {4, "https://cards.example.test"},
                      {11, "<none>"},
                      {0, "<none>"},
                      {5, "<none>"}};
  for (const Row& row : rows)
    EXPECT_EQ(urlOf(profile.profileForMessageSet(row.code)), row.url) << row.code;

  // The parser issue's profile answer lists sign-on, banking and profile sets only.
  const auto dict = KvOFXParser(ofxtest::readFixture("profile_102.ofx")).parseWithError(nullptr);
  ASSERT_TRUE(dict);
  KvOFXInterpreter in(*dict);
  // The interpreter turns the parsed map into response objects, so interpret has to succeed before
  // fiProfileResponse is read.
  ASSERT_TRUE(in.interpret());
  const KvOFXFIProfile fixture(in.fiProfileResponse());
  // Sets that the answer does not list give null for codes 2 and 4, although both codes are known
  // and found with the full profile above.
  const Row fixtureRows[] = {{1, "https://ofx.example.test/ofx"},
                             {2, "<none>"},
                             {3, "https://ofx.example.test/ofx"},
                             {4, "<none>"},
                             {11, "<none>"}};
  for (const Row& row : fixtureRows)
    EXPECT_EQ(urlOf(fixture.profileForMessageSet(row.code)), row.url) << row.code;
  EXPECT_EQ(fixture.fiName(), "Kavaro Test Bank");
  EXPECT_FALSE(fixture.supportsSignUp());
  EXPECT_FALSE(fixture.supportsCreditCardStatements());
  // The list is asserted before it is dereferenced; its entries come from parsed text this time
  // and not from a map made by hand.
  ASSERT_TRUE(fixture.fiProfileResponse()->signonInfoList());
  EXPECT_EQ(fixture.fiProfileResponse()->signonInfoList()->size(), 2);
}

TEST(KvOFXFIProfile, CachedFormRoundTrip) {
  const auto response = std::make_shared<KvOFXFIProfileResponse>(fullProfile());
  // The response built from a map is handed that map once more as its original parse data before
  // data is called. Keep this order when changing the test; the account list test further down
  // does without the step.
  response->setOriginalParseData(fullProfile());
  const auto bytes = KvOFXFIProfile(response).data();
  ASSERT_TRUE(bytes);
  const KvOFXFIProfile restored(*bytes);
  for (qint32 code = 1; code <= 4; ++code)
    EXPECT_EQ(urlOf(restored.profileForMessageSet(code)),
              urlOf(KvOFXFIProfile(response).profileForMessageSet(code)))
        << code;
  EXPECT_EQ(restored.fiName(), "Smith & <Sons> Bank");
  // Shows that "<" in ADDR3 survives the bytes, and that the missing ADDR2 is still left out after
  // the second reading.
  EXPECT_EQ(restored.fiProfileResponse()->address(), "1 Main St\nSuite <9>");
  EXPECT_EQ(restored.fiProfileResponse()->country(), "USA");
  // SIGNONINFO is a repeated aggregate and comes back with both entries; the loss checked below
  // concerns repeated plain texts only.
  EXPECT_EQ(restored.fiProfileResponse()->signonInfoList()->size(), 2);
  EXPECT_EQ(restored.messageSetProfileBanking()->messageSetCore()->serviceProviderName(),
            "Provider & Co");
  // What the text form cannot hold: repeated texts are dropped.
  EXPECT_TRUE(restored.messageSetProfileBanking()->noProcessingDays().isEmpty());
  EXPECT_TRUE(restored.messageSetProfileSignUp()->messageSetCore()->languages().isEmpty());
  // A single language text is kept, unlike the pair in the sign-up set, which is gone as a whole
  // and not cut down to its first entry.
  EXPECT_EQ(restored.messageSetProfileBanking()->messageSetCore()->languages(), QStringList{"ENG"});
  // A second round trip gives the same bytes.
  EXPECT_EQ(restored.data(), bytes);

  // Bytes that cannot be read still produce a response object, only without any message set, so
  // the lookups return null and need no extra check. This differs from a profile made with a null
  // response, tested next.
  const KvOFXFIProfile unreadable(QByteArray("\xff\xfe<<"));
  ASSERT_TRUE(unreadable.fiProfileResponse());
  for (qint32 code = 1; code <= 4; ++code) EXPECT_FALSE(unreadable.profileForMessageSet(code));
  // Without a response there is nothing to write, and data gives no value rather than empty bytes.
  // The description must also cope with the null pointer and falls back to the bare class name.
  EXPECT_FALSE(KvOFXFIProfile(std::shared_ptr<KvOFXFIProfileResponse>()).data());
  EXPECT_EQ(KvOFXFIProfile(std::shared_ptr<KvOFXFIProfileResponse>()).description(),
            "KvOFXFIProfile");
}

// Makes one ACCTINFO entry of a bank account. All five arguments have the same type, so a swapped
// pair compiles without notice: the order is description, bank, account, type, status. Download is
// set to Y and transfer source to N in each entry, and XFERDEST is absent.
QVariantMap acctInfo(const char* desc, const char* bankID, const char* acctID, const char* type,
                     const char* status) {
  return QVariantMap{
      {"DESC", desc},
      {"BANKACCTINFO",
       QVariantMap{{"BANKACCTFROM",
                    QVariantMap{{"BANKID", bankID}, {"ACCTID", acctID}, {"ACCTTYPE", type}}},
                   {"SUPTXDL", "Y"},
                   {"XFERSRC", "N"},
                   {"SVCSTATUS", status}}}};
}

TEST(KvOFXAccountInfo, ReadingTable) {
  struct Row {
    const char* name;
    QVariantMap acctinfo;
    QString bankID;
    quint64 bankingStatus;
    quint64 creditCardStatus;
    bool download;
  };
  // ACTIVE reads as 3, PEND as 2 and AVAIL as 1. Upper case is required, so "avail" falls back to
  // 0 like a missing status. The card row says ACTIVE and Y, yet expects 0 and false throughout:
  // these getters of the account do not take over what the card entry says.
  const Row rows[] = {
      {"active checking", acctInfo("d", "121", "9", "CHECKING", "ACTIVE"), "121", 3, 0, true},
      {"pending", acctInfo("d", "121", "9", "SAVINGS", "PEND"), "121", 2, 0, true},
      {"avail in lower case", acctInfo("d", "121", "9", "SAVINGS", "avail"), "121", 0, 0, true},
      {"credit card only",
       QVariantMap{{"DESC", "card"},
                   {"CCACCTINFO", QVariantMap{{"CCACCTFROM", QVariantMap{{"ACCTID", "4111"}}},
                                              {"SVCSTATUS", "ACTIVE"},
                                              {"SUPTXDL", "Y"}}}},
       "", 0, 0, false},
      {"SUPTXDL N",
       QVariantMap{{"BANKACCTINFO", QVariantMap{{"SUPTXDL", "N"}, {"SVCSTATUS", "AVAIL"}}}}, "", 1,
       0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto account = KvOFXAccount::make(std::make_shared<KvOFXAccountInfo>(row.acctinfo));
    ASSERT_TRUE(account);
    EXPECT_EQ(account->bankingBankID(), row.bankID);
    EXPECT_EQ(account->bankingServiceStatus(), row.bankingStatus);
    EXPECT_EQ(account->creditCardServiceStatus(), row.creditCardStatus);
    EXPECT_EQ(account->supportsTransactionDownload(), row.download);
    // No row contains a country, so this is the default that an account starts with.
    EXPECT_EQ(account->country(), "USA");
  }
  // A null account info gives a null account, which callers of make have to check before using the
  // result.
  EXPECT_FALSE(KvOFXAccount::make(nullptr));
}

// The bank and the card entry read their download and transfer flags and service status alike;
// each keeps its own account.
TEST(KvOFXAccountInfo, FlagsOfBothKinds) {
  struct Row {
    const char* name;
    QVariantMap flags;
    bool download, source, destination;
    quint64 status;
  };
  // A missing flag reads as false and a missing status as 0. The last row has a map where a text
  // belongs and a status in lower case; both are treated like missing values and cause no failure.
  const Row rows[] = {
      {"none", {}, false, false, false, 0},
      {"all",
       {{"SUPTXDL", "Y"}, {"XFERSRC", "Y"}, {"XFERDEST", "Y"}, {"SVCSTATUS", "ACTIVE"}},
       true,
       true,
       true,
       3},
      {"source only",
       {{"XFERSRC", "Y"}, {"XFERDEST", "N"}, {"SVCSTATUS", "PEND"}},
       false,
       true,
       false,
       2},
      {"destination only", {{"XFERDEST", "Y"}, {"SVCSTATUS", "AVAIL"}}, false, false, true, 1},
      {"wrong kinds",
       {{"SUPTXDL", QVariantMap{}}, {"SVCSTATUS", "active"}},
       false,
       false,
       false,
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The flags are copied for each kind, so that the bank's and the card's own account keys can
    // be added without changing the row or mixing the two.
    QVariantMap bankDict = row.flags;
    bankDict.insert("BANKACCTFROM", QVariantMap{{"BANKID", "121"}, {"ACCTID", "9"}});
    QVariantMap cardDict = row.flags;
    cardDict.insert("CCACCTFROM", QVariantMap{{"ACCTID", "4111"}});
    const KvOFXBankAccountInfo bank(bankDict);
    const KvOFXCreditCardAccountInfo card(cardDict);
    // Both infos are viewed through their common base, so one loop makes the same four checks on
    // each. The casts are needed because a braced list in a range-based loop must have a single
    // element type.
    for (const KvOFXAccountInfoFlags* info : {static_cast<const KvOFXAccountInfoFlags*>(&bank),
                                              static_cast<const KvOFXAccountInfoFlags*>(&card)}) {
      EXPECT_EQ(info->supportsTransactionDownload(), row.download);
      EXPECT_EQ(info->isTransferSourceAccount(), row.source);
      EXPECT_EQ(info->isTransferDestinationAccount(), row.destination);
      EXPECT_EQ(info->serviceStatus(), row.status);
    }
    // The identities are read from the concrete types, since the two kinds keep their account
    // under different keys, and only the bank entry has a bank number.
    EXPECT_EQ(bank.bankID(), "121");
    EXPECT_EQ(bank.accountID(), "9");
    EXPECT_EQ(card.accountID(), "4111");
  }
}

TEST(KvOFXUserAccountInfo, ListsAndCachedFormRoundTrip) {
  // The plain "text" between the entries is not a map and must be skipped, which leaves three
  // accounts out of four list entries. The following ones move up, so the credit line is at index
  // 2.
  const QVariantMap acctinfors{
      {"DTACCTUP", "20150101"},
      {"ACCTINFO", QVariantList{acctInfo("Checking & <Main>", "12&1", "A<1>", "CHECKING", "ACTIVE"),
                                "text", acctInfo("Savings", "121", "B2", "SAVINGS", "AVAIL"),
                                acctInfo("Line", "121", "C3", "CREDITLINE", "PEND")}}};
  const auto response = std::make_shared<KvOFXAccountInfoResponse>(acctinfors);
  EXPECT_EQ(response->lastUpdateDateTime().date(), QDate(2015, 1, 1));
  EXPECT_EQ(response->description(), "KvOFXAccountInfoResponse containing 3 accounts.");
  KvOFXUserAccountInfo list(response);
  ASSERT_EQ(list.allAccounts().size(), 3);
  // The country is set through one call of allAccounts and read through another, so the list has
  // to hand out its own account objects and not new ones made per call.
  list.allAccounts().first()->setCountry("CAN");
  EXPECT_EQ(list.allAccounts().first()->country(), "CAN");

  const auto bytes = list.data();
  ASSERT_TRUE(bytes);
  const KvOFXUserAccountInfo restored(*bytes);
  ASSERT_EQ(restored.allAccounts().size(), 3);
  // Pairs the accounts by position, so the cached form has to keep their order as well as their
  // values.
  for (int i = 0; i < 3; ++i) {
    const auto& a = *list.allAccounts().at(i);
    const auto& b = *restored.allAccounts().at(i);
    EXPECT_EQ(b.bankingBankID(), a.bankingBankID());
    EXPECT_EQ(b.bankingAccountID(), a.bankingAccountID());
    EXPECT_EQ(b.bankingAccountType(), a.bankingAccountType());
    EXPECT_EQ(b.bankingServiceStatus(), a.bankingServiceStatus());
    EXPECT_EQ(b.accountDescription(), a.accountDescription());
    EXPECT_EQ(b.supportsTransactionDownload(), a.supportsTransactionDownload());
  }
  // Fixed texts are checked in addition to the loop, because a value misread in the same way on
  // both sides would still compare as equal.
  EXPECT_EQ(restored.allAccounts().at(0)->bankingBankID(), "12&1");
  EXPECT_EQ(restored.allAccounts().at(0)->bankingAccountID(), "A<1>");
  EXPECT_EQ(restored.allAccounts().at(0)->accountDescription(), "Checking & <Main>");
  EXPECT_EQ(restored.allAccounts().at(2)->bankingAccountType(), KvOFXBankAccount::CreditLine);
  EXPECT_EQ(restored.allAccounts().at(1)->bankingServiceStatus(), KvOFXAccountInfo::StatusAvail);
  // The country is not part of the cached form.
  EXPECT_EQ(restored.allAccounts().at(0)->country(), "USA");
  EXPECT_EQ(restored.acctInfoResponse()->lastUpdateDateTime(), response->lastUpdateDateTime());

  // Without a response there are neither bytes nor account infos, and both getters say so by
  // returning nothing instead of something empty.
  const KvOFXUserAccountInfo none(std::shared_ptr<KvOFXAccountInfoResponse>{});
  EXPECT_FALSE(none.data());
  EXPECT_FALSE(none.allAccountInfos());
  // Unreadable bytes end in an empty account list, so code that walks through the accounts needs
  // no special case.
  EXPECT_TRUE(KvOFXUserAccountInfo(QByteArray("\xff")).allAccounts().isEmpty());
}

TEST(KvOFXUserAccountInfo, FixtureAnswerOrderAndIdentity) {
  const auto dict = KvOFXParser(ofxtest::readFixture("acctinfo_102.ofx")).parseWithError(nullptr);
  ASSERT_TRUE(dict);
  KvOFXInterpreter in(*dict);
  ASSERT_TRUE(in.interpret());
  // Responses are filed under the name of their aggregate and returned as a list of a common base
  // type. The dynamic cast checks the actual type: a different one gives null and stops the test
  // at the next line.
  const auto responses = in.responsesForKey("ACCTINFORS");
  ASSERT_TRUE(responses);
  const auto response = std::dynamic_pointer_cast<KvOFXAccountInfoResponse>(responses->first());
  ASSERT_TRUE(response);
  const KvOFXUserAccountInfo list(response);
  ASSERT_EQ(list.allAccounts().size(), 2);
  // The accounts appear in the order of the answer, so a position in the list can be used to find
  // the matching account info.
  EXPECT_EQ(list.allAccounts().at(0)->bankingAccountID(), "123456789");
  EXPECT_EQ(list.allAccounts().at(1)->bankingAccountID(), "555000111");
  EXPECT_EQ(list.allAccounts().at(1)->bankingAccountType(), KvOFXBankAccount::Savings);
  EXPECT_EQ(list.allAccounts().at(0)->bankingServiceStatus(), KvOFXAccountInfo::StatusActive);
  // The account's bank account is the very object of the response's account info.
  EXPECT_EQ(list.allAccounts().at(0)->bankAccount().get(),
            response->accountInfos().at(0)->bankAccountInfo()->bankAcctFrom().get());
  // The infos are shared in the same way; the second entry is taken to show that positions agree
  // too.
  EXPECT_EQ(list.allAccountInfos()->at(1).get(), response->accountInfos().at(1).get());
}

TEST(KvOFXRequests, ProfileAndAccountListTexts) {
  struct Row {
    quint64 version;
    const char* profile;
    const char* accounts;
  };
  // Version 102 writes elements without end tags, as in <TRNUID>U-1, while version 200 closes each
  // one. Aggregates are closed in both. The date 19900101 is what the requests put in when they
  // are constructed with std::nullopt.
  const Row rows[] = {
      {102,
       "<PROFTRNRQ>\n<TRNUID>U-1\n<PROFRQ>\n<CLIENTROUTING>NONE\n<DTPROFUP>19900101\n</PROFRQ>\n</"
       "PROFTRNRQ>\n",
       "<ACCTINFOTRNRQ>\n<TRNUID>U-1\n<ACCTINFORQ>\n<DTACCTUP>19900101\n</ACCTINFORQ>\n</"
       "ACCTINFOTRNRQ>\n"},
      {200,
       "<PROFTRNRQ>\n<TRNUID>U-1</TRNUID>\n<PROFRQ>\n<CLIENTROUTING>NONE</"
       "CLIENTROUTING>\n<DTPROFUP>19900101</DTPROFUP>\n</PROFRQ>\n</PROFTRNRQ>\n",
       "<ACCTINFOTRNRQ>\n<TRNUID>U-1</TRNUID>\n<ACCTINFORQ>\n<DTACCTUP>19900101</DTACCTUP>\n</"
       "ACCTINFORQ>\n</ACCTINFOTRNRQ>\n"},
  };
  for (const Row& row : rows) {
    // A fixed transaction id makes the whole text predictable, so it can be compared in one piece.
    KvOFXFIProfileRequest profile(std::nullopt, QStringLiteral("U-1"));
    KvOFXAccountInfoRequest accounts(std::nullopt, QStringLiteral("U-1"));
    // The version has to be set before the text is asked for, since it decides whether elements
    // get end tags.
    profile.setOfxVersion(row.version);
    accounts.setOfxVersion(row.version);
    EXPECT_EQ(profile.ofxString(), row.profile);
    EXPECT_EQ(accounts.ofxString(), row.accounts);
  }
  const KvOFXFIProfileRequest drawn(QStringLiteral("20200101"));
  // If no id is passed, the request draws one itself. Its 36 characters are the length of a UUID
  // written with hyphens and without braces: 32 hex digits and 4 hyphens.
  EXPECT_EQ(drawn.transactionUID().size(), 36);
  EXPECT_EQ(drawn.dateTimeProfileUpdate(), "20200101");
  // The id belongs to the single request object: two requests made from the same arguments must
  // still differ.
  EXPECT_NE(KvOFXAccountInfoRequest(std::nullopt).transactionUID(),
            KvOFXAccountInfoRequest(std::nullopt).transactionUID());
}

}  // namespace
