/*
 * Checks how an error value makes its texts and how it is built from errno or a failed file. A
 * text given in the user info wins; without one, the description is composed from domain and code,
 * while reason and suggestion stay null. Errors can nest through the detailed errors, and the long
 * description prints them too.
 */
#include "SystemError.h"

#include <QtCore/QFile>
#include <gtest/gtest.h>

#include <cerrno>

namespace {

using kvp::SystemError;

TEST(SystemErrorTest, TextsComeFromTheUserInfoOrNameDomainAndCode) {
  const SystemError plain("NSCocoaErrorDomain", 4);
  EXPECT_FALSE(plain.isNull());
  EXPECT_TRUE(SystemError().isNull());
  EXPECT_EQ(plain.localizedDescription(),
            QString::fromUtf8(
                "The operation couldn\xe2\x80\x99t be completed. (NSCocoaErrorDomain error 4.)"));
  EXPECT_TRUE(plain.localizedFailureReason().isNull());
  EXPECT_TRUE(plain.localizedRecoverySuggestion().isNull());

  const SystemError detail = SystemError::withDescription("D", 1, "inner");
  const SystemError outer(
      "D", 2,
      {{SystemError::LocalizedDescriptionKey, "outer"},
       {SystemError::LocalizedFailureReasonErrorKey, "why"},
       {SystemError::DetailedErrorsKey, QVariant::fromValue(QList<SystemError>{detail, detail})}});
  EXPECT_EQ(outer.localizedFailureReason(), "why");
  // Stops the test here if the list is short, since the next line indexes its second element.
  ASSERT_EQ(outer.detailedErrors().size(), 2);
  EXPECT_EQ(outer.detailedErrors()[1].localizedDescription(), "inner");
  EXPECT_TRUE(outer.description().startsWith("Error Domain=D Code=2 \"outer\" UserInfo={"));
  // The nested error sits inside a quoted text, so its own quotes arrive with a backslash before
  // them.
  EXPECT_TRUE(outer.description().contains("Error Domain=D Code=1 \\\"inner\\\""));
}

TEST(SystemErrorTest, ErrnoAndFileErrors) {
  const SystemError e = SystemError::fromErrno(ENOENT, "/x");
  EXPECT_EQ(e.domain(), SystemError::PosixErrorDomain);
  EXPECT_EQ(e.code(), ENOENT);
  EXPECT_FALSE(e.localizedDescription().isEmpty());
  EXPECT_EQ(e.userInfo().value(SystemError::FilePathErrorKey).toString(), "/x");

  QFile file("/nonexistent/folder/file");
  EXPECT_FALSE(file.open(QIODevice::ReadOnly));
  // The error is taken from the state the failed open left in the file object, so the open has to
  // come first.
  const SystemError f = SystemError::fromFileDevice(file);
  EXPECT_EQ(f.domain(), SystemError::CocoaErrorDomain);
  EXPECT_EQ(f.code(), SystemError::FileReadUnknownError);
}

}  // namespace
