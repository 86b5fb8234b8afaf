#include "SecureBuffer.h"

#include <gtest/gtest.h>

namespace {

using kvp::SecureBuffer;

// Texts of every width: ASCII, two- and three-byte UTF-8, a surrogate pair (four bytes).
const QString kTexts[] = {QStringLiteral("a"), QStringLiteral("Zq7#mark 24 chars long!!"),
                          QString::fromUtf8("G\xc3\xa9heim \xe2\x82\xac"),
                          QString::fromUtf8("\xf0\x9f\x94\x91 key")};

TEST(SecureBufferTest, KeepsTheTextAsUtf8AndGivesItBackWhole) {
  for (const QString& text : kTexts) {
    SCOPED_TRACE(text.toStdString());
    const QByteArray utf8 = text.toUtf8();
    const SecureBuffer buffer(text);
    EXPECT_EQ(buffer.size(), utf8.size());
    EXPECT_EQ(buffer.toString(), text);
    EXPECT_TRUE(buffer.equals(text));
    EXPECT_FALSE(buffer.equals(text + QLatin1Char('x')));
    EXPECT_FALSE(buffer.equals(text.left(text.size() - 1)));
    QByteArray revealed;
    buffer.reveal([&](QByteArrayView bytes) { revealed = bytes.toByteArray(); });
    EXPECT_EQ(revealed, utf8);
    // Copies are deep and equal; clearing one leaves the other.
    SecureBuffer copy = buffer;
    EXPECT_TRUE(copy == buffer);
    copy.clear();
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_EQ(buffer.toString(), text);
    SecureBuffer moved = std::move(copy = buffer);
    EXPECT_EQ(moved.toString(), text);
  }
  EXPECT_TRUE(SecureBuffer().isEmpty());
  EXPECT_TRUE(SecureBuffer(QString()).equals(QString()));
  EXPECT_TRUE(SecureBuffer().toString().isEmpty());
}

// A text another QString still shares is only let go, never overwritten under its holder (that
// the last holder's text is overwritten shows the memory scan of the database tests).
TEST(SecureBufferTest, WipingLeavesACopyThatSharesTheTextIntact) {
  QString text = QStringLiteral("secret one");
  text.detach();
  const QString keeper = text;
  SecureBuffer::wipe(text);
  EXPECT_TRUE(text.isNull());
  EXPECT_EQ(keeper, QStringLiteral("secret one"));
  QByteArray bytes("secret two");
  bytes.detach();
  const QByteArray shared = bytes;
  SecureBuffer::wipe(bytes);
  EXPECT_TRUE(bytes.isNull());
  EXPECT_EQ(shared, QByteArray("secret two"));
}

}  // namespace
