#include "SecureBuffer.h"

#include "PasswordMemoryScan.h"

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

// A wipe overwrites the whole allocation: what a text or byte array held before it was cut at the
// end or the front stays in its unused room, and goes with the wipe (freed blocks stay unchanged
// in the sanitizer's quarantine, so whatever the wipe missed is found by the scan).
TEST(SecureBufferTest, WipingOverwritesTheWholeAllocation) {
  using passwordscan::MaskedPassword;
  using passwordscan::placesOf;
  // The secret stands between "<<" and ">>"; each cut leaves it whole outside the new size.
  enum Cut { kNone, kAtTheEnd, kAtTheFront, kEmptied };
  const std::pair<Cut, const char*> cases[] = {{kNone, "whole"},
                                               {kAtTheEnd, "cut at the end"},
                                               {kAtTheFront, "cut at the front"},
                                               {kEmptied, "emptied"}};
  const auto cut = [](auto& array, Cut how) {
    switch (how) {
      case kNone:
        break;
      case kAtTheEnd:
        array.truncate(1);
        break;
      case kAtTheFront:
        array.remove(0, array.size() - 1);
        break;
      case kEmptied:
        array.resize(0);
        break;
    }
  };
  for (const auto& [how, name] : cases) {
    SCOPED_TRACE(name);
    const MaskedPassword password;
    // Written in place, so that no other copy of the secret is made.
    QString text(passwordscan::kPasswordLength + 4, QLatin1Char('<'));
    for (int i = 0; i < passwordscan::kPasswordLength; ++i)
      text[2 + i] = QLatin1Char(password.byteAt(i, false));
    text[text.size() - 2] = text[text.size() - 1] = QLatin1Char('>');
    QByteArray bytes = text.toUtf8();
    cut(text, how);
    cut(bytes, how);
    ASSERT_EQ(placesOf(password).size(), 2) << "the cut left the secret in both allocations";
    SecureBuffer::wipe(text);
    SecureBuffer::wipe(bytes);
    EXPECT_TRUE(text.isNull());
    EXPECT_TRUE(bytes.isNull());
    const QStringList places = placesOf(password);
    EXPECT_TRUE(places.isEmpty()) << places.join(QLatin1Char('\n')).toStdString();
  }
}

// The scan's Base64 forms of a password against Qt's encoder: at each of the three places the
// password can start in a group of three bytes, exactly its own form is found, and nothing once
// the text is wiped.
TEST(SecureBufferTest, TheScanFindsAPasswordInsideBase64AtEachOffset) {
  for (int offset = 0; offset < 3; ++offset) {
    SCOPED_TRACE(offset);
    const passwordscan::MaskedPassword password;
    QByteArray text(offset + passwordscan::kPasswordLength + 3, 'x');
    for (int i = 0; i < passwordscan::kPasswordLength; ++i)
      text[offset + i] = password.byteAt(i, false);
    QByteArray base64 = text.toBase64();
    SecureBuffer::wipe(text);
    const QStringList places = passwordscan::placesOfWithBase64(password);
    ASSERT_EQ(places.size(), 1) << places.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(places.first().startsWith(QStringLiteral("Base64 (offset %1)").arg(offset)))
        << places.first().toStdString();
    SecureBuffer::wipe(base64);
    EXPECT_TRUE(passwordscan::placesOfWithBase64(password).isEmpty());
  }
}

// A shared text is neither written under its other holders nor detached into a copy that alone
// is wiped; its last holder's wipe overwrites it. The same for a list of texts.
TEST(SecureBufferTest, ASharedTextIsWipedByItsLastHolderOnly) {
  using passwordscan::MaskedPassword;
  using passwordscan::placesOf;
  const MaskedPassword password;
  QString first = password.text();
  QString second = first;
  SecureBuffer::wipe(first);
  EXPECT_TRUE(first.isNull());
  ASSERT_EQ(second.size(), passwordscan::kPasswordLength);
  EXPECT_EQ(second.constData()[0], QChar(QLatin1Char(password.byteAt(0, false))));
  EXPECT_EQ(placesOf(password).size(), 1) << "only the one shared buffer, no detached copy";
  QStringList list{second};
  SecureBuffer::wipe(second);  // still shared with the list's element
  EXPECT_EQ(placesOf(password).size(), 1);
  QStringList listCopy = list;
  SecureBuffer::wipe(list);  // the list itself is shared: nothing is written
  EXPECT_TRUE(list.isEmpty());
  EXPECT_EQ(placesOf(password).size(), 1);
  SecureBuffer::wipe(listCopy);  // the last holder
  const QStringList places = placesOf(password);
  EXPECT_TRUE(places.isEmpty()) << places.join(QLatin1Char('\n')).toStdString();
  // A literal's bytes are not the wipe's to write.
  QString literal = QStringLiteral("not mine");
  SecureBuffer::wipe(literal);
  EXPECT_EQ(QStringLiteral("not mine"), QLatin1String("not mine"));
}

}  // namespace
