// The OFX error object, user settings, jobs and results.
#include "KvOFXBankAccount.h"
#include "KvOFXError.h"
#include "KvOFXException.h"
#include "KvOFXFIMessage.h"
#include "KvOFXJobGetAccounts.h"
#include "KvOFXJobGetBalanceAndTransactions.h"
#include "KvOFXJobGetFIProfile.h"
#include "KvOFXJobGetFIProfileAndAccounts.h"
#include "KvOFXResult.h"
#include "KvOFXStatementResponse.h"
#include "KvOFXStatus.h"
#include "KvOFXUserSettings.h"
#include "Localization.h"
#include "SystemError.h"

#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The fallback title is looked up in the same string table at run time instead of being spelled
// out, so the tests hold in whatever language is active.
QString errorText() {
  return kvp::Localization::localizedStringOrEmpty(QStringLiteral("_ERROR"),
                                                   QStringLiteral("KvOFX"));
}

TEST(KvOFXError, Creation) {
  const auto info =
      KvOFXError::informationWithTitleDescription(QStringLiteral("t"), QStringLiteral("d"));
  // The type numbers are 8 for information, 16 for a warning and 32 for an error. The log text
  // derives its ERROR or WARNING word from them.
  EXPECT_EQ(info->type(), 8);
  EXPECT_TRUE(info->date().isValid());
  EXPECT_TRUE(info->domain().isEmpty());
  // A warning without a title keeps it empty; only the error factory below puts the localized
  // fallback in its place.
  EXPECT_EQ(KvOFXError::warningWithTitleDescription(QString(), QStringLiteral("d"))->type(), 16);
  EXPECT_EQ(KvOFXError::warningWithTitleDescription(QString(), QStringLiteral("d"))->title(),
            QString());

  const auto untitled = KvOFXError::errorWithTitleDescription(QString(), QStringLiteral("why"));
  EXPECT_EQ(untitled->type(), 32);
  EXPECT_EQ(untitled->title(), errorText());
  EXPECT_EQ(untitled->error_description(), QStringLiteral("why"));

  // This system error carries a description but no failure reason, which is the case where the
  // converted error has to fall back to the localized title.
  const kvp::SystemError plain = kvp::SystemError::withDescription(
      QStringLiteral("NSURLErrorDomain"), -1001, QStringLiteral("The request timed out."));
  const auto converted = KvOFXError::errorWithNSError(plain);
  ASSERT_TRUE(converted);
  EXPECT_EQ(converted->title(), errorText());
  EXPECT_EQ(converted->error_description(), QStringLiteral("The request timed out."));
  EXPECT_EQ(converted->domain(), QStringLiteral("NSURLErrorDomain"));
  // Without a recovery suggestion the solution stays null, not merely empty.
  EXPECT_TRUE(converted->solution().isNull());
  EXPECT_EQ(converted->debugInfos(), plain.userInfo());
  // A default-constructed system error stands for no error, so the conversion gives a null pointer
  // and callers must check before using it.
  EXPECT_FALSE(KvOFXError::errorWithNSError(kvp::SystemError()));

  const kvp::SystemError full(
      QStringLiteral("D"), 3,
      {{kvp::SystemError::LocalizedDescriptionKey, QStringLiteral("desc")},
       {kvp::SystemError::LocalizedFailureReasonErrorKey, QStringLiteral("reason")},
       {kvp::SystemError::LocalizedRecoverySuggestionErrorKey, QStringLiteral("retry")}});
  const auto fromFull = KvOFXError::errorWithNSError(full);
  // The failure reason becomes the title and the recovery suggestion the solution, so the fallback
  // title is used only when there is no reason.
  EXPECT_EQ(fromFull->title(), QStringLiteral("reason"));
  EXPECT_EQ(fromFull->solution(), QStringLiteral("retry"));

  const KvOFXException exception(QStringLiteral("ParseException"), QStringLiteral("bad tag"),
                                 {{"where", "STMTRS"}});
  // An exception maps its name to the title, its reason to the description and its user info to
  // the debug infos.
  const auto fromException = KvOFXError::errorWithNSException(&exception);
  EXPECT_EQ(fromException->title(), QStringLiteral("ParseException"));
  EXPECT_EQ(fromException->error_description(), QStringLiteral("bad tag"));
  EXPECT_EQ(fromException->debugInfos()->value("where").toString(), QStringLiteral("STMTRS"));
  const KvOFXException unnamed(QString(), QStringLiteral("r"));
  // An empty exception name is handled like a missing failure reason, and a null exception gives a
  // null error.
  EXPECT_EQ(KvOFXError::errorWithNSException(&unnamed)->title(), errorText());
  EXPECT_FALSE(KvOFXError::errorWithNSException(nullptr));
}

TEST(KvOFXError, ConversionsAndTexts) {
  // The %1 in the title is deliberate input: if the texts were built by passing the title through
  // chained QString::arg calls, the marker would be replaced and the comparisons below would fail.
  const auto error =
      KvOFXError::errorWithTitleDescription(QStringLiteral("Title %1"), QStringLiteral("Desc"));
  const kvp::SystemError system = error->asNSError();
  EXPECT_EQ(system.domain(), QStringLiteral("KvOFXError"));
  EXPECT_EQ(system.code(), 1);
  // In this direction the title goes to the localized description and the description to the
  // failure reason, whereas errorWithNSError takes its title from the failure reason.
  EXPECT_EQ(system.localizedDescription(), QStringLiteral("Title %1"));
  EXPECT_EQ(system.localizedFailureReason(), QStringLiteral("Desc"));
  // The key must be absent while no solution is set, so that code looking for a suggestion does
  // not find an empty one.
  EXPECT_FALSE(system.userInfo().contains(kvp::SystemError::LocalizedRecoverySuggestionErrorKey));
  error->setDomain(QStringLiteral("AuthenticationError"));
  error->setSolution(QStringLiteral("Check the password."));
  // The KvOFXError domain above is only the default for an error without its own domain; once one
  // is set, it is passed on.
  EXPECT_EQ(error->asNSError().domain(), QStringLiteral("AuthenticationError"));
  EXPECT_EQ(error->asNSError().localizedRecoverySuggestion(),
            QStringLiteral("Check the password."));

  EXPECT_EQ(error->description(), QStringLiteral("KvError(ERROR): Title %1: Desc"));
  error->addSubError(error);  // never itself
  error->addSubError(
      KvOFXError::warningWithTitleDescription(QStringLiteral("W"), QStringLiteral("w")));
  // The type 99 matches none of the known types, which gives the log below an entry that must read
  // UNKNOWN.
  error->addSubError(std::make_shared<KvOFXError>(99));
  // Three errors were added, but the error itself was dropped, which leaves two. Keeping it would
  // make a cycle that a log walking the sub errors could not finish.
  EXPECT_EQ(error->ofxSubErrors().size(), 2);
  EXPECT_EQ(error->description(), QStringLiteral("KvError(ERROR): Title %1: Desc SubErrors: 2"));
  EXPECT_EQ(error->subErrors().size(), 2);

  error->setDebugInfos(QVariantMap{{"originalString", "x"}});
  const QString log = error->logDescription();
  // The time stamp varies, so only its shape is matched: day.month.year, then the time with four
  // fractional digits. The pattern is anchored at the start only, because the debug infos and sub
  // errors follow.
  const QRegularExpression head(QStringLiteral(
      "^---- ERROR \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\\.\\d{4} ----\n"
      "   Title: Title %1\n   Description: Desc\n   Solution: Check the password\\.\n"
      "   DebugInfos: "));
  EXPECT_TRUE(head.match(log).hasMatch()) << log.toStdString();
  // Sub errors are numbered from 0 in the order they were added, so the warning has to come before
  // the unknown one.
  const qsizetype first = log.indexOf(QStringLiteral("   0 SubError: ---- WARNING"));
  const qsizetype second = log.indexOf(QStringLiteral("   1 SubError: ---- UNKNOWN"));
  EXPECT_GT(first, 0);
  EXPECT_GT(second, first);
  EXPECT_TRUE(log.mid(first).contains(QStringLiteral("Title: W\n   Description: w")));
}

TEST(KvOFXUserSettings, DefaultsAndDescriptionWithoutPassword) {
  KvOFXUserSettings settings(QStringLiteral("ctx"));
  EXPECT_EQ(settings.contextKey(), QStringLiteral("ctx"));
  EXPECT_EQ(settings.authenticateAsAppName(), QStringLiteral("BreloraOFX"));
  EXPECT_EQ(settings.authenticateAsAppVersion(), QStringLiteral("1000"));
  // Zero means that no version was chosen; the setter below replaces it with 102.
  EXPECT_EQ(settings.ofxVersion(), 0u);
  settings.setUserID(QStringLiteral("jdoe"));
  settings.setUserPassword(QStringLiteral("s3cret%1"));
  settings.setFinancialInstituteID(QStringLiteral("10898"));
  settings.setFinancialInstituteOrganization(QStringLiteral("B1"));
  settings.setServerURL(QStringLiteral("https://ofx.example.test"));
  settings.setOfxVersion(102);
  // The full text is compared, so any further field added to the description, not just the
  // password, shows up here.
  EXPECT_EQ(settings.description(),
            QStringLiteral("KvOFXUserSettings = user: jdoe, FID/Org: 10898/B1, url: "
                           "https://ofx.example.test, ofxVersion: 102"));
  EXPECT_FALSE(settings.description().contains(QStringLiteral("s3cret")));
}

// Builds a response whose status code is fixed at 0, so the result tests depend on severity and
// message alone. A null message leaves the message unset.
std::shared_ptr<KvOFXResponse> statusResponse(const char* severity, const char* message) {
  auto response = std::make_shared<KvOFXResponse>();
  auto status = std::make_shared<KvOFXStatus>();
  status->setCode(0);
  status->setSeverity(QString::fromUtf8(severity));
  if (message) status->setMessage(QString::fromUtf8(message));
  response->setStatus(status);
  return response;
}

TEST(KvOFXJobs, NamesSubJobsAndResults) {
  EXPECT_EQ(KvOFXJobGetFIProfile().jobName(), QStringLiteral("Get FI Profile"));
  EXPECT_EQ(KvOFXJobGetAccounts().jobName(), QStringLiteral("Get Account Infos"));
  const KvOFXJobGetFIProfileAndAccounts combined;
  EXPECT_EQ(combined.jobName(), QStringLiteral("Get FI profile and user accounts."));
  ASSERT_TRUE(combined.subJobs());
  ASSERT_EQ(combined.subJobs()->size(), 2);
  // The order matters as well as the types: the profile job comes first and the accounts job
  // second.
  EXPECT_TRUE(dynamic_cast<KvOFXJobGetFIProfile*>(combined.subJobs()->at(0).get()));
  EXPECT_TRUE(dynamic_cast<KvOFXJobGetAccounts*>(combined.subJobs()->at(1).get()));
  EXPECT_FALSE(KvOFXJobGetAccounts().subJobs());

  const auto account =
      std::make_shared<KvOFXBankAccount>(QStringLiteral("1"), QStringLiteral("2"), 1);
  const KvOFXJobGetBalanceAndTransactions balance(account);
  EXPECT_EQ(balance.jobName(), QStringLiteral("Get balance and transactions"));
  // The null pointer is typed to select the credit card constructor. The job name follows from the
  // constructor used, so no account is needed to get it.
  EXPECT_EQ(KvOFXJobGetBalanceAndTransactions(std::shared_ptr<KvOFXCreditCardAccount>()).jobName(),
            QStringLiteral("Get Credit Card balance and transactions"));

  const auto statement = std::make_shared<KvOFXStatementResponse>(QVariantMap());
  const auto other = std::make_shared<KvOFXResponse>();
  KvOFXJob::Responses responses;
  // The same statement is filed once on its own and once in a list beside a plain response. The
  // balance job must return it a single time and leave the plain response out.
  responses.insert(QStringLiteral("STMTRS"), KvOFXResponsePtr(statement));
  responses.insert(QStringLiteral("LIST"), QList<KvOFXResponsePtr>{other, statement});
  EXPECT_EQ(balance.resultsForJobFromOfxMessageResponses(responses),
            QList<KvOFXResponsePtr>{statement});
  // Neither the combined job nor the base job picks anything from these responses; both give an
  // empty list.
  EXPECT_TRUE(combined.resultsForJobFromOfxMessageResponses(responses).isEmpty());
  EXPECT_TRUE(
      KvOFXJob(QStringLiteral("x")).resultsForJobFromOfxMessageResponses(responses).isEmpty());
}

TEST(KvOFXResult, StatementMessagesAndEmpty) {
  const KvOFXResult empty;
  // An empty result tells its parts apart: responses, balance and transactions are missing, while
  // the message list exists and has no entries.
  EXPECT_FALSE(empty.allResponses());
  EXPECT_TRUE(empty.allFIMessages().isEmpty());
  EXPECT_FALSE(empty.balance());
  EXPECT_FALSE(empty.transactions());

  // The single STMTTRN is a map and not a list of maps, and it must still come out as a list with
  // one transaction.
  const QVariantMap stmtrs{
      {"BANKTRANLIST", QVariantMap{{"STMTTRN", QVariantMap{{"TRNAMT", "1.00"}}}}}};
  auto statement = std::make_shared<KvOFXStatementResponse>(stmtrs);
  auto status = std::make_shared<KvOFXStatus>();
  status->setSeverity(QStringLiteral("INFO"));
  status->setMessage(QStringLiteral("Statement ready"));
  statement->setStatus(status);
  // Of these four responses two yield a message: the INFO status without text and the ERROR status
  // are left out, and the order of the rest is kept.
  const KvOFXResult result({statusResponse("WARN", "Password expires soon"),
                            statusResponse("INFO", nullptr), statusResponse("ERROR", "Refused"),
                            statement});
  EXPECT_EQ(result.balance(), statement);
  ASSERT_TRUE(result.transactions());
  EXPECT_EQ(result.transactions()->size(), 1);
  ASSERT_EQ(result.allFIMessages().size(), 2);
  // The severity is put in brackets before the text of the bank, so WARN and INFO messages can be
  // told apart once they are plain text.
  EXPECT_EQ(result.allFIMessages().at(0)->message(),
            QStringLiteral("[WARN] Password expires soon"));
  EXPECT_EQ(result.allFIMessages().at(1)->message(), QStringLiteral("[INFO] Statement ready"));
  EXPECT_TRUE(result.allFIMessages().at(0)->date().isValid());

  // With nothing but refusals the message list is empty, even though each status carries a text.
  const KvOFXResult refused({statusResponse("ERROR", "a"), statusResponse("ERROR", "b")});
  EXPECT_TRUE(refused.allFIMessages().isEmpty());
  EXPECT_FALSE(refused.balance());
}

}  // namespace
