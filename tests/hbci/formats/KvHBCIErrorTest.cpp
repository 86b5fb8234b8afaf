/*
 * Checks how system errors turn into banking errors, how several errors gather in one
 * caller-supplied slot, and how the descriptive text is composed. The same error objects are
 * reused across the steps, so sub-errors added in the slot part are still attached later.
 */
#include <gtest/gtest.h>

#include "QtPrinting.h"

#include "KvHBCIError.h"
#include "SystemError.h"

// The least banking error the schema check reports through.
TEST(KvHBCIError, FromSystemErrorAndSlots) {
  // An empty system error means no error and gives null.
  EXPECT_FALSE(KvHBCIError::errorWithNSError(kvp::SystemError()));
  const QString text = QStringLiteral("TAN Challange Delegate is missing!");
  const kvp::SystemError system(QStringLiteral("TANChallangeError"), 1,
                                {{kvp::SystemError::LocalizedDescriptionKey, text},
                                 {kvp::SystemError::LocalizedFailureReasonErrorKey, text},
                                 {kvp::SystemError::LocalizedRecoverySuggestionErrorKey, text}});
  const KvHBCIErrorPtr error = KvHBCIError::errorWithNSError(system);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->type(), 32);
  EXPECT_EQ(error->title(), text);
  EXPECT_EQ(error->error_description(), text);
  EXPECT_EQ(error->solution(), text);
  EXPECT_EQ(error->domain(), QStringLiteral("TANChallangeError"));

  const KvHBCIErrorPtr bare = KvHBCIError::errorWithNSError(kvp::SystemError::withDescription(
      QStringLiteral("D"), 2, QStringLiteral("only a description")));
  EXPECT_EQ(bare->error_description(), QStringLiteral("only a description"));
  // A missing suggestion stays null and is not filled from the description.
  EXPECT_TRUE(bare->solution().isNull());

  // The first report fills the slot and the next two become its sub-errors. Adding the error to
  // itself or adding null has no effect, so the count stays at 2.
  KvHBCIErrorPtr slot;
  KvHBCIError::report(&slot, error);
  EXPECT_EQ(slot, error);
  KvHBCIError::report(&slot, bare);
  KvHBCIError::report(
      &slot, KvHBCIError::errorWithTitleDescription(QStringLiteral("T"), QStringLiteral("D")));
  slot->addSubError(slot);
  slot->addSubError(nullptr);
  EXPECT_EQ(slot->hbciSubErrors().size(), 2);
  EXPECT_EQ(slot->subErrors().size(), 2);
  // A caller that wants no error may pass a null slot.
  KvHBCIError::report(nullptr, bare);

  const KvHBCIErrorPtr described =
      KvHBCIError::errorWithTitleDescription(QStringLiteral("T"), QStringLiteral("D"));
  described->addSubError(bare);
  described->addSubError(error);
  // Only direct sub-errors count: one of the two has sub-errors of its own, yet the text says 2.
  EXPECT_EQ(described->description(), QStringLiteral("KvError(ERROR): T: D SubErrors: 2"));
  // An unlisted type reads UNKNOWN, and without sub-errors their count is omitted.
  EXPECT_EQ(KvHBCIError(99).description(), QStringLiteral("KvError(UNKNOWN): : "));
  EXPECT_TRUE(
      KvHBCIError::warningWithTitleDescription(QString(), QStringLiteral("x"))->title().isEmpty());
}
