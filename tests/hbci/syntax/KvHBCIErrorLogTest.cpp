/*
 * Checks how an error object is turned into text and into a system error. The first test builds a
 * small tree of errors and compares the one-line description, which only counts direct children,
 * with the log, which writes out the whole tree. The second converts from an exception's name and
 * reason and then to kvp::SystemError. Both read an error first with its optional fields unset and
 * again after setting them, so the order of setters and checks matters.
 */
#include "KvHBCIError.h"

#include "Calendar.h"
#include "QtPrinting.h"
#include "SystemError.h"

#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

TEST(KvHBCIErrorLog, TextFormsAndNesting) {
  const KvHBCIErrorPtr error =
      KvHBCIError::errorWithTitleDescription(QStringLiteral("T"), QStringLiteral("D"));
  EXPECT_EQ(error->description(), QStringLiteral("KvError(ERROR): T: D"));
  const KvHBCIErrorPtr child =
      KvHBCIError::warningWithTitleDescription(QStringLiteral("C"), QString());
  const KvHBCIErrorPtr grandchild =
      KvHBCIError::informationWithTitleDescription(QString(), QStringLiteral("G"));
  child->addSubError(grandchild);
  error->addSubError(child);
  // Adding an error to itself or adding null has to be ignored. Of the four calls on this error
  // only the child and "S" count, hence "SubErrors: 2"; the grandchild belongs to the child.
  error->addSubError(error);
  error->addSubError(nullptr);
  error->addSubError(KvHBCIError::errorWithTitleDescription(QStringLiteral("S"), QString()));
  EXPECT_EQ(error->description(), QStringLiteral("KvError(ERROR): T: D SubErrors: 2"));
  EXPECT_EQ(std::make_shared<KvHBCIError>(99)->description(),
            QStringLiteral("KvError(UNKNOWN): : "));
  // An empty title of an error becomes the "_ERROR" text; of information and warnings it stays.
  EXPECT_EQ(KvHBCIError::errorWithTitleDescription(QString(), QString())->title(),
            QStringLiteral("Error"));
  EXPECT_TRUE(grandchild->title().isEmpty());

  const QString log = error->logDescription();
  EXPECT_TRUE(log.startsWith(QStringLiteral("---- ERROR "))) << log.toStdString();
  EXPECT_TRUE(log.contains(
      QStringLiteral(" ----\n   Title: T\n   Description: D\n 0 SubError: ---- WARNING ")));
  // Numbering restarts at 0 on each level without deeper indentation, so the child and the
  // grandchild both match.
  EXPECT_EQ(log.count(QStringLiteral("\n 0 SubError: ---- ")), 2);
  EXPECT_TRUE(log.contains(QStringLiteral("\n 1 SubError: ---- ERROR ")));
  // The log goes depth first: the grandchild's INFORMATION block is written inside child 0, before
  // child 1 begins.
  EXPECT_LT(log.indexOf(QStringLiteral("INFORMATION")), log.indexOf(QStringLiteral("1 SubError")));
  EXPECT_FALSE(log.contains(QStringLiteral("Solution")));
  EXPECT_FALSE(log.contains(QStringLiteral("DebugInfos")));
  // The moment: "dd.MM.yyyy HH:mm:ss.SSSS" in the application's zone.
  const QRegularExpression moment(
      QStringLiteral("^---- ERROR \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\\.\\d{4} ----"));
  EXPECT_TRUE(moment.match(log).hasMatch()) << log.toStdString();

  error->setSolution(QStringLiteral("Retry"));
  error->setDebugInfos(QVariantMap{{"key", QStringLiteral("value")}});
  const QString full = error->logDescription();
  EXPECT_TRUE(
      full.contains(QStringLiteral("\n   Description: D\n   Solution: Retry\n   DebugInfos: ")));
  EXPECT_TRUE(full.contains(QStringLiteral("key")));
}

TEST(KvHBCIErrorLog, ConversionsBothWays) {
  const KvHBCIErrorPtr fromException =
      KvHBCIError::errorWithException(QString(), QStringLiteral("why"));
  EXPECT_EQ(fromException->title(), QStringLiteral("Error"));
  EXPECT_EQ(fromException->error_description(), QStringLiteral("why"));
  EXPECT_TRUE(fromException->domain().isEmpty());
  EXPECT_EQ(
      KvHBCIError::errorWithException(QStringLiteral("ParseSegmentException"), QString())->title(),
      QStringLiteral("ParseSegmentException"));

  const KvHBCIErrorPtr error =
      KvHBCIError::errorWithTitleDescription(QStringLiteral("T"), QStringLiteral("D"));
  // Taken before domain and solution are set, so it shows the fallbacks: the class name as domain
  // and no recovery suggestion key at all, rather than an empty one.
  const kvp::SystemError plain = error->asNSError();
  EXPECT_EQ(plain.domain(), QStringLiteral("KvHBCIError"));
  EXPECT_EQ(plain.code(), 1);
  EXPECT_EQ(plain.localizedDescription(), QStringLiteral("T"));
  EXPECT_EQ(plain.localizedFailureReason(), QStringLiteral("D"));
  EXPECT_FALSE(plain.userInfo().contains(kvp::SystemError::LocalizedRecoverySuggestionErrorKey));
  error->setDomain(QStringLiteral("AuthenticationError"));
  error->setSolution(QStringLiteral("S"));
  const kvp::SystemError full = error->asNSError();
  EXPECT_EQ(full.domain(), QStringLiteral("AuthenticationError"));
  EXPECT_EQ(full.localizedRecoverySuggestion(), QStringLiteral("S"));
}
