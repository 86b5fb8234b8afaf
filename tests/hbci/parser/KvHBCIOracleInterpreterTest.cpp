// The interpreter on hbci4java's answers: the bank and user parameter data, bank messages and
// dialog results it files must hold the values hbci4java read from the same answers.
#include "KvHBCIBPDObject.h"
#include "KvHBCICacheDataController.h"
#include "KvHBCIMessageInterpreter.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCIOracleAnswers.h"
#include "KvHBCIResultBankMessage.h"
#include "KvHBCITANMedien.h"
#include "KvHBCITanMedium.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvHBCIUPDObject.h"
#include "SepaPainMessage.h"
#include "StandInPain.h"

#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

#include <iostream>

namespace {

// The values of hbci4java's repeated paths "base", "base_2", ... in order.
QStringList repeated(const QMap<QString, QString>& dump, const QString& base,
                     const QString& tail = QString()) {
  QStringList values;
  for (int i = 1;; ++i) {
    const QString key = (i == 1 ? base : base + QStringLiteral("_%1").arg(i)) + tail;
    if (!dump.contains(key)) return values;
    values.append(dump.value(key));
  }
}

struct DumpMessage {
  qint64 code = 0;
  QString text;
  QStringList parameters;
};

// The return codes in the order they stand: the message's (HIRMG), then the segments' (HIRMS).
QList<DumpMessage> dumpReturnCodes(const QMap<QString, QString>& dump) {
  QList<DumpMessage> list;
  for (const QString& segment : {QStringLiteral("RetGlob"), QStringLiteral("RetSeg")}) {
    for (int i = 1;; ++i) {
      const QString base =
          segment + (i == 1 ? QStringLiteral(".RetVal") : QStringLiteral(".RetVal_%1").arg(i));
      if (!dump.contains(base + QStringLiteral(".code"))) break;
      DumpMessage m;
      m.code = dump.value(base + QStringLiteral(".code")).toLongLong();
      m.text = dump.value(base + QStringLiteral(".text"));
      m.parameters = repeated(dump, base + QStringLiteral(".parm"));
      list.append(m);
    }
  }
  return list;
}

class KvHBCIOracleInterpreter : public ::testing::Test {
 protected:
  struct Run {
    bool ok = false;
    std::shared_ptr<KvHBCIMessageInterpreter> interpreter;
  };

  // Interprets the answer for the bank and user that its own HIBPA and HIUPA name.
  Run interpret(const OracleAnswer& a) {
    // An answer without them keeps the bank and user of the answer before (the same dialog).
    settings.country = QStringLiteral("280");
    // An HIBPA without bank code is the bank's the dialog is held with (here always 12030000).
    settings.bank_id = a.dump.value(QStringLiteral("BPD.BPA.KIK.blz"),
                                    settings.bank_id.value_or(QStringLiteral("12030000")));
    settings.user_id =
        a.dump.value(QStringLiteral("UPD.UPA.userid"), settings.user_id.value_or(QString()));
    settings.context_key = QStringLiteral("db");
    Run run;
    run.interpreter = std::make_shared<KvHBCIMessageInterpreter>(cache);
    const auto segments = parseOracleAnswer(a.bytes, nullptr);
    EXPECT_TRUE(segments) << a.name.toStdString();
    run.ok = run.interpreter->interpretMessageAccountSettings(segments, &settings);
    return run;
  }

  void SetUp() override {
    cache = std::make_shared<KvHBCICacheDataController>();
    cache->loadContext(QStringLiteral("db"));
    settings = KvHBCIOnlineAccountSettings();
    settings.user_id = QStringLiteral("user1");
  }

  std::shared_ptr<KvHBCICacheDataController> cache;
  KvHBCIOnlineAccountSettings settings;
};

TEST_F(KvHBCIOracleInterpreter, DialogInitialisationsFileWhatHbci4javaReads) {
  int checked = 0;
  for (const OracleAnswer& a : OracleAnswer::all()) {
    if (!a.name.startsWith(QLatin1String("DialogInitAnonRes-"))) continue;
    SCOPED_TRACE(a.name.toStdString());
    SetUp();  // a fresh cache for every answer
    const Run run = interpret(a);
    const QMap<QString, QString>& d = a.dump;

    // Every return code becomes a bank message, in order, with its text and parameters.
    const QList<DumpMessage> codes = dumpReturnCodes(d);
    ASSERT_TRUE(run.interpreter->foundMessages());
    const auto& messages = *run.interpreter->foundMessages();
    ASSERT_EQ(messages.size(), codes.size());
    for (qsizetype i = 0; i < codes.size(); ++i) {
      EXPECT_EQ(messages.at(i)->error_code(), codes.at(i).code);
      EXPECT_EQ(messages.at(i)->text_message().value_or(QString()), codes.at(i).text);
      EXPECT_EQ(messages.at(i)->parameter().value_or(QStringList()), codes.at(i).parameters);
    }

    // The bank parameter data of the HIBPA, stored in the cache under its bank; an HIBPA without a
    // bank code (optional in the standard) names the dialog's bank.
    EXPECT_TRUE(run.ok);
    const auto bpd = cache->BPDForCountryCodeAndBankCodeContextKey(
        QStringLiteral("280"), settings.bank_id, QStringLiteral("db"));
    ASSERT_TRUE(bpd);
    EXPECT_EQ(bpd->bpdVersion(), d.value(QStringLiteral("BPD.BPA.version")).toLongLong());
    EXPECT_EQ(bpd->bankName(), d.value(QStringLiteral("BPD.BPA.kiname")));
    const QStringList versions = repeated(d, QStringLiteral("BPD.BPA.SuppVersions.version"));
    EXPECT_EQ(bpd->supportsHBCI_3_0(), versions.contains(QStringLiteral("300")));
    EXPECT_EQ(bpd->supportsHBCI_2_2(), versions.contains(QStringLiteral("220")));
    const QStringList languages = repeated(d, QStringLiteral("BPD.BPA.SuppLangs.lang"));
    EXPECT_EQ(bpd->supportForGermanLanguage(), languages.contains(QStringLiteral("1")));
    EXPECT_EQ(bpd->maxNumOfJobsPerMessage(),
              d.value(QStringLiteral("BPD.BPA.numgva")).toULongLong());
    EXPECT_EQ(bpd->maxMessageSizeinKB(),
              d.value(QStringLiteral("BPD.BPA.maxmsgsize")).toULongLong());
    EXPECT_EQ(bpd->minTimeoutInSec(), d.value(QStringLiteral("BPD.BPA.timeout_min")).toULongLong());
    EXPECT_EQ(bpd->maxTimeoutInSec(), d.value(QStringLiteral("BPD.BPA.timeout_max")).toULongLong());

    // The user parameter data of the HIUPA with the accounts of the HIUPD segments.
    if (!d.contains(QStringLiteral("UPD.UPA.userid"))) continue;
    const auto upd = cache->UPDForCountryCodeAndBankCodeAndUserIDContextKey(
        QStringLiteral("280"), settings.bank_id, settings.user_id, QStringLiteral("db"));
    ASSERT_TRUE(upd);
    EXPECT_EQ(upd->upd_version(), d.value(QStringLiteral("UPD.UPA.version")).toLongLong());
    EXPECT_EQ(upd->user_name().value_or(QString()), d.value(QStringLiteral("UPD.UPA.username")));
    QStringList expected;
    QStringList filed;
    for (int i = 1;; ++i) {
      const QString base =
          i == 1 ? QStringLiteral("UPD.KInfo.") : QStringLiteral("UPD.KInfo_%1.").arg(i);
      if (!d.contains(base + QStringLiteral("SegHead.seq"))) break;
      // An account without its national connection is known by its IBAN (its account number,
      // for a German one); without either it is passed over.
      QString number = d.value(base + QStringLiteral("KTV.number"));
      const QString iban = d.value(base + QStringLiteral("iban"));
      if (!d.contains(base + QStringLiteral("KTV.number"))) {
        if (iban.isEmpty()) continue;
        number = iban.toUpper().remove(QLatin1Char(' '));
        static const QRegularExpression german(QStringLiteral("^DE\\d{20}$"));
        if (german.match(number).hasMatch()) number = QString::number(number.mid(12).toLongLong());
      }
      expected.append(QStringList{
          number, iban, d.value(base + QStringLiteral("cur")),
          d.value(base + QStringLiteral("name1")), d.value(base + QStringLiteral("konto")),
          repeated(d, base + QStringLiteral("AllowedGV"), QStringLiteral(".code")).join(',')}
                          .join('|'));
    }
    for (const auto& account : upd->account_definitions()) {
      filed.append(QStringList{
          account->accountID.value_or(QString()), account->iban.value_or(QString()),
          account->currency.value_or(QString()), account->account_holder_name.value_or(QString()),
          account->account_name.value_or(QString()), account->allowedJobCodes().join(',')}
                       .join('|'));
    }
    expected.sort();
    filed.sort();
    EXPECT_EQ(filed, expected);
    ++checked;
  }
  EXPECT_GE(checked, 3);
}

// Every answer hbci4java reads is understood: interpreted to YES after the dialog initialisation of
// its bank, or to NO only for a reason the interpreter's rules name (listed below, with the segment
// at which the walk stops). The walk is repeated segment by segment to find where it stops.
TEST_F(KvHBCIOracleInterpreter, EveryAnswerInterpretsToYes) {
  const QList<OracleAnswer> answers = OracleAnswer::all();
  const auto init = std::find_if(answers.cbegin(), answers.cend(), [](const OracleAnswer& a) {
    return a.name == QLatin1String("DialogInitAnonRes-300-scenario_dialoginit");
  });
  ASSERT_NE(init, answers.cend());
  // The interpreter's rules name these reasons for NO; each is checked against what hbci4java read.
  // A bank key's operation mode must be one of the standard's codes: hbci4java's HBCI 2.2 syntax
  // takes any text there, and the draws give it one.
  static const QStringList kModes{QStringLiteral("2"),  QStringLiteral("16"),
                                  QStringLiteral("17"), QStringLiteral("18"),
                                  QStringLiteral("19"), QStringLiteral("999")};
  auto namedReason = [](const QString& stop, const QMap<QString, QString>& dump) -> QString {
    const QString mode = dump.value(QStringLiteral("SendPubKey.PubKey.mode"));
    if (stop == QLatin1String("HIISA") && !kModes.contains(mode))
      return QStringLiteral("bank key with operation mode \"%1\", not a code of the standard")
          .arg(mode);
    return QString();
  };
  // The SEPA order lists carry pain documents: a stand-in reader takes them.
  SepaPainMessageFactory::install(std::make_shared<StandInPainFactory>());
  int yes = 0;
  QStringList named;
  for (const OracleAnswer& a : answers) {
    SCOPED_TRACE(a.name.toStdString());
    SetUp();
    if (!a.name.startsWith(QLatin1String("DialogInitAnonRes-"))) {
      ASSERT_TRUE(interpret(*init).ok);
    }
    if (interpret(a).ok) {
      ++yes;
      continue;
    }
    const auto segments = parseOracleAnswer(a.bytes, nullptr);
    ASSERT_TRUE(segments);
    // Where does the walk stop? The content of the encrypted-data segment, one more segment each
    // time.
    QList<ParsedSegmentDict> inner;
    for (const ParsedSegmentDict& s : *segments)
      for (const QVariant& v : s.value(QStringLiteral("CryptedSegments_Array")).toList())
        inner.append(v.toMap());
    QString stop = QStringLiteral("(the frame)");
    for (qsizetype n = 1; n <= inner.size(); ++n) {
      auto scratch = std::make_shared<KvHBCICacheDataController>();
      scratch->loadContext(QStringLiteral("db"));
      KvHBCIMessageInterpreter prefix(scratch);
      if (!prefix.interpretMessageCheckForHeadAndEndSegmentAccountSettings(inner.mid(0, n), false,
                                                                           &settings)) {
        stop = inner.at(n - 1)
                   .value(QStringLiteral("Segmentkopf"))
                   .toMap()
                   .value(QStringLiteral("Segmentkennung"))
                   .toString();
        break;
      }
    }
    const QString reason = namedReason(stop, a.dump);
    EXPECT_FALSE(reason.isEmpty())
        << a.name.toStdString() << " interprets to NO at " << stop.toStdString();
    named.append(a.name + QStringLiteral(": ") + (reason.isEmpty() ? stop : reason));
  }
  std::cout << "Answers interpreted to YES: " << yes << "; to NO for a named reason ("
            << named.size() << "):\n";
  for (const QString& line : std::as_const(named)) std::cout << "  " << line.toStdString() << "\n";
  EXPECT_GE(yes, answers.size() / 2);
  SepaPainMessageFactory::install(nullptr);
}

// The fixed dialog initialisation: return codes with the allowed TAN procedures (3920:942:944),
// communication access, PIN/TAN jobs and the two-step procedures, all as hbci4java read them.
TEST_F(KvHBCIOracleInterpreter, DialogInitialisationScenario) {
  const QList<OracleAnswer> answers = OracleAnswer::all();
  const auto it = std::find_if(answers.cbegin(), answers.cend(), [](const OracleAnswer& a) {
    return a.name == QLatin1String("DialogInitAnonRes-300-scenario_dialoginit");
  });
  ASSERT_NE(it, answers.cend());
  const QMap<QString, QString>& d = it->dump;
  const Run run = interpret(*it);
  EXPECT_TRUE(run.ok);
  const KvHBCIMessageInterpreter& in = *run.interpreter;
  EXPECT_TRUE(in.foundSuccessful());
  EXPECT_FALSE(in.foundError());
  EXPECT_EQ(in.foundDialogID().value_or(QString()), d.value(QStringLiteral("MsgHead.dialogid")));
  ASSERT_EQ(d.value(QStringLiteral("RetSeg.RetVal_2.code")), QStringLiteral("3920"));
  const QStringList allowed = repeated(d, QStringLiteral("RetSeg.RetVal_2.parm"));
  EXPECT_EQ(allowed, (QStringList{QStringLiteral("942"), QStringLiteral("944")}));
  EXPECT_EQ(in.foundAllowedTANs().value_or(QStringList()), allowed);

  const auto bpd = in.foundBPD();
  ASSERT_TRUE(bpd);
  EXPECT_EQ(bpd->httpsAddress(), d.value(QStringLiteral("BPD.CommListRes.CommParam.addr")));
  EXPECT_TRUE(bpd->supportsHBCI_3_0_PIN_TAN());
  QStringList needTan;
  QStringList noTan;
  const QString jobs = QStringLiteral("BPD.Params.PinTanPar2.ParPinTan.PinTanGV");
  const QStringList codes = repeated(d, jobs, QStringLiteral(".segcode"));
  const QStringList flags = repeated(d, jobs, QStringLiteral(".needtan"));
  ASSERT_EQ(codes.size(), flags.size());
  for (qsizetype i = 0; i < codes.size(); ++i)
    (flags.at(i) == QLatin1String("J") ? needTan : noTan).append(codes.at(i));
  EXPECT_EQ(bpd->allowedJobsThatNeedsTAN(), needTan);
  EXPECT_EQ(bpd->allowedJobsWithoutTAN(), noTan);
  // The two-step procedures by their security function, named as in HITANS.
  QString params;
  for (const QString& key : d.keys())
    if (key.contains(QLatin1String("TAN2StepPar5.SegHead.seq")))
      params = key.chopped(QStringLiteral("SegHead.seq").size());
  ASSERT_FALSE(params.isEmpty());
  const QString procedures = params + QStringLiteral("ParTAN2Step.TAN2StepParams");
  const QStringList functions = repeated(d, procedures, QStringLiteral(".secfunc"));
  const QStringList names = repeated(d, procedures, QStringLiteral(".name"));
  ASSERT_EQ(functions.size(), 2);
  for (qsizetype i = 0; i < functions.size(); ++i)
    EXPECT_EQ(bpd->nameForTANCode(functions.at(i)).value_or(QString()), names.at(i));

  const auto upd = in.foundUPD();
  ASSERT_TRUE(upd);
  // The 3920 came before the HIUPA: the new UPD takes over the allowed procedures.
  EXPECT_EQ(upd->allowed_tan_codes(), allowed);
  EXPECT_EQ(upd->user_name().value_or(QString()), d.value(QStringLiteral("UPD.UPA.username")));
}

// A continuation reference (3040) in HIRMS is filed for the segment it refers to, with its
// parameter as hbci4java read it; 9942 marks the PIN as wrong.
TEST_F(KvHBCIOracleInterpreter, ContinuationAndPinErrorScenario) {
  const QList<OracleAnswer> answers = OracleAnswer::all();
  const auto it = std::find_if(answers.cbegin(), answers.cend(), [](const OracleAnswer& a) {
    return a.name == QLatin1String("CustomMsgRes-300-scenario_continuation");
  });
  ASSERT_NE(it, answers.cend());
  const QMap<QString, QString>& d = it->dump;
  const Run run = interpret(*it);
  const KvHBCIMessageInterpreter& in = *run.interpreter;
  ASSERT_EQ(d.value(QStringLiteral("RetSeg.RetVal.code")), QStringLiteral("3040"));
  const QString reference = d.value(QStringLiteral("RetSeg.SegHead.ref"));
  ASSERT_TRUE(in.found_Parameters_for_Segments());
  EXPECT_EQ(in.found_Parameters_for_Segments()->value(reference),
            repeated(d, QStringLiteral("RetSeg.RetVal.parm")));
  EXPECT_EQ(repeated(d, QStringLiteral("RetSeg.RetVal.parm")),
            QStringList{QStringLiteral("4711:12?'+@")});
  EXPECT_TRUE(in.foundError());
  EXPECT_TRUE(in.foundPINError());
  ASSERT_TRUE(in.found_HISAL_Segments());
  const ParsedSegmentDict hisal = in.found_HISAL_Segments()->first();
  const QVariantMap booked = hisal.value(QStringLiteral("HISAL_GebuchterSaldo_Dict")).toMap();
  EXPECT_EQ(booked.value(QStringLiteral("Saldo_Wert"))
                .toString()
                .replace(QLatin1Char(','), QLatin1Char('.')),
            d.value(QStringLiteral("GVRes.SaldoRes7.booked.BTG.value")));
  EXPECT_EQ(booked.value(QStringLiteral("Saldo_SollHabenKennzeichen")).toString(),
            d.value(QStringLiteral("GVRes.SaldoRes7.booked.CreditDebit")));
}

OracleAnswer answerNamed(const QString& name) {
  for (const OracleAnswer& a : OracleAnswer::all())
    if (a.name == name) return a;
  ADD_FAILURE() << "no answer " << name.toStdString();
  return OracleAnswer();
}

// After the dialog initialisation, the SEPA account answer (HISPA) completes the user's account and
// the TAN-media answer (HITAB) files the media, as hbci4java read both.
TEST_F(KvHBCIOracleInterpreter, SepaAccountsAndTanMediaScenario) {
  ASSERT_TRUE(
      interpret(answerNamed(QStringLiteral("DialogInitAnonRes-300-scenario_dialoginit"))).ok);
  const OracleAnswer sepa = answerNamed(QStringLiteral("CustomMsgRes-300-scenario_sepa"));
  ASSERT_TRUE(interpret(sepa).ok);
  const auto upd = cache->UPDForCountryCodeAndBankCodeAndUserIDContextKey(
      QStringLiteral("280"), QStringLiteral("12030000"), QStringLiteral("user1"),
      QStringLiteral("db"));
  ASSERT_TRUE(upd);
  ASSERT_EQ(upd->account_definitions().size(), 1);
  const auto& account = upd->account_definitions().first();
  const QMap<QString, QString>& s = sepa.dump;
  ASSERT_EQ(account->accountID.value_or(QString()),
            s.value(QStringLiteral("GVRes.SEPAInfoRes1.Acc.number")));
  EXPECT_EQ(account->sepa_allowed,
            s.value(QStringLiteral("GVRes.SEPAInfoRes1.Acc.sepa")) == QLatin1String("J"));
  EXPECT_EQ(account->iban.value_or(QString()),
            s.value(QStringLiteral("GVRes.SEPAInfoRes1.Acc.iban")));
  EXPECT_EQ(account->bic.value_or(QString()),
            s.value(QStringLiteral("GVRes.SEPAInfoRes1.Acc.bic")));

  const OracleAnswer media = answerNamed(QStringLiteral("TanMediaRes-300-scenario_tanmedia"));
  ASSERT_TRUE(interpret(media).ok);
  const QMap<QString, QString>& d = media.dump;
  ASSERT_TRUE(upd->tan_medien() && upd->tan_medien()->tan_medien());
  EXPECT_EQ(upd->tan_medien()->tan_einsatzoption(),
            d.value(QStringLiteral("TANMediaListRes4.tanoption")).toLongLong());
  const auto& list = *upd->tan_medien()->tan_medien();
  ASSERT_EQ(list.size(), 2);
  for (qsizetype i = 0; i < list.size(); ++i) {
    const QString base = i == 0 ? QStringLiteral("TANMediaListRes4.MediaInfo.")
                                : QStringLiteral("TANMediaListRes4.MediaInfo_%1.").arg(i + 1);
    auto field = [&](const char* name) { return d.value(base + QLatin1String(name)); };
    const KvHBCITanMedium& m = *list.at(i);
    EXPECT_EQ(m.tan_medium_klasse().value_or(QString()), field("mediacategory"));
    EXPECT_EQ(m.status().value_or(QString()), field("status"));
    EXPECT_EQ(m.kartennummer().value_or(QString()), field("cardnumber"));
    EXPECT_EQ(m.bezeichnung_des_tan_mediums().value_or(QString()), field("medianame"));
    EXPECT_EQ(m.mobiltelefonnummer_verschleiert().value_or(QString()),
              field("mobilenumber_secure"));
    EXPECT_EQ(m.letzte_benutzung().value_or(QString()),
              QString(field("lastuse")).remove(QLatin1Char('-')));
    EXPECT_EQ(m.anzahl_freie_tans() ? QString::number(*m.anzahl_freie_tans()) : QString(),
              field("freetans"));
  }
}

}  // namespace
