/*
 * Runs complete bank dialogs against KvHBCIDialogBase without a network or a bank. ScriptedDialog
 * replaces the transport: it records each outgoing message and answers with the next entry of a
 * script, delivered through the Qt event loop. DialogRecorder stands in for the user interface,
 * noting progress, TAN challenges and final reports. A test usually files the bank's parameters
 * with knowBank, fills the script and calls run, which starts the dialog and turns the event loop
 * until a report has arrived and the script is used up. The assertions then compare the sent
 * messages and the recorded reports.
 */
#include "KvHBCICacheTanParameterSource.h"
#include "KvHBCIDialogBase.h"
#include "KvHBCIDialogProtocol.h"
#include "KvHBCITanChallengeDelegateProtocol.h"

#include "../../support/LogCapture.h"
#include "BRCrypto.h"
#include "KavaroHBCIController.h"
#include "KvHBCICardDDV.h"
#include "KvHBCICacheDataController.h"
#include "KvHBCIMessageInterpreter.h"
#include "KvHBCIMessageParser.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCIResultBankMessage.h"
#include "KvHBCIResult_AccountBalance.h"
#include "KvHBCISecurityProfile.h"
#include "KvHBCIUPDObject.h"
#include "KvHBCIFormats.h"
#include "KvHBCI_DKKKU_JobValues.h"
#include "KvHBCI_HKCCS_JobValues.h"
#include "KvHBCI_HKDAB_JobValues.h"
#include "KvHBCI_HKTUB_JobValues.h"
#include "KvHBCI_ResultObject_HIDAB.h"
#include "KvHBCI_ResultObject_HITUB.h"
#include "KvHBCI_HKCSB_JobValues.h"
#include "KvHBCI_HKKAZ_JobValues.h"
#include "KvHBCI_HKSAL_JobValues.h"

#include "TestEnvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <deque>

namespace {

const QString kDlgCtx = QStringLiteral("dialog-ctx");
const QString kDlgBank = QStringLiteral("12030000");
// Contains a colon and a question mark, both special in the message syntax, so its raw and escaped
// forms differ and the log can be searched for both.
const QString kDlgPin = QStringLiteral("Pa:5?");
// Holds a plus and an apostrophe, which separate elements and segments. A question mark must
// precede each of them in a message, or the text would end the segment early.
const QString kDlgTan = QStringLiteral("T+4'1");

// A plain bank answer: head, the segments as given (numbered from 2 by their writer), trailer.
QByteArray bankAnswer(const QList<QByteArray>& segments, int number = 1,
                      const QByteArray& dialog = "dlg1", const QByteArray& reference = {}) {
  QByteArray body;
  for (const QByteArray& s : segments) body += s + "'";
  const QByteArray tail =
      "HNHBS:" + QByteArray::number(segments.size() + 2) + ":1+" + QByteArray::number(number) + "'";
  // The head states the length of the whole message including itself. The number is padded to
  // twelve digits, so the head's length does not change while size counts up, and the loop ends at
  // the one value that equals the real length.
  for (qint64 size = 0;; ++size) {
    const QByteArray head =
        "HNHBK:1:3+" + QByteArray::number(size).rightJustified(12, '0') + "+300+" + dialog + "+" +
        QByteArray::number(number) + "+" +
        (reference.isEmpty() ? dialog + ":" + QByteArray::number(number) : reference) + "'";
    if (head.size() + body.size() + tail.size() == size) return head + body + tail;
  }
}

// The length in front lets the data hold apostrophes, plus signs and line ends without being
// escaped: three bytes abc become @3@abc.
QByteArray binaryElement(const QByteArray& data) {
  return "@" + QByteArray::number(data.size()) + "@" + data;
}

// HITANS 5 offering `code` with TAN process `process` (1 or 2) and hash procedure `hash`.
QByteArray hitans(int version, const QByteArray& code, const QByteArray& process,
                  const QByteArray& hash = "0", int number = 6) {
  return "HITANS:" + QByteArray::number(number) + ":" + QByteArray::number(version) +
         ":4+1+1+1+J:N:" + hash + ":" + code + ":" + process +
         ":MTAN2:mobileTAN::mobile TAN:6:1:SMS:2048::J:1:0:N:0:2:N:J:00:1:1";
}

// A complete answer to the dialog's initialisation, used both as the script's first entry and by
// knowBank. The TAN code appears in the list of permitted methods and in the HITANS parameters, so
// that the two agree. pinTanJobs pairs a job with J or N for whether it needs a TAN. The order of
// the last two segments matters, because ListPagesAddUp replaces the account data by position.
QList<QByteArray> initSegments(const QByteArray& tanCode, const QByteArray& process,
                               const QByteArray& hash = "0", int hitansVersion = 5,
                               const QByteArray& pinTanJobs = "HKSAL:N:HKKAZ:N:HKCCS:J") {
  return {"HIRMG:2:2+0010::Nachricht entgegengenommen.",
          "HIRMS:3:2:4+3920::Zugelassene Verfahren.:" + tanCode + "+0020::Ausgefuehrt.",
          "HIBPA:4:3:4+12+280:12030000+Testbank+3+1+300+0",
          "HIPINS:5:1:4+1+1+0+5:20:6:Benutzer ID::HKTAN:N:" + pinTanJobs,
          hitans(hitansVersion, tanCode, process, hash),
          "HISALS:7:5:4+3+1",
          "HIKAZS:8:5:4+1+1+360:J:N",
          "HIUPA:9:4:4+user1+3+0",
          "HIUPD:10:6:4+1234567::280:12030000+DE02120300000000202051+user1+1+EUR+Max++Giro++"
          "HKSAL:1+HKKAZ:1",
          "HISYN:11:4:5+sysid1"};
}

const QByteArray kEndAnswerSegment = "HIRMG:2:2+0100::Dialog beendet.";

// Implements both delegate interfaces of the dialog and stores what it is told. The final
// callbacks append to reports in the order they come, so a test can see a second or contradictory
// report and not just the last one. An error leaves result empty and a result leaves error null,
// unless both callbacks came.
class DialogRecorder : public KvHBCIDialogProtocol, public KvHBCITanChallengeDelegateProtocol {
 public:
  void dialogResultLogHbciMessages(
      const std::any& r, const QString& l,
      const QList<std::shared_ptr<KvHBCIResultBankMessage>>&) override {
    reports << QStringLiteral("result");
    result = r;
    log = l;
  }
  void dialogProgressUpdateLog(float p, const QString& l) override {
    progress.push_back(p);
    progressLogs << l;
  }
  void dialogEndedWithErrorLogHbciMessages(
      const KvHBCIErrorPtr& e, const QString& l,
      const QList<std::shared_ptr<KvHBCIResultBankMessage>>&) override {
    reports << QStringLiteral("error");
    error = e;
    log = l;
  }
  void dialogCanceled_log(const QString& l) override {
    reports << QStringLiteral("canceled");
    log = l;
  }
  bool tanForChallengeHHD_UC_ChallengeDataTargetActionCancelAction(
      const QString& challenge, const std::optional<QByteArray>& hhd,
      std::function<void(const QString&)> action, std::function<void()>) override {
    challenges << challenge;
    optical.push_back(hhd);
    // Returning false says that no TAN will come. The challenge has been recorded by then, so
    // tests can still check its text.
    if (!answerTans) return false;
    // The TAN is given after this method has returned, as a user would give it, so the callback is
    // copied into the lambda.
    QTimer::singleShot(0, [action] { action(kDlgTan); });
    return true;
  }
  QStringList reports;
  std::any result;
  KvHBCIErrorPtr error;
  QString log;
  std::vector<float> progress;
  QStringList progressLogs;
  QStringList challenges;
  std::vector<std::optional<QByteArray>> optical;
  bool answerTans = true;
};

// Answers every message from a script, queued on the event loop like the transport does.
class ScriptedDialog : public KvHBCIDialogBase {
 public:
  std::deque<QByteArray> answers;
  QList<QByteArray> sent;
  QList<bool> viaTcp;

 protected:
  // Takes the place of the network. When the script is empty the message stays unanswered and the
  // dialog simply waits, which the tests on cancelling and on the new system ID use. The answer is
  // copied before it leaves the queue, and the dialog must live until the queued call has run.
  void transmit(const QByteArray& data, bool tcp, bool /*mayRepeat*/) override {
    sent << data;
    viaTcp << tcp;
    if (answers.empty()) return;
    const QByteArray answer = answers.front();
    answers.pop_front();
    // Analysing the answer here directly would re-enter the dialog while it is still inside its
    // send step.
    QTimer::singleShot(0, [this, answer] { analyseAnswer(answer); });
  }
};

bool dialogRunUntil(const std::function<bool()>& done, int ms = 60000) {
  return kvtest::waitUntil(done, std::chrono::milliseconds(ms));
}

QString errorDomain(const KvHBCIErrorPtr& e) { return e ? e->domain() : QString(); }

// Whether a sent message holds a segment of that code (inside the envelope too).
bool hasSegment(const QByteArray& message, const char* code) {
  // The leading apostrophe ties the match to the start of a segment, so a code listed as data
  // inside another segment does not count. The first segment of a message has no apostrophe before
  // it and is not found this way.
  return message.contains("'" + QByteArray(code) + ":");
}

// The segment codes of a plain sent message, in order.
QStringList sentCodes(const QByteArray& message) {
  KvHBCIMessageParser parser;
  // Works on unenciphered messages such as the anonymous ones. Text that cannot be parsed gives an
  // empty list, which then fails the comparison in the test.
  const auto segments = parser.parseMessagesError(message, nullptr);
  QStringList codes;
  if (!segments) return codes;
  for (const auto& s : *segments)
    codes << KvHBCIMessageInterpreter::kennungOfSegmentDictVersionBezugssegment(s, nullptr, nullptr)
                 .value_or(QString());
  return codes;
}

class KvHBCIDialogBaseTest : public testing::Test {
 protected:
  void SetUp() override {
    KavaroHBCIController::defaultHBCIController().setApplicationName(QStringLiteral("Kavaro"));
    KavaroHBCIController::defaultHBCIController().setApplicationVersion(QStringLiteral("4.2"));
    // The cache is installed process-wide, and the bank and user data of a dialog end up in it.
    // The context must be loaded under the same name as the settings use, or the two would not
    // meet.
    cache = std::make_shared<KvHBCICacheDataController>();
    KvHBCICacheDataController::install(cache);
    KvHBCICacheTanParameterSource::installShared();
    cache->loadContext(kDlgCtx);
    settings = std::make_shared<KvHBCIOnlineAccountSettings>(kDlgCtx);
    settings->country = QStringLiteral("280");
    settings->bank_id = kDlgBank;
    settings->user_id = QStringLiteral("user1");
    settings->customer_id = QStringLiteral("user1");
    settings->account_id = QStringLiteral("1234567");
    settings->server_url = QStringLiteral("https://127.0.0.1:1/fints");
    settings->pin = kvp::SecureBuffer(kDlgPin);
    settings->hbci_version = 300;
    settings->use_base64 = false;
  }
  void TearDown() override {
    // Both installations outlive the fixture object unless they are taken back, and would show the
    // next test this test's data.
    KvHBCITanParameterSource::install(nullptr);
    KvHBCICacheDataController::install(nullptr);
  }
  // Files the parameter data of an initialisation answer, as an earlier dialog would have.
  void knowBank(const QList<QByteArray>& segments, const QString& method) {
    // Interpreting a full answer fills the cache and the settings in the way a finished
    // initialisation would. A failed ASSERT leaves just this helper, and the calling test goes on.
    settings->securityProfile()->setDefaultTANmethod(method);
    KvHBCIMessageParser parser;
    KvHBCIMessageInterpreter interpreter;
    ASSERT_TRUE(interpreter.interpretMessageAccountSettings(
        parser.parseMessagesError(bankAnswer(segments), nullptr), settings.get()));
  }
  void run(ScriptedDialog& dialog, const std::shared_ptr<KvHBCIJobValues>& job,
           bool started = true) {
    // The TAN delegate has to be in place before the start, since a challenge may come with a
    // later answer.
    dialog.setTanChallangeDelegate(&recorder);
    EXPECT_EQ(dialog.startDialogAccountSettingsDelegate(job, settings, &recorder), started);
    // Waiting for a report alone is not enough: the script must also be used up. A script with one
    // answer too many therefore runs into the time limit, which makes the number of answers part
    // of the expectation.
    EXPECT_TRUE(
        dialogRunUntil([&] { return !recorder.reports.isEmpty() && dialog.answers.empty(); }));
    // Lets callbacks that are still queued run, so that a surplus report is recorded before the
    // test looks.
    QCoreApplication::processEvents();
  }
  std::shared_ptr<KvHBCICacheDataController> cache;
  std::shared_ptr<KvHBCIOnlineAccountSettings> settings;
  DialogRecorder recorder;
};

QByteArray okAnswer(int number, const QList<QByteArray>& more = {}) {
  QList<QByteArray> segments{"HIRMG:2:2+0010::Nachricht entgegengenommen.",
                             "HIRMS:3:2:3+0020::Auftrag ausgefuehrt."};
  // The two response segments have numbers 2 and 3, so further ones start at 4. Each text is
  // written with # for its number; with two extra segments they become 4 and 5.
  int n = 4;
  for (QByteArray s : more) {
    s.replace("#", QByteArray::number(n++));
    segments << s;
  }
  return bankAnswer(segments, number);
}

const QByteArray kHisal =
    "HISAL:#:5:3+1234567::280:12030000+Giro+EUR+C:1234,56:EUR:20240101+C:0,:EUR:20240101";

TEST_F(KvHBCIDialogBaseTest, BalanceWithoutTanSendsInitJobAndEndNumberedInOrder) {
  knowBank(initSegments("942", "2"), QStringLiteral("942"));
  ScriptedDialog dialog;
  // The script mirrors the three messages: initialisation, job, end. The bank's message numbers
  // run from 1 to 3 along with the dialog's.
  dialog.answers = {bankAnswer(initSegments("942", "2")), okAnswer(2, {kHisal}),
                    bankAnswer({kEndAnswerSegment}, 3)};
  run(dialog, std::make_shared<KvHBCI_HKSAL_JobValues>());
  ASSERT_EQ(recorder.reports, QStringList{QStringLiteral("result")});
  ASSERT_EQ(dialog.sent.size(), 3);
  EXPECT_TRUE(hasSegment(dialog.sent[0], "HKIDN"));
  EXPECT_TRUE(hasSegment(dialog.sent[1], "HKSAL"));
  EXPECT_TRUE(hasSegment(dialog.sent[2], "HKEND"));
  // The first message carries dialog ID 0, because the bank assigns one in its answer. From then
  // on dlg1 must be used, with the message number going up by one.
  EXPECT_TRUE(dialog.sent[0].contains("+300+0+1'"));
  EXPECT_TRUE(dialog.sent[1].contains("+300+dlg1+2'"));
  EXPECT_TRUE(dialog.sent[2].contains("+300+dlg1+3'"));
  const auto balance =
      std::any_cast<std::shared_ptr<KvHBCIResult_AccountBalance>>(&recorder.result);
  ASSERT_TRUE(balance && *balance);
  EXPECT_EQ((*balance)->amount()->toString(), QStringLiteral("1234.56"));
  EXPECT_FLOAT_EQ(recorder.progress.back(), 1.0f);
  EXPECT_TRUE(dialog.dialogIsFinished());
  EXPECT_TRUE(
      recorder.log.contains(QStringLiteral("Message sent to bank:\nhttps://127.0.0.1:1/fints")));
}

TEST_F(KvHBCIDialogBaseTest, Base64TransportEncodesRequestsAndDecodesAnswers) {
  knowBank(initSegments("942", "2"), QStringLiteral("942"));
  settings->use_base64 = true;
  ScriptedDialog dialog;
  dialog.answers = {bankAnswer(initSegments("942", "2")).toBase64(),
                    okAnswer(2, {kHisal}).toBase64(),
                    bankAnswer({kEndAnswerSegment}, 3).toBase64()};
  run(dialog, std::make_shared<KvHBCI_HKSAL_JobValues>());
  ASSERT_EQ(recorder.reports, QStringList{QStringLiteral("result")});
  // Strict decoding: a single character outside the Base64 alphabet, as from a message sent partly
  // plain, makes the result false.
  const auto plain =
      QByteArray::fromBase64Encoding(dialog.sent[0], QByteArray::AbortOnBase64DecodingErrors);
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain.decoded.startsWith("HNHBK:1:3+"));
}

// Answers to the job message and what the dialog then reports.
struct JobAnswerCase {
  const char* name;
  QList<QByteArray> jobAnswer;  // empty: a good answer under another dialog ID
  bool endSent;                 // HKEND follows (and is answered)
  const char* report;
  const char* domain;
  bool withResult;
};

TEST_F(KvHBCIDialogBaseTest, JobAnswerDecidesTheReport) {
  // Three questions are mixed here: whether the bank's codes mean success, whether a result is
  // delivered, and whether the bank has already ended its side. Codes 0100 and 9800 end the
  // dialog, so HKEND would be pointless. 3010 is a success without data, so a result is reported
  // but holds no value.
  const QList<JobAnswerCase> cases{
      {"3010 no data",
       {"HIRMG:2:2+0010::ok", "HIRMS:3:2:3+3010::Keine Daten."},
       true,
       "result",
       "",
       false},
      {"0100 after success",
       {"HIRMG:2:2+0100::Dialog beendet.", "HIRMS:3:2:3+0020::ok",
        "HISAL:4:5:3+1234567::280:12030000+Giro+EUR+C:5,:EUR:20240101"},
       false,
       "result",
       "",
       true},
      {"9800 without success",
       {"HIRMG:2:2+9800::Dialog abgebrochen."},
       false,
       "error",
       "HBCIError",
       false},
      {"9010 on the job",
       {"HIRMG:2:2+3060::Hinweise.", "HIRMS:3:2:3+9010::Verarbeitung nicht moeglich."},
       true,
       "error",
       "HBCIError",
       false},
      // The bank refused the sign-on (or the PIN) without ending its dialog: nothing more goes
      // out signed with that PIN, not even the dialog's end (the bank would count another
      // wrong PIN).
      {"9010 on the message",
       {"HIRMG:2:2+9010::Verarbeitung nicht moeglich."},
       false,
       "error",
       "AuthenticationError",
       false},
      {"3938 locked",
       {"HIRMG:2:2+3938::Zugang gesperrt."},
       false,
       "error",
       "AuthenticationError",
       false},
      {"9340 wrong PIN",
       {"HIRMG:2:2+9340::PIN falsch."},
       false,
       "error",
       "AuthenticationError",
       false},
      {"9942 wrong PIN", {"HIRMG:2:2+9942::Falsch."}, false, "error", "AuthenticationError", false},
      {"9942 with the dialog end",
       {"HIRMG:2:2+9942::Falsch.", "HIRMS:3:2:3+9800::Dialog abgebrochen."},
       false,
       "error",
       "AuthenticationError",
       false},
      {"another dialog ID", {}, true, "error", "InterpretationError", false},
  };
  for (const JobAnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    // One recorder serves the whole table, so what the previous row left must be cleared.
    recorder = DialogRecorder();
    knowBank(initSegments("942", "2"), QStringLiteral("942"));
    ScriptedDialog dialog;
    const QByteArray job =
        c.jobAnswer.isEmpty()
            ? bankAnswer({"HIRMG:2:2+0010::ok", "HIRMS:3:2:3+0020::ok"}, 2, "other")
            : bankAnswer(c.jobAnswer, 2);
    dialog.answers = {bankAnswer(initSegments("942", "2")), job};
    // Only added when HKEND is expected. If the dialog sent none, this entry would stay in the
    // script and run would fail.
    if (c.endSent) dialog.answers.push_back(bankAnswer({kEndAnswerSegment}, 3));
    run(dialog, std::make_shared<KvHBCI_HKSAL_JobValues>());
    EXPECT_EQ(recorder.reports, QStringList{QString::fromLatin1(c.report)});
    EXPECT_EQ(errorDomain(recorder.error), QString::fromLatin1(c.domain));
    EXPECT_EQ(recorder.result.has_value(), c.withResult);
    EXPECT_EQ(hasSegment(dialog.sent.last(), "HKEND"), c.endSent);
    EXPECT_EQ(dialog.sent.size(), c.endSent ? 3 : 2);
  }
}

// The head of an answer names its message and the message it answers: an answer that names
// another (a late copy of the previous answer, an answer to another message or dialog) fails the
// dialog, and nothing of it is taken as the job's result.
TEST_F(KvHBCIDialogBaseTest, AnAnswerNamingAnotherMessageFailsTheDialog) {
  // kHisal has its # at index 6, right behind "HISAL:", and the segment is the fourth of this
  // message.
  const QList<QByteArray> balance{"HIRMG:2:2+0010::ok", "HIRMS:3:2:3+0020::ok",
                                  kHisal.left(6) + "4" + kHisal.mid(7)};
  const QList<std::pair<const char*, QByteArray>> cases{
      {"a copy of the answer to the first message", bankAnswer(initSegments("942", "2"))},
      {"message number 3 for message 2", bankAnswer(balance, 3)},
      {"the reference names message 1", bankAnswer(balance, 2, "dlg1", "dlg1:1")},
      {"the reference names another dialog", bankAnswer(balance, 2, "dlg1", "dlg7:2")},
  };
  for (const auto& [name, answer] : cases) {
    SCOPED_TRACE(name);
    recorder = DialogRecorder();
    knowBank(initSegments("942", "2"), QStringLiteral("942"));
    ScriptedDialog dialog;
    // The end answer must be used up as well, so the dialog still sends its end to the bank after
    // refusing the answer.
    dialog.answers = {bankAnswer(initSegments("942", "2")), answer,
                      bankAnswer({kEndAnswerSegment}, 3)};
    run(dialog, std::make_shared<KvHBCI_HKSAL_JobValues>());
    EXPECT_EQ(recorder.reports, QStringList{QStringLiteral("error")});
    ASSERT_TRUE(recorder.error);
    EXPECT_EQ(recorder.error->title(), KvHBCIJobValues::localized("_ANSWER_TO_ANOTHER_MESSAGE"));
    EXPECT_FALSE(recorder.result.has_value());
  }
  // The sound answer to the same message is taken.
  recorder = DialogRecorder();
  ScriptedDialog dialog;
  dialog.answers = {bankAnswer(initSegments("942", "2")), bankAnswer(balance, 2),
                    bankAnswer({kEndAnswerSegment}, 3)};
  run(dialog, std::make_shared<KvHBCI_HKSAL_JobValues>());
  EXPECT_EQ(recorder.reports, QStringList{QStringLiteral("result")});
}

TEST_F(KvHBCIDialogBaseTest, BrokenAnswersGiveTheParserOrHtmlError) {
  // The two cut messages fail at different stages. The first claims 99 bytes and has 53, so the
  // length is wrong. The second has exactly the 52 bytes it claims, so the fault left to find is a
  // segment without its closing apostrophe.
  const QList<std::pair<QByteArray, QString>> cases{
      {"<html><body>500 Internal Server Error</body></html>", QStringLiteral("UnknownAnswer")},
      {"HNHBK:1:3+000000000099+300+dlg1+1+dlg1:1'HIRMG:2:2+00",
       QStringLiteral("InterpretationError")},  // cut short: the head gives 99 bytes
      {"HNHBK:1:3+000000000052+300+dlg1+1+dlg1:1'HIRMG:2:2+0", QStringLiteral("ParseError")},
      {"Welcome to our portal: please log in", QStringLiteral("ParseError")},
      {"", QStringLiteral("CommunicationError")},
  };
  for (const auto& [answer, domain] : cases) {
    SCOPED_TRACE(answer.toStdString());
    recorder = DialogRecorder();
    knowBank(initSegments("942", "2"), QStringLiteral("942"));
    ScriptedDialog dialog;
    dialog.answers = {answer};
    run(dialog, std::make_shared<KvHBCI_HKSAL_JobValues>());
    EXPECT_EQ(recorder.reports, QStringList{QStringLiteral("error")});
    EXPECT_EQ(errorDomain(recorder.error), domain);
    // No end is sent, as no valid answer has opened a dialog with the bank.
    EXPECT_EQ(dialog.sent.size(), 1);
  }
}

// An answer the parser refuses is told in the user's words: whether the server sent a bank
// message at all; the parser's reason (segment headers, its exception) stays in the log.
TEST_F(KvHBCIDialogBaseTest, AnAnswerThatIsNoBankMessageIsToldSo) {
  const QList<std::pair<QByteArray, const char*>> cases{
      {"Welcome to our portal: please log in", "_ANSWER_IS_NO_BANK_MESSAGE"},
      {"Service temporarily unavailable", "_ANSWER_IS_NO_BANK_MESSAGE"},
      {"HNHBK:1:3+000000000052+300+dlg1+1+dlg1:1'HIRMG:2:2+0", "_BANK_MESSAGE_UNREADABLE"},
  };
  for (const auto& [answer, text] : cases) {
    SCOPED_TRACE(answer.toStdString());
    recorder = DialogRecorder();
    knowBank(initSegments("942", "2"), QStringLiteral("942"));
    ScriptedDialog dialog;
    dialog.answers = {answer};
    run(dialog, std::make_shared<KvHBCI_HKSAL_JobValues>());
    ASSERT_TRUE(recorder.error);
    EXPECT_EQ(recorder.error->title(), KvHBCIJobValues::localized("_BANK_ANSWER_UNREADABLE"));
    EXPECT_EQ(recorder.error->error_description(), KvHBCIJobValues::localized(text));
    EXPECT_FALSE(recorder.error->title().isEmpty());
    EXPECT_FALSE(recorder.error->error_description().isEmpty());
    for (const QString& shown : {recorder.error->title(), recorder.error->error_description(),
                                 recorder.error->solution()}) {
      EXPECT_FALSE(shown.contains(QLatin1String("ParseSegmentException")));
      EXPECT_FALSE(shown.contains(QLatin1String("segment header")));
    }
    if (answer.startsWith("HNHBK"))
      EXPECT_TRUE(recorder.log.contains(QLatin1String("ParseSegmentException")))
          << recorder.log.toStdString();
  }
}

TEST_F(KvHBCIDialogBaseTest, ResetOfTheSystemIdOnInitialisationClearsIt) {
  knowBank(initSegments("942", "2"), QStringLiteral("942"));
  // A shared pointer into the cache, so the same object shows after the dialog whether the ID was
  // cleared in place.
  const auto upd = cache->UPDForCountryCodeAndBankCodeAndUserIDContextKey(
      settings->country, settings->bank_id, settings->user_id, kDlgCtx);
  // Without a system ID at the start the check after the dialog would prove nothing.
  ASSERT_TRUE(upd && upd->systemID());
  ScriptedDialog dialog;
  // 9800 comes along with 9210, so the bank has ended the dialog and no HKEND is in the script.
  dialog.answers = {
      bankAnswer({"HIRMG:2:2+9210::Kundensystem-ID ungueltig.+9800::Dialog abgebrochen."})};
  run(dialog, std::make_shared<KvHBCI_HKSAL_JobValues>());
  EXPECT_EQ(recorder.reports, QStringList{QStringLiteral("error")});
  EXPECT_FALSE(upd->systemID());
  EXPECT_GE(cache->updSaveRequests(kDlgCtx), 1);
  // The next initialisation asks for a new system ID.
  DialogRecorder second;
  ScriptedDialog next;
  // Started without run and without a script, as the first message is sent during the call and is
  // the only thing of interest.
  next.startDialogAccountSettingsDelegate(std::make_shared<KvHBCI_HKSAL_JobValues>(), settings,
                                          &second);
  ASSERT_EQ(next.sent.size(), 1);
  EXPECT_TRUE(hasSegment(next.sent[0], "HKSYN"));
}

TEST_F(KvHBCIDialogBaseTest, StatementPagesFollowTheContinuationPoint) {
  knowBank(initSegments("942", "2"), QStringLiteral("942"));
  const QByteArray page1 = "\r\n:20:STARTUMS\r\n:25:12030000/1234567\r\n:28C:0\r\n-";
  const QByteArray page2 = "\r\n:20:STARTUMS\r\n:25:12030000/1234567\r\n:28C:1\r\n-";
  ScriptedDialog dialog;
  // The second answer carries 3040 with a continuation point, which makes the dialog repeat the
  // job. The third has none, so the paging ends.
  dialog.answers = {
      bankAnswer(initSegments("942", "2")),
      bankAnswer(
          {"HIRMG:2:2+0010::Angenommen.+3060::Hinweise.",
           "HIRMS:3:2:3+3040::Weitere Daten.:ref?:42", "HIKAZ:4:5:3+" + binaryElement(page1)},
          2),
      bankAnswer(
          {"HIRMG:2:2+0010::ok", "HIRMS:3:2:3+0020::ok", "HIKAZ:4:5:3+" + binaryElement(page2)}, 3),
      bankAnswer({kEndAnswerSegment}, 4)};
  auto job = std::make_shared<KvHBCI_HKKAZ_JobValues>();
  run(dialog, job);
  ASSERT_EQ(recorder.reports, QStringList{QStringLiteral("result")});
  ASSERT_EQ(dialog.sent.size(), 4);
  // The point holds an escaped colon and must go back in the same escaped form. Unescaped it would
  // be read as two elements.
  EXPECT_TRUE(dialog.sent[2].contains("ref?:42"));
  EXPECT_FALSE(dialog.sent[1].contains("ref?:42"));
  const auto map = std::any_cast<QVariantMap>(&recorder.result);
  ASSERT_TRUE(map);
  // The pages are joined in the order they came, with nothing put between them.
  EXPECT_EQ(map->value(QStringLiteral("mt940Data")).toByteArray(), page1 + page2);
}

// The log handed over after every message: the entries so far, each extending the one before,
// then the bank's messages; the answers readable, without their control characters.
TEST_F(KvHBCIDialogBaseTest, EveryProgressLogExtendsTheLastWithTheBankMessagesAtTheEnd) {
  knowBank(initSegments("942", "2"), QStringLiteral("942"));
  const QByteArray page1 = "\r\n:20:STARTUMS\r\n:25:12030000/1234567\r\n:28C:0\r\n-";
  const QByteArray page2 = "\r\n:20:STARTUMS\r\n:25:12030000/1234567\r\n:28C:1\r\n-";
  ScriptedDialog dialog;
  dialog.answers = {
      bankAnswer(initSegments("942", "2")),
      bankAnswer({"HIRMG:2:2+0010::Angenommen.", "HIRMS:3:2:3+3040::Weitere Daten.:ref?:42",
                  "HIKAZ:4:5:3+" + binaryElement(page1)},
                 2),
      bankAnswer({"HIRMG:2:2+0010::Zweite Seite.", "HIRMS:3:2:3+0020::Fertig.",
                  "HIKAZ:4:5:3+" + binaryElement(page2)},
                 3),
      bankAnswer({kEndAnswerSegment}, 4)};
  run(dialog, std::make_shared<KvHBCI_HKKAZ_JobValues>());
  ASSERT_EQ(recorder.reports, QStringList{QStringLiteral("result")});
  ASSERT_GE(recorder.progressLogs.size(), 4);
  const QString heading = QStringLiteral("\n\nMessages of the bank:");
  // Holds the part of the previous log that stands before the bank messages. That block is written
  // anew at the end each time, so the logs as a whole are not prefixes of each other and have to
  // be compared without it.
  QString entriesBefore;
  for (const QString& log : recorder.progressLogs) {
    ASSERT_TRUE(log.startsWith(QStringLiteral("Dialog Log:"))) << qPrintable(log.left(80));
    const qsizetype block = log.lastIndexOf(heading);
    ASSERT_GE(block, 0);
    const QString entries = log.left(block);
    EXPECT_TRUE(entries.startsWith(entriesBefore));
    entriesBefore = entries;
  }
  const QString& last = recorder.log;
  EXPECT_EQ(last.count(QStringLiteral("Message sent to bank:")), 4);
  EXPECT_EQ(last.count(QStringLiteral("Message received from bank:")), 4);
  // The carriage returns and line feeds are removed and not replaced, so the lines of the
  // statement run together.
  EXPECT_TRUE(last.contains(QStringLiteral(":20:STARTUMS:25:12030000/1234567:28C:1-")));
  EXPECT_FALSE(last.contains(QLatin1Char('\r')));
  const QString messages = last.mid(last.lastIndexOf(heading));
  // The texts also occur in the logged raw answers; within the block of bank messages each must
  // stand once.
  for (const char* text : {"Angenommen.", "Weitere Daten.", "Zweite Seite.", "Fertig."})
    EXPECT_EQ(messages.count(QLatin1String(text)), 1) << text;
  EXPECT_LT(messages.indexOf(QLatin1String("Angenommen.")),
            messages.indexOf(QLatin1String("Zweite Seite.")));
}

// Every byte value, at every offset within a block of sixteen and in runs of every length up to
// one past a block, goes to the log as the plain rule says: below 0x20 and 0x7f..0x9f dropped,
// the rest kept as Latin-1.
TEST_F(KvHBCIDialogBaseTest, AnswerLogKeepsExactlyTheReadableBytesOfAStatement) {
  knowBank(initSegments("942", "2"), QStringLiteral("942"));
  QByteArray page;
  // Each value is preceded by 0 to 17 harmless letters, which moves it through the positions of a
  // sixteen-byte block. The page gets 256 * (1 + 2 + ... + 18) = 43776 bytes.
  for (int run = 0; run <= 17; ++run)
    for (int value = 0; value < 256; ++value) {
      page += QByteArray(run, char('a' + value % 26));
      page += char(value);
    }
  const QByteArray answer = bankAnswer(
      {"HIRMG:2:2+0010::ok", "HIRMS:3:2:3+0020::ok", "HIKAZ:4:5:3+" + binaryElement(page)}, 2);
  ScriptedDialog dialog;
  dialog.answers = {bankAnswer(initSegments("942", "2")), answer,
                    bankAnswer({kEndAnswerSegment}, 3)};
  run(dialog, std::make_shared<KvHBCI_HKKAZ_JobValues>());
  ASSERT_EQ(recorder.reports, QStringList{QStringLiteral("result")});
  QString readable;
  for (const char c : answer) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && (u < 0x7f || u >= 0xa0)) readable += QChar(u);
  }
  EXPECT_TRUE(recorder.log.contains(QStringLiteral("Message received from bank:\n") + readable));
}

TEST_F(KvHBCIDialogBaseTest, EmptyContinuationPointEndsThePaging) {
  knowBank(initSegments("942", "2"), QStringLiteral("942"));
  ScriptedDialog dialog;
  // The second answer has 3040 with nothing behind the last colon. An empty point names no next
  // page, so no further job message may follow.
  dialog.answers = {bankAnswer(initSegments("942", "2")),
                    bankAnswer({"HIRMG:2:2+0010::ok", "HIRMS:3:2:3+3040::Weitere Daten.:"}, 2),
                    bankAnswer({kEndAnswerSegment}, 3)};
  run(dialog, std::make_shared<KvHBCI_HKSAL_JobValues>());
  EXPECT_EQ(recorder.reports, QStringList{QStringLiteral("result")});
  EXPECT_EQ(dialog.sent.size(), 3);
}

// A job the account does not offer: queries end without result, orders are refused.
TEST_F(KvHBCIDialogBaseTest, JobNotAllowedForTheAccountSendsNoJobMessage) {
  for (const bool order : {false, true}) {
    SCOPED_TRACE(order ? "order" : "query");
    recorder = DialogRecorder();
    // The account data of initSegments list HKSAL and HKKAZ alone, so neither HKCCS nor HKCSB is
    // open to this account, whatever the PIN/TAN list says.
    knowBank(initSegments("942", "2", "0", 5, "HKSAL:N:HKKAZ:N:HKCCS:N:HKCDB:N"),
             QStringLiteral("942"));
    ScriptedDialog dialog;
    dialog.answers = {
        bankAnswer(initSegments("942", "2", "0", 5, "HKSAL:N:HKKAZ:N:HKCCS:N:HKCDB:N")),
        bankAnswer({kEndAnswerSegment}, 2)};
    std::shared_ptr<KvHBCIJobValues> job;
    if (order)
      job = std::make_shared<KvHBCI_HKCCS_JobValues>();
    else
      job = std::make_shared<KvHBCI_HKCSB_JobValues>();
    run(dialog, job);
    ASSERT_EQ(dialog.sent.size(), 2);
    EXPECT_TRUE(hasSegment(dialog.sent[1], "HKEND"));
    EXPECT_EQ(recorder.reports, QStringList{QString::fromLatin1(order ? "error" : "result")});
    if (order) {
      EXPECT_EQ(errorDomain(recorder.error), QStringLiteral("DialogError"));
      // Why, once: in the title, not again as a suggestion.
      EXPECT_FALSE(recorder.error->title().isEmpty());
      EXPECT_TRUE(recorder.error->solution().isEmpty());
    }
    EXPECT_FALSE(recorder.result.has_value());
  }
}

const QByteArray kTanRequired = "HIRMS:3:2:4+0030::Sicherheitsfreigabe erforderlich.";

TEST_F(KvHBCIDialogBaseTest, TanProcess2SendsTheTanWithTheOrderReference) {
  const auto bank = initSegments("942", "2", "0", 5, "HKSAL:J:HKKAZ:N");
  knowBank(bank, QStringLiteral("942"));
  // Guards the setup: process 2 from the parameters arrives as type 3 here, while process 1
  // arrives as type 2 in the next test. With another type the dialog would take a different path
  // and the script would not fit.
  ASSERT_EQ(settings->tanProcessType(), 3);
  // Created before the dialog so that Qt messages are captured from its first step on.
  LogCapture qtLog;
  ScriptedDialog dialog;
  dialog.answers = {bankAnswer(bank),
                    bankAnswer({"HIRMG:2:2+3060::Hinweise.", kTanRequired,
                                "HITAN:4:5:4+4++ref?+1+Bitte TAN eingeben."},
                               2),
                    okAnswer(3, {kHisal}), bankAnswer({kEndAnswerSegment}, 4)};
  run(dialog, std::make_shared<KvHBCI_HKSAL_JobValues>());
  ASSERT_EQ(recorder.reports, QStringList{QStringLiteral("result")});
  EXPECT_EQ(recorder.challenges, QStringList{QStringLiteral("Bitte TAN eingeben.")});
  ASSERT_EQ(dialog.sent.size(), 4);
  // In this process the order goes out at once together with HKTAN, and the bank holds it until
  // the TAN comes. The later message therefore carries the reference and the TAN but not the
  // order.
  EXPECT_TRUE(hasSegment(dialog.sent[1], "HKTAN"));
  EXPECT_TRUE(hasSegment(dialog.sent[1], "HKSAL"));
  EXPECT_FALSE(hasSegment(dialog.sent[2], "HKSAL"));
  EXPECT_TRUE(dialog.sent[2].contains("ref?+1"));
  EXPECT_TRUE(dialog.sent[2].contains("T?+4?'1"));
  // The answer after the TAN is the one whose balance counts.
  EXPECT_TRUE(std::any_cast<std::shared_ptr<KvHBCIResult_AccountBalance>>(&recorder.result));
  // Neither secret in any form reaches the log or Qt's messages.
  for (const QString& secret :
       {kDlgPin, kDlgTan, QStringLiteral("Pa?:5??"), QStringLiteral("T?+4?'1"),
        QString::fromLatin1(kDlgPin.toLatin1().toBase64()),
        QString::fromLatin1(kDlgTan.toLatin1().toBase64())}) {
    // The forms searched for are the plain, the escaped and the Base64 one, since each of them
    // could be turned back into the secret.
    EXPECT_FALSE(recorder.log.contains(secret)) << secret.toStdString();
    EXPECT_FALSE(qtLog.contains(secret)) << secret.toStdString();
  }
}

TEST_F(KvHBCIDialogBaseTest, TanProcess1SendsTheHashFirstAndTheOrderWithTheTan) {
  const auto bank = initSegments("920", "1", "1", 5, "HKSAL:J:HKKAZ:N");
  knowBank(bank, QStringLiteral("920"));
  ASSERT_EQ(settings->tanProcessType(), 2);
  ScriptedDialog dialog;
  // The HITAN answer has no order reference, as the bank has seen just a hash of the order so far.
  dialog.answers = {
      bankAnswer(bank),
      bankAnswer({"HIRMG:2:2+3060::Hinweise.", kTanRequired, "HITAN:4:5:4+1+++TAN bitte."}, 2),
      okAnswer(3, {kHisal}), bankAnswer({kEndAnswerSegment}, 4)};
  run(dialog, std::make_shared<KvHBCI_HKSAL_JobValues>());
  ASSERT_EQ(recorder.reports, QStringList{QStringLiteral("result")});
  ASSERT_EQ(dialog.sent.size(), 4);
  // The order stays back until the TAN is known, and then both travel in message 3. Sending the
  // order in message 2 would be the other process.
  EXPECT_EQ(hasSegment(dialog.sent[1], "HKSAL"), false);
  EXPECT_TRUE(hasSegment(dialog.sent[1], "HKTAN"));
  EXPECT_TRUE(hasSegment(dialog.sent[2], "HKSAL"));
  EXPECT_TRUE(dialog.sent[2].contains("+300+dlg1+3'"));
  EXPECT_TRUE(dialog.sent[2].contains("T?+4?'1"));
}

TEST_F(KvHBCIDialogBaseTest, ChallengeProblemsEndTheDialog) {
  struct Case {
    const char* name;
    QByteArray hitan;
    bool delegateAnswers;
    QStringList reports;
    QString description;
  };
  // The first field of HITAN after the header is the process and the third the order reference;
  // the last two rows break one of these each. In the first row the delegate is set but answers
  // false, and the dialog treats this like a missing one.
  const QList<Case> cases{
      {"no TAN delegate",
       "HITAN:4:5:4+4++ref1+Text",
       false,
       {QStringLiteral("error"), QStringLiteral("canceled")},
       QStringLiteral("TAN Challange Delegate is missing!")},
      {"process 3",
       "HITAN:4:5:4+3++ref1+Text",
       true,
       {QStringLiteral("error"), QStringLiteral("canceled")},
       QStringLiteral("TAN Challange Prozess ID is not 4!")},
      {"process 4 without reference",
       "HITAN:4:5:4+4+++Text",
       true,
       {QStringLiteral("error"), QStringLiteral("canceled")},
       QStringLiteral("Auftragsreferenz is missing!")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder = DialogRecorder();
    recorder.answerTans = c.delegateAnswers;
    const auto bank = initSegments("942", "2", "0", 5, "HKSAL:J");
    knowBank(bank, QStringLiteral("942"));
    ScriptedDialog dialog;
    dialog.answers = {bankAnswer(bank),
                      bankAnswer({"HIRMG:2:2+3060::Hinweise.", kTanRequired, c.hitan}, 2),
                      bankAnswer({kEndAnswerSegment}, 3)};
    run(dialog, std::make_shared<KvHBCI_HKSAL_JobValues>());
    EXPECT_EQ(recorder.reports, c.reports);
    ASSERT_TRUE(recorder.error);
    EXPECT_EQ(recorder.error->error_description(), c.description);
    // The bank's dialog is ended before the reports.
    ASSERT_EQ(dialog.sent.size(), 3);
    EXPECT_TRUE(hasSegment(dialog.sent[2], "HKEND"));
  }
}

TEST_F(KvHBCIDialogBaseTest, EveryChallengeOfAnAnswerIsShownBeforeTheDialogGoesOn) {
  const auto bank = initSegments("942", "2", "0", 5, "HKSAL:J");
  knowBank(bank, QStringLiteral("942"));
  ScriptedDialog dialog;
  // Both challenges want a TAN, and the recorder answers each from the event loop. The script goes
  // on with the end answer at once, as no TAN message is expected.
  dialog.answers = {bankAnswer(bank),
                    bankAnswer({"HIRMG:2:2+3060::Hinweise.", kTanRequired,
                                "HITAN:4:5:4+4++ref1+Erste", "HITAN:5:5:4+4++ref2+Zweite"},
                               2),
                    bankAnswer({kEndAnswerSegment}, 3)};
  run(dialog, std::make_shared<KvHBCI_HKSAL_JobValues>());
  EXPECT_EQ(recorder.challenges, (QStringList{QStringLiteral("Erste"), QStringLiteral("Zweite")}));
  // Two TANs cannot go into one HKTAN: a clear error instead of waiting.
  EXPECT_EQ(recorder.reports, QStringList{QStringLiteral("error")});
  EXPECT_EQ(recorder.error->title(), QStringLiteral("TAN Error"));
}

TEST_F(KvHBCIDialogBaseTest, OpticalChallengeTextsAreSplit) {
  struct Case {
    QByteArray challenge;
    QString text;
    std::optional<QByteArray> optical;
  };
  // The first row holds both parts: the optical data, whose leading blank comes back as 0, and the
  // text, whose escapes are resolved. Where the optical part is cut short the challenge is passed
  // on unchanged and without optical data.
  const QList<Case> cases{
      {"CHLGUC 0026 2A0812345678CHLGTEXT0025Ihre?+TAN?: bitte??",
       QStringLiteral("Ihre+TAN: bitte?"), QByteArray("02A0812345678")},
      {"CHLGUC 0026 2A08123", QStringLiteral("CHLGUC 0026 2A08123"), std::nullopt},
      {"CHLGUC 0CHLGTEXT0", QStringLiteral("CHLGUC 0CHLGTEXT0"), std::nullopt},
      {"CHLGTEXT0012Nur Text hier", QStringLiteral("Nur Text hier"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.challenge.toStdString());
    recorder = DialogRecorder();
    // Refusing the TAN ends the dialog after the challenge, which is all these rows look at.
    recorder.answerTans = false;
    const auto bank = initSegments("942", "2", "0", 5, "HKSAL:J");
    knowBank(bank, QStringLiteral("942"));
    ScriptedDialog dialog;
    dialog.answers = {
        bankAnswer(bank),
        bankAnswer(
            {"HIRMG:2:2+3060::Hinweise.", kTanRequired, "HITAN:4:5:4+4++ref1+" + c.challenge}, 2),
        bankAnswer({kEndAnswerSegment}, 3)};
    run(dialog, std::make_shared<KvHBCI_HKSAL_JobValues>());
    ASSERT_EQ(recorder.challenges.size(), 1);
    EXPECT_EQ(recorder.challenges[0], c.text);
    EXPECT_EQ(recorder.optical[0], c.optical);
  }
}

TEST_F(KvHBCIDialogBaseTest, TanMethodOnlyAboveVersion5IsRefusedBeforeSending) {
  auto bank = initSegments("942", "2", "0", 6, "HKSAL:J");
  // Versions 6 and 7 of HITANS are both present and neither can be used, so a method is known but
  // has no usable parameters.
  bank << hitans(7, "942", "2", "0", 12);
  knowBank(bank, QStringLiteral("942"));
  ScriptedDialog dialog;
  run(dialog, std::make_shared<KvHBCI_HKSAL_JobValues>(), false);
  EXPECT_TRUE(dialog.sent.isEmpty());
  EXPECT_EQ(recorder.reports, QStringList{QStringLiteral("error")});
  EXPECT_EQ(errorDomain(recorder.error), QStringLiteral("TANProcessTypeError"));
}

TEST_F(KvHBCIDialogBaseTest, RefusalsAndCancellation) {
  knowBank(initSegments("942", "2"), QStringLiteral("942"));
  ScriptedDialog dialog;
  auto job = std::make_shared<KvHBCI_HKSAL_JobValues>();
  // The refusals before the first successful start return false and report nothing, as the list
  // checked below holds just the cancellation.
  EXPECT_FALSE(dialog.startDialogAccountSettingsDelegate(job, settings, nullptr));
  EXPECT_FALSE(dialog.startDialogAccountSettingsDelegate(job, nullptr, &recorder));
  // A copy, so that the settings of the fixture keep their server for the starts that follow.
  auto noServer = std::make_shared<KvHBCIOnlineAccountSettings>(*settings);
  noServer->server_url.reset();
  EXPECT_FALSE(dialog.startDialogAccountSettingsDelegate(job, noServer, &recorder));
  EXPECT_TRUE(dialog.startDialogAccountSettingsDelegate(job, settings, &recorder));
  EXPECT_FALSE(dialog.startDialogAccountSettingsDelegate(job, settings, &recorder));
  dialog.cancelDialog();
  // Checked without turning the event loop, so the report has to be made within cancelDialog.
  EXPECT_EQ(recorder.reports, QStringList{QStringLiteral("canceled")});
  EXPECT_TRUE(dialog.dialogIsFinished());
  EXPECT_EQ(dialog.sent.size(), 1);
  EXPECT_TRUE(recorder.reports.size() == 1);
}

TEST_F(KvHBCIDialogBaseTest, AnonymousInitialisationIsPlainAndAsksAsCustomer9999999999) {
  ScriptedDialog dialog;
  // Nothing was filed with knowBank: this dialog is for a bank whose parameters are not known yet,
  // and its answer has no account data.
  dialog.answers = {
      bankAnswer({"HIRMG:2:2+0020::ok", "HIBPA:3:3:4+12+280:12030000+Testbank+3+1+300+0"}),
      bankAnswer({kEndAnswerSegment}, 2)};
  ASSERT_TRUE(dialog.startDialogUpdateBPDAnonymousFromBank_withOnlineAccountSettingsDelegate(
      settings, &recorder));
  ASSERT_TRUE(dialogRunUntil([&] { return !recorder.reports.isEmpty(); }));
  ASSERT_EQ(dialog.sent.size(), 2);
  // HKEND stands directly between head and trailer, so there is no signature and no envelope.
  EXPECT_EQ(
      sentCodes(dialog.sent[1]),
      (QStringList{QStringLiteral("HNHBK"), QStringLiteral("HKEND"), QStringLiteral("HNHBS")}));
  EXPECT_FALSE(dialog.sent[1].contains(kDlgPin.toLatin1()));
  EXPECT_EQ(sentCodes(dialog.sent[0]),
            (QStringList{QStringLiteral("HNHBK"), QStringLiteral("HKIDN"), QStringLiteral("HKVVB"),
                         QStringLiteral("HNHBS")}));
  EXPECT_TRUE(dialog.sent[0].contains("9999999999"));
  EXPECT_EQ(recorder.reports, QStringList{QStringLiteral("result")});
  // The bank parameters from the answer have to reach the cache, since that is what the dialog was
  // for.
  EXPECT_TRUE(cache->BPDForCountryCodeAndBankCodeContextKey(settings->country, kDlgBank, kDlgCtx));
}

}  // namespace

namespace {

TEST_F(KvHBCIDialogBaseTest, AnErrorAnsweringTheDialogEndEndsTheDialog) {
  knowBank(initSegments("942", "2"), QStringLiteral("942"));
  ScriptedDialog dialog;
  const QByteArray refused = "HIRMG:2:2+9050::Nachricht teilweise fehlerhaft.";
  // The job and the end are refused with the same code. Answering the second refusal with another
  // HKEND would never finish, so the dialog must stop after three messages and report once.
  dialog.answers = {bankAnswer(initSegments("942", "2")), bankAnswer({refused}, 2),
                    bankAnswer({refused}, 3)};
  run(dialog, std::make_shared<KvHBCI_HKSAL_JobValues>());
  EXPECT_EQ(recorder.reports, QStringList{QStringLiteral("error")});
  EXPECT_EQ(errorDomain(recorder.error), QStringLiteral("HBCIError"));
  EXPECT_EQ(dialog.sent.size(), 3);
}

}  // namespace

namespace {

// Sixteen bytes, used as two eight-byte keys for triple DES. The card gives it out and
// encryptedBankAnswer enciphers with it, so both must use this one constant.
const QByteArray kDialogCardKey = QByteArray::fromHex("0123456789abcdeffedcba9876543210");

// A DDV card in software for the dialog: signs with a fixed key and, when asked, gives back the
// message key of an answer.
class DialogDDVCard : public KvHBCICardDDV {
 public:
  void verifyPIN() override {
    // The card answers from the event loop like hardware does. The delegate is looked up when the
    // call runs and not when it is queued, because the dialog may have taken itself off in
    // between.
    QTimer::singleShot(0, [this] {
      if (ddvDelegate()) ddvDelegate()->ddvCardFinishedPinVerification(this);
    });
  }
  void getSequenceCounterAndIncrement() override {
    QTimer::singleShot(0, [this] {
      if (ddvDelegate()) ddvDelegate()->ddvCardCurrentSequenceCounter(this, ++counter);
    });
  }
  // The hash is ignored; the MAC and the second key block are fixed patterns, which is enough
  // since nothing here verifies the signature.
  void createCryptedKeyAndMacFromHash(const QByteArray&) override {
    QTimer::singleShot(0, [this] {
      if (ddvDelegate())
        ddvDelegate()->ddvCardDidCreateEncryptedKeyAndMAC(
            this, {kDialogCardKey, QByteArray(16, 'E')}, QByteArray(8, 'M'));
    });
  }
  void decryptKey(const QByteArray& key) override {
    keysAsked << key;
    if (!answers) return;
    QTimer::singleShot(0, [this] {
      if (!ddvDelegate()) return;
      if (pulled)
        ddvDelegate()->ddvCardRequestFailedWithError(this, QStringLiteral("The card is gone."));
      else
        ddvDelegate()->ddvCardDidDecryptKey(this, kDialogCardKey);
    });
  }
  bool pulled = false;
  QList<QByteArray> keysAsked;
  bool answers = true;
  quint64 counter = 7;
};

// A chip-card answer: the segments enciphered with the card's key inside HNVSD.
QByteArray encryptedBankAnswer(const QList<QByteArray>& segments, int number) {
  QByteArray inner;
  int n = 2;
  for (QByteArray s : segments) inner += s.replace("#", QByteArray::number(n++)) + "'";
  // Padding with zeros brings the text to a multiple of eight bytes, and the start vector is zero,
  // so the dialog must decipher with the same settings.
  const auto crypted =
      BRCrypto::TripleDESencryptDataUsingKey1Key2ModeOfOperationInitVectorPaddingMode(
          inner, kDialogCardKey.left(8), kDialogCardKey.mid(8, 8), BRCrypto::kModeCBC,
          QByteArray(8, '\0'), BRCrypto::kPaddingZero);
  // The enciphered key is sixteen times the letter K. Its content does not matter, as the card
  // returns its fixed key whatever it is given, but the dialog must pass exactly these bytes on.
  const QByteArray body =
      "HNVSK:998:3+DDV:1+4+1+2::0+1:20240101:120000+2:2:13:" + binaryElement(QByteArray(16, 'K')) +
      ":5:1+280:12030000:user1:V:0:0+0'HNVSD:999:1+" + binaryElement(*crypted) + "'";
  // After the loop n is the next free number: three segments take 2 to 4 and the trailer gets 5.
  const QByteArray tail =
      "HNHBS:" + QByteArray::number(n) + ":1+" + QByteArray::number(number) + "'";
  const QByteArray rest =
      "+300+dlg1+" + QByteArray::number(number) + "+dlg1:" + QByteArray::number(number) + "'";
  // The ten bytes at the start of the head and the twelve digits of the length are added by hand,
  // so no search as in bankAnswer is needed.
  const qint64 size = 10 + 12 + rest.size() + body.size() + tail.size();
  return "HNHBK:1:3+" + QByteArray::number(size).rightJustified(12, '0') + rest + body + tail;
}

TEST_F(KvHBCIDialogBaseTest, ChipCardAnswersAreDecryptedWithTheCardsKey) {
  knowBank(initSegments("942", "2"), QStringLiteral("942"));
  auto card = std::make_shared<DialogDDVCard>();
  card->setBankCode(kDlgBank);
  card->setCID(QByteArray("CID-1"));
  settings->setSecurityProfile(std::make_shared<KvHBCISecurityProfile>(
      KvHBCISecurityProfile::initForChipcardWithMethodAndVersion(2, 1)));
  settings->setHbciCard(card);
  ScriptedDialog dialog;
  dialog.answers = {
      encryptedBankAnswer({"HIRMG:#:2+0010::ok", "HIRMS:#:2:3+0020::ok"}, 1),
      encryptedBankAnswer({"HIRMG:#:2+0010::ok", "HIRMS:#:2:3+0020::ok",
                           "HISAL:#:5:3+1234567::280:12030000+Giro+EUR+C:7,5:EUR:20240101"},
                          2),
      encryptedBankAnswer({"HIRMG:#:2+0100::Dialog beendet."}, 3)};
  run(dialog, std::make_shared<KvHBCI_HKSAL_JobValues>());
  ASSERT_EQ(recorder.reports, QStringList{QStringLiteral("result")})
      << (recorder.error ? recorder.error->logDescription().toStdString() : std::string());
  EXPECT_EQ(dialog.viaTcp, (QList<bool>{true, true, true}));
  // One request per answer: each message brings its own enciphered key, and none is remembered
  // from the message before.
  EXPECT_EQ(card->keysAsked.size(), 3);
  EXPECT_EQ(card->keysAsked.value(0), QByteArray(16, 'K'));
  const auto balance =
      std::any_cast<std::shared_ptr<KvHBCIResult_AccountBalance>>(&recorder.result);
  ASSERT_TRUE(balance && *balance);
  EXPECT_EQ((*balance)->amount()->toString(), QStringLiteral("7.5"));
}

// A card that fails while it deciphers the answer's key ends the dialog at once with an error.
TEST_F(KvHBCIDialogBaseTest, ACardFailingToDecryptEndsTheDialogAtOnce) {
  knowBank(initSegments("942", "2"), QStringLiteral("942"));
  auto card = std::make_shared<DialogDDVCard>();
  card->pulled = true;
  card->setBankCode(kDlgBank);
  card->setCID(QByteArray("CID-1"));
  settings->setSecurityProfile(std::make_shared<KvHBCISecurityProfile>(
      KvHBCISecurityProfile::initForChipcardWithMethodAndVersion(2, 1)));
  settings->setHbciCard(card);
  ScriptedDialog dialog;
  dialog.setCardTimeout(std::chrono::hours(1));  // the failure, not the wait, ends it
  dialog.answers = {encryptedBankAnswer({"HIRMG:#:2+0010::ok"}, 1)};
  run(dialog, std::make_shared<KvHBCI_HKSAL_JobValues>());
  EXPECT_EQ(recorder.reports, QStringList{QStringLiteral("error")});
  ASSERT_TRUE(recorder.error);
  EXPECT_EQ(recorder.error->title(), QStringLiteral("Security error"));
  EXPECT_TRUE(recorder.error->logDescription().contains(QStringLiteral("The card is gone.")));
  // The card can outlive the dialog, so a delegate left behind would point to a destroyed object
  // at the next event.
  EXPECT_EQ(card->ddvDelegate(), nullptr);
}

TEST_F(KvHBCIDialogBaseTest, ACardThatNeverDecryptsEndsTheDialogWithAnError) {
  knowBank(initSegments("942", "2"), QStringLiteral("942"));
  auto card = std::make_shared<DialogDDVCard>();
  card->answers = false;
  card->setBankCode(kDlgBank);
  card->setCID(QByteArray("CID-1"));
  settings->setSecurityProfile(std::make_shared<KvHBCISecurityProfile>(
      KvHBCISecurityProfile::initForChipcardWithMethodAndVersion(2, 1)));
  settings->setHbciCard(card);
  ScriptedDialog dialog;
  // Short, so that the test is quick, and far below the limit of run, so that the dialog's own
  // timeout is what ends the wait.
  dialog.setCardTimeout(std::chrono::milliseconds(30));
  dialog.answers = {encryptedBankAnswer({"HIRMG:#:2+0010::ok"}, 1)};
  run(dialog, std::make_shared<KvHBCI_HKSAL_JobValues>());
  EXPECT_EQ(recorder.reports, QStringList{QStringLiteral("error")});
  ASSERT_TRUE(recorder.error);
  EXPECT_EQ(recorder.error->title(), QStringLiteral("Security error"));
  EXPECT_EQ(card->ddvDelegate(), nullptr);
}

}  // namespace

namespace {

// Lists the bank pages by continuation points (credit-card transactions, scheduled transfers,
// standing orders) are the sum of their pages, as statements are.
TEST_F(KvHBCIDialogBaseTest, ListPagesAddUp) {
  KvHBCIFormats::install();  // credit-card transactions are made by the banking formats
  const QByteArray hitub =
      "HITUB:#:2:3+1234567::280:12030000+5678::280:10020040+Empf 1++100,00:EUR+51++Zweck1+"
      "20240105+ID";
  const QByteArray hidab =
      "HIDAB:#:3:3+1234567::280:12030000+5678::280:10020040+Empf++100,00:EUR+51++Z+x+ID+"
      "20240101:M:1:15+J:20240101:20240201:2:5,:EUR+J+N+J";
  const QByteArray dikku =
      "DIKKU:#:2:3+4711+4712+C:12,5:EUR:20240101+++Max:20240102:20240103::::12,00:EUR:D:"
      "Grund1::::::::DE:J";
  // Each row names a job, the parameters the bank has to announce for it and one page of its
  // answer. count reads the number of entries from the result and gives -1 if the result has
  // another type, so a wrong type cannot pass for an empty list.
  const struct {
    const char* name;
    std::shared_ptr<KvHBCIJobValues> job;
    QByteArray parameters;
    QByteArray page;
    std::function<qsizetype(const std::any&)> count;
  } rows[] = {
      {"scheduled transfers", std::make_shared<KvHBCI_HKTUB_JobValues>(), "HITUBS:12:1:4+1+1+J",
       hitub,
       [](const std::any& r) {
         const auto* list = std::any_cast<QList<std::shared_ptr<KvHBCI_ResultObject_HITUB>>>(&r);
         return list ? list->size() : -1;
       }},
      {"standing orders", std::make_shared<KvHBCI_HKDAB_JobValues>(), "HIDABS:12:4:4+1+1+0", hidab,
       [](const std::any& r) {
         const auto* list = std::any_cast<QList<std::shared_ptr<KvHBCI_ResultObject_HIDAB>>>(&r);
         return list ? list->size() : -1;
       }},
      {"credit-card transactions", std::make_shared<KvHBCI_DKKKU_JobValues>(),
       "DIKKUS:12:2:4+1+1+0+90:J:N", dikku,
       [](const std::any& r) {
         const auto* list = std::any_cast<QList<std::any>>(&r);
         return list ? list->size() : -1;
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    recorder = DialogRecorder();
    QList<QByteArray> init = initSegments("942", "2");
    const QByteArray code = row.job->jobCode().toLatin1();
    // The account data stand second to last in initSegments. They are replaced by a version that
    // allows the job of this row, because otherwise no job message would be sent.
    init.replace(init.size() - 2,
                 "HIUPD:10:6:4+1234567::280:12030000+DE02120300000000202051+"
                 "user1+1+EUR+Max++Giro++" +
                     code + ":1");
    init.append(row.parameters);
    knowBank(init, QStringLiteral("942"));
    ScriptedDialog dialog;
    // The first page has the entry twice and the second once, so the sum is 3, while the last page
    // alone would give 1 and the first alone 2. The 3040 segment gets number 4 and the entries 5
    // and 6.
    dialog.answers = {bankAnswer(init),
                      okAnswer(2, {"HIRMS:#:2:3+3040::Weitere Daten.:P1", row.page, row.page}),
                      okAnswer(3, {row.page}), bankAnswer({kEndAnswerSegment}, 4)};
    run(dialog, row.job);
    ASSERT_EQ(recorder.reports, QStringList{QStringLiteral("result")})
        << (recorder.error ? recorder.error->logDescription().toStdString() : std::string());
    ASSERT_EQ(dialog.sent.size(), 4);
    EXPECT_TRUE(dialog.sent[2].contains("+P1")) << dialog.sent[2].constData();
    EXPECT_EQ(row.count(recorder.result), 3);
  }
}

}  // namespace
