// The parser and the interpreter together on whole PIN/TAN answers as banks send them
// (encrypted-data envelope with a signature pair, computed message size).
#include "KvHBCIBPDObject.h"
#include "KvHBCICacheDataController.h"
#include "KvHBCIMessageInterpreter.h"
#include "KvHBCIMessageParser.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCITANMedien.h"
#include "KvHBCITanMedium.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvHBCIUPDObject.h"

#include <gtest/gtest.h>

namespace {

// Wraps the given segments into a complete answer, built from the inside out because each outer
// layer states the length or number of what it holds: signature pair first, then the
// encrypted-data envelope, then message head and tail. The caller numbers the inner segments
// itself, starting at 3, since HNSHK takes 2. The message number goes into head and tail alike,
// which the interpreter compares.
QByteArray answer(const QList<QByteArray>& inner, int number = 2) {
  QList<QByteArray> signedPart{
      "HNSHK:2:4+PIN:2+999+9876543+1+1+2::sysid1+1+1:20240101:120000+1:999:1+6:10:16+280:12030000:"
      "user1:S:0:0"};
  signedPart += inner;
  // The signature end follows the inner segments: three of them take 3, 4 and 5, so HNSHA gets 6
  // and HNHBS, further down, gets 7.
  signedPart.append("HNSHA:" + QByteArray::number(inner.size() + 3) + ":2+9876543");
  QByteArray body;
  for (const QByteArray& s : signedPart) body += s + '\'';
  // The eight zero bytes are added as an array of their own, since a string literal would end at
  // the first zero and no longer match the announced @8@.
  const QByteArray hnvsk =
      QByteArray("HNVSK:998:3+PIN:2+998+1+1::sysid1+1:20240101:120000+2:2:13:@8@") +
      QByteArray(8, '\0') + ":5:1+280:12030000:user1:V:0:0+0'";
  // The body travels as a binary element with its byte count in front. Its own quotes and plus
  // signs therefore do not end the outer segment, and the count has to include the terminators
  // added above.
  const QByteArray rest = hnvsk + "HNVSD:999:1+@" + QByteArray::number(body.size()) + "@" + body +
                          "'" + "HNHBS:" + QByteArray::number(inner.size() + 4) + ":1+" +
                          QByteArray::number(number) + "'";
  // The head contains the total size of the message it belongs to. Padding the number to 12 digits
  // keeps the head's length the same for every size tried, so exactly one size fits and the loop
  // ends there.
  for (qint64 size = 0;; ++size) {
    const QByteArray head = "HNHBK:1:3+" + QByteArray::number(size).rightJustified(12, '0') +
                            "+300+dlg1+" + QByteArray::number(number) +
                            "+dlg1:" + QByteArray::number(number) + "'";
    if (head.size() + rest.size() == size) return head + rest;
  }
}

// Text is in Latin-1, so \xfc is one byte for a u umlaut, and a question mark escapes the
// separator after it. The order matters to the tests: HIBPA opens the bank data that HIKOM, HIPINS
// and the parameter segments add to, and HIUPA precedes its HIUPD. The 3920 code arrives before
// there is any user data to hold its procedures.
const QList<QByteArray> kDialogInit{
    "HIRMG:3:2+0010::Nachricht entgegengenommen.+3060::Bitte beachten Sie die enthaltenen "
    "Warnungen/Hinweise.",
    "HIRMS:4:2:4+3050::UPD nicht mehr aktuell, aktuelle Version enthalten.+3920::Zugelassene "
    "Zwei-Schritt-Verfahren f\xfc"
    "r den Benutzer.:942:944+0020::Der Auftrag wurde ausgef\xfchrt.",
    "HIBPA:5:3:4+12+280:12030000+Testbank ?+ Co?: KG+3+1+300+0",
    "HIKOM:6:4:4+280:12030000+1+3:banking.example/fints",
    "HIPINS:8:1:4+1+1+0+5:20:6:Benutzer ID::HKTAN:N:HKSAL:J:HKKAZ:J:HKSPA:N",
    "HITANS:9:5:4+1+1+1+J:N:0:942:2:MTAN2:mobileTAN::mobile "
    "TAN:6:1:SMS:2048::J:1:0:N:0:2:N:J:00:1:1",
    "HITANS:10:6:4+1+1+1+J:N:0:944:2:SECUREGO:::SecureGo:6:1:TAN:2048:J:2:N:0:0:N:N:00:2:N:1:00:*:"
    "*",
    "HISALS:11:7:4+3+1+1",
    "HIKAZS:12:7:4+1+1+1+360:J:N",
    "HIUPA:14:4:4+user1+3+0++PERSNEU",
    "HIUPD:15:6:4+1234567::280:12030000+DE02120300000000202051+user1+1+EUR+Max "
    "M\xfcller++Girokonto++HKSAL:1+HKKAZ:1+HKSPA:1",
    "HISYN:16:4:5+sysid1",
};

// Cache and settings live as long as one test, while interpreters are made inside it. Several
// answers can thus build on the same cached bank and user data, as in successive messages of a
// dialog.
class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    cache = std::make_shared<KvHBCICacheDataController>();
    cache->loadContext(QStringLiteral("db"));
    settings.country = QStringLiteral("280");
    settings.bank_id = QStringLiteral("12030000");
    settings.user_id = QStringLiteral("user1");
    settings.context_key = QStringLiteral("db");
  }
  // Parses with a new parser each time and hands the result straight on. A failed parse is
  // recorded without stopping, and the interpreter then answers false for the missing segments.
  // The interpreter is the caller's, because its findings are read after the call.
  bool interpret(const QByteArray& bytes, KvHBCIMessageInterpreter& interpreter) {
    KvHBCIMessageParser parser;
    std::shared_ptr<KvHBCIError> error;
    const auto segments = parser.parseMessagesError(bytes, &error);
    EXPECT_TRUE(segments.has_value());
    return interpreter.interpretMessageAccountSettings(segments, &settings);
  }
  std::shared_ptr<KvHBCICacheDataController> cache;
  KvHBCIOnlineAccountSettings settings;
};

}  // namespace

TEST_F(EndToEnd, DialogInitialisationFillsBankAndUserParameterData) {
  KvHBCIMessageInterpreter interpreter(cache);
  ASSERT_TRUE(interpret(answer(kDialogInit), interpreter));
  EXPECT_TRUE(interpreter.foundSuccessful());
  EXPECT_FALSE(interpreter.foundError());
  EXPECT_EQ(interpreter.foundDialogID(), QStringLiteral("dlg1"));
  EXPECT_EQ(interpreter.foundSystemID(), QStringLiteral("sysid1"));
  EXPECT_EQ(interpreter.foundAllowedTANs(),
            (QStringList{QStringLiteral("942"), QStringLiteral("944")}));
  // Every return code makes one message: two from HIRMG (0010, 3060) and three from HIRMS (3050,
  // 3920, 0020).
  EXPECT_EQ(interpreter.foundMessages()->size(), 5);

  const auto bpd = cache->BPDForCountryCodeAndBankCodeContextKey(
      QStringLiteral("280"), QStringLiteral("12030000"), QStringLiteral("db"));
  ASSERT_TRUE(bpd);
  // Compares pointers: the interpreter hands out the very object that lies in the cache, not a
  // copy.
  EXPECT_EQ(bpd, interpreter.foundBPD());
  EXPECT_EQ(bpd->bankName(), QStringLiteral("Testbank + Co: KG"));
  EXPECT_EQ(bpd->bpdVersion(), 12);
  // The HIBPA ends in 3+1+300+0, which gives three jobs per message, language 1 and 300 as the
  // only protocol version. Hence 3.0 is supported and 2.2 is not.
  EXPECT_TRUE(bpd->supportsHBCI_3_0());
  EXPECT_FALSE(bpd->supportsHBCI_2_2());
  EXPECT_TRUE(bpd->supportForGermanLanguage());
  EXPECT_EQ(bpd->maxNumOfJobsPerMessage(), 3u);
  EXPECT_TRUE(bpd->supportsHBCI_3_0_PIN_TAN());
  EXPECT_EQ(bpd->httpsAddress(), QStringLiteral("banking.example/fints"));
  // The three limits come from the group 5:20:6 in HIPINS: shortest PIN, longest PIN, longest TAN.
  EXPECT_EQ(bpd->minPINLength(), 5u);
  EXPECT_EQ(bpd->maxPINLength(), 20u);
  EXPECT_EQ(bpd->maxTANLength(), 6u);
  EXPECT_EQ(bpd->textForUserID(), QStringLiteral("Benutzer ID"));
  // The letter after each job in HIPINS sorts it into one of two lists, N here and J in the next,
  // both in the order of the segment.
  EXPECT_EQ(bpd->allowedJobsWithoutTAN(),
            (QStringList{QStringLiteral("HKTAN"), QStringLiteral("HKSPA")}));
  EXPECT_EQ(bpd->allowedJobsThatNeedsTAN(),
            (QStringList{QStringLiteral("HKSAL"), QStringLiteral("HKKAZ")}));
  EXPECT_EQ(bpd->nameForTANCode(QStringLiteral("942")), QStringLiteral("mobile TAN"));
  // The parser keeps HITANS 6 as an unread segment: it is stored, but names no procedure.
  EXPECT_FALSE(bpd->nameForTANCode(QStringLiteral("944")));
  EXPECT_EQ(bpd->getHighestVersionForJob(QStringLiteral("HKKAZ")), 0u);  // version 7 is beyond 6
  // Both HITANS segments count as available versions, including version 6, whose content gives no
  // procedure name.
  EXPECT_EQ(bpd->availableParameterVersionsForJob(QStringLiteral("HKTAN")), (QSet<qint64>{5, 6}));

  const auto upd = cache->UPDForCountryCodeAndBankCodeAndUserIDContextKey(
      QStringLiteral("280"), QStringLiteral("12030000"), QStringLiteral("user1"),
      QStringLiteral("db"));
  ASSERT_TRUE(upd);
  EXPECT_EQ(upd->upd_version(), 3);
  EXPECT_EQ(upd->systemID(), QStringLiteral("sysid1"));
  // The 3920 came before the HIUPA: the new UPD takes over the allowed procedures.
  EXPECT_EQ(upd->allowed_tan_codes(), (QStringList{QStringLiteral("942"), QStringLiteral("944")}));
  // Nothing was chosen for this user before, so the first code of the 3920 list becomes the
  // favourite.
  EXPECT_EQ(upd->favoriteTanMethod(), QStringLiteral("942"));
  ASSERT_EQ(upd->account_definitions().size(), 1);
  const auto& account = upd->account_definitions().first();
  EXPECT_EQ(account->accountID, QStringLiteral("1234567"));
  EXPECT_EQ(account->iban, QStringLiteral("DE02120300000000202051"));
  EXPECT_EQ(account->account_holder_name, QStringLiteral("Max M\u00fcller"));
  EXPECT_EQ(account->account_name, QStringLiteral("Girokonto"));
  EXPECT_EQ(account->currency, QStringLiteral("EUR"));
  EXPECT_EQ(
      account->allowedJobCodes(),
      (QStringList{QStringLiteral("HKSAL"), QStringLiteral("HKKAZ"), QStringLiteral("HKSPA")}));
}

// From version 6 on a bank may describe an account by its IBAN alone (no national account
// connection): the account is kept, a German IBAN giving its account number and bank code, and is
// offered for the bank like the others.
TEST_F(EndToEnd, AccountsDescribedOnlyByTheirIbanAreKept) {
  // The four accounts have, in turn, a national connection with IBAN, a German IBAN alone, an
  // Austrian IBAN alone, and a German IBAN in lower case with blanks.
  const QList<QByteArray> init{
      "HIRMG:3:2+0010::Nachricht entgegengenommen.",
      "HIBPA:5:3:4+12+280:12030000+Testbank+3+1+300+0",
      "HIUPA:14:4:4+user1+3+0",
      "HIUPD:15:6:4+1234567::280:12030000+DE02120300000001234567+user1+1+EUR+Max++Giro++HKSAL:1",
      "HIUPD:16:6:4++DE89120300000000202051+user1+1+EUR+Max++Tagesgeld++HKSAL:1+HKKAZ:1",
      "HIUPD:17:6:4++AT611904300234573201+user1+1+EUR+Max++Depot",
      "HIUPD:18:6:4++de44 5001 0517 5407 3249 31+user1+1+EUR+Max",
      "HISYN:19:4:5+sysid1",
  };
  KvHBCIMessageInterpreter interpreter(cache);
  ASSERT_TRUE(interpret(answer(init), interpreter));
  const auto upd = interpreter.foundUPD();
  ASSERT_TRUE(upd);
  ASSERT_EQ(upd->account_definitions().size(), 4);
  // A German IBAN splits after its four leading characters into eight digits of bank code and ten
  // of account number. DE89 12030000 0000202051 gives bank 12030000 and account 202051, without
  // the leading zeros. The blanks and lower case of the last row do not disturb the split, yet the
  // IBAN itself is kept as sent. The Austrian IBAN is not split: all of it serves as the account
  // number, and bank and country stay empty.
  struct Row {
    const char* accountID;
    const char* bank;
    const char* country;
    const char* iban;
  } const rows[] = {
      {"1234567", "12030000", "280", "DE02120300000001234567"},
      {"202051", "12030000", "280", "DE89120300000000202051"},
      {"AT611904300234573201", nullptr, nullptr, "AT611904300234573201"},
      {"5407324931", "50010517", "280", "de44 5001 0517 5407 3249 31"},
  };
  for (qsizetype i = 0; i < 4; ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.accountID);
    const auto& account = upd->account_definitions().at(i);
    EXPECT_EQ(account->accountID, QString::fromLatin1(row.accountID));
    // A null pointer in the row stands for an absent value, which is not the same as an empty
    // string.
    EXPECT_EQ(account->bank_id,
              row.bank ? std::optional(QString::fromLatin1(row.bank)) : std::optional<QString>());
    EXPECT_EQ(account->country_code, row.country ? std::optional(QString::fromLatin1(row.country))
                                                 : std::optional<QString>());
    EXPECT_EQ(account->iban, QString::fromLatin1(row.iban));
    EXPECT_EQ(account->customer_id, QStringLiteral("user1"));
  }
  EXPECT_EQ(upd->account_definitions().at(1)->account_name, QStringLiteral("Tagesgeld"));
  EXPECT_EQ(upd->account_definitions().at(1)->allowedJobCodes(),
            (QStringList{QStringLiteral("HKSAL"), QStringLiteral("HKKAZ")}));
  // The German accounts are the bank's accounts for the user.
  EXPECT_EQ(upd->getAccountDefinitionsForUserCountryCode(QStringLiteral("user1"), 280).size(), 3);
  KvHBCIOnlineAccountSettings tagesgeld = settings;
  // Leading zeros do not matter in the search: 0000202051 finds the account stored as 202051. The
  // settings are copied first, so the fixture's own stay as they were.
  tagesgeld.account_id = QStringLiteral("0000202051");
  EXPECT_EQ(upd->getAccountsDefinitionsForOnlineAccountSettings(tagesgeld),
            upd->account_definitions().at(1));
}

// The dialog initialisation has to run first, because TAN media are filed in user data that
// already exists; a HITAB alone would only be collected. The second interpreter reaches that user
// data through the shared cache.
TEST_F(EndToEnd, TanMediaAnswer) {
  KvHBCIMessageInterpreter first(cache);
  ASSERT_TRUE(interpret(answer(kDialogInit), first));
  KvHBCIMessageInterpreter interpreter(cache);
  ASSERT_TRUE(interpret(answer({"HIRMG:3:2+0010::Nachricht entgegengenommen.",
                                "HIRMS:4:2:4+0020::Auftrag ausgef\xfchrt.",
                                "HITAB:5:4:4+1+M:1:::::::::::Handy:0170***"}),
                        interpreter));
  ASSERT_TRUE(interpreter.found_HITAB_Segments());
  const auto upd = cache->UPDForCountryCodeAndBankCodeAndUserIDContextKey(
      QStringLiteral("280"), QStringLiteral("12030000"), QStringLiteral("user1"),
      QStringLiteral("db"));
  ASSERT_TRUE(upd && upd->tan_medien() && upd->tan_medien()->tan_medien());
  EXPECT_EQ(upd->tan_medien()->tan_einsatzoption(), 1);
  const auto& medium = upd->tan_medien()->tan_medien()->first();
  EXPECT_EQ(medium->tan_medium_klasse(), QStringLiteral("M"));
  EXPECT_EQ(medium->bezeichnung_des_tan_mediums(), QStringLiteral("Handy"));
  EXPECT_EQ(medium->mobiltelefonnummer_verschleiert(), QStringLiteral("0170***"));
  EXPECT_EQ(upd->namesForActiveTANMediaOfType(QStringLiteral("M")),
            QStringList{QStringLiteral("Handy")});
}

// Optional elements left empty as banks send them: no maximum message size and no minimum timeout
// in HIBPA, no bank code in HIKOM (the dialog's own bank), a limit of kind Z with amount and days
// and one of kind W with days in HIUPD. The answer is read whole and understood.
TEST_F(EndToEnd, EmptyOptionalElementsKeepTheDialogInitialisation) {
  // Empty elements still hold their place. In HIBPA two of them stand between 300 and 1934, and
  // were they skipped, the 1934 would no longer be read as the maximum timeout.
  const QList<QByteArray> init{
      "HIRMG:3:2+0010::Nachricht entgegengenommen.",
      "HIBPA:5:3:4+161+280:12030000+Testbank+446+1+201:220:300+++1934",
      "HIKOM:6:4:4+280+2+3:banking.example/fints",
      "HIPINS:8:1:4+1+1+0+5:20:6:::HKSAL:J",
      "HIUPA:14:4:4+user1+3+0",
      "HIUPD:15:5:4+1234567::280:12030000+user1+1+EUR+Max++Giro+Z:-100,81:EUR:49+HKSAL:1+HKKAZ:1",
      "HIUPD:16:5:4+7654321::280:12030000+user1+1+EUR+Max++Spar+W:1398,76:EUR:501+a?:b "
      "SM:3::327,73:EUR+HKSAL:1",
      "HISYN:17:4:5++3",
  };
  KvHBCIMessageInterpreter interpreter(cache);
  ASSERT_TRUE(interpret(answer(init), interpreter));
  const auto bpd = cache->BPDForCountryCodeAndBankCodeContextKey(
      QStringLiteral("280"), QStringLiteral("12030000"), QStringLiteral("db"));
  ASSERT_TRUE(bpd);
  EXPECT_EQ(bpd->maxTimeoutInSec(), 1934u);
  EXPECT_EQ(bpd->httpsAddress(), QStringLiteral("banking.example/fints"));
  // HISYN has an empty system identifier here, and the sysid1 in the signature head is not taken
  // in its place.
  EXPECT_FALSE(interpreter.foundSystemID());
  const auto upd = interpreter.foundUPD();
  ASSERT_TRUE(upd);
  ASSERT_EQ(upd->account_definitions().size(), 2);
  const auto& giro = upd->account_definitions().at(0);
  EXPECT_EQ(giro->limit_kind, QStringLiteral("Z"));
  // The amount stays text with its decimal comma and sign, while the days after the currency
  // become a number.
  EXPECT_EQ(giro->limit_amount, QStringLiteral("-100,81"));
  EXPECT_EQ(giro->limit_days, 49);
  EXPECT_EQ(giro->allowedJobCodes(),
            (QStringList{QStringLiteral("HKSAL"), QStringLiteral("HKKAZ")}));
  const auto& savings = upd->account_definitions().at(1);
  EXPECT_EQ(savings->limit_days, 501);
  // The escaped colon belongs to the job's name, so it reads "a:b SM". The job's own limit behind
  // it does not end up in the list.
  EXPECT_EQ(savings->allowedJobCodes(),
            (QStringList{QStringLiteral("a:b SM"), QStringLiteral("HKSAL")}));

  // A bank code names the bank it names: communication data of another bank is passed over.
  KvHBCIMessageInterpreter other(cache);
  // The answer still counts as understood. The bpd pointer refers to the cached object of the
  // dialog's bank, so an address wrongly written there would show in the next check.
  EXPECT_TRUE(interpret(
      answer({"HIRMG:3:2+0010::ok", "HIKOM:4:4:4+280:99999999+1+3:elsewhere.example"}), other));
  EXPECT_EQ(bpd->httpsAddress(), QStringLiteral("banking.example/fints"));
}
