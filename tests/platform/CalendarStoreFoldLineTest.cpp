#include "CalendarStore.h"

#include <gtest/gtest.h>

namespace {

// The folded line unfolded again: every CRLF and the space after it removed.
QByteArray unfolded(const QByteArray& folded) {
  QByteArray out = folded;
  out.replace("\r\n ", "");
  out.chop(2);
  return out;
}

}  // namespace

// Folding keeps every byte and each physical line within 75 octets: UTF-8 is never split, and
// bytes that are no UTF-8 (long runs of continuation bytes) are cut where the room ends instead
// of folding for ever.
TEST(CalendarStoreFoldLine, EndsAndKeepsEveryByte) {
  const QByteArray cases[] = {
      QByteArray("SUMMARY:") + QByteArray(200, 'a'),
      QByteArray("SUMMARY:") + QString(90, QChar(0x00E4)).toUtf8(),
      QByteArray("SUMMARY:") + QByteArray(300, '\x80'),
      QByteArray(80, '\xBF') + "tail",
      QByteArray("SHORT"),
  };
  for (const QByteArray& line : cases) {
    const QByteArray folded = kvp::CalendarStore::foldLine(line);
    EXPECT_EQ(unfolded(folded), line);
    ASSERT_TRUE(folded.endsWith("\r\n"));
    for (const QByteArray& physical : folded.chopped(2).split('\n'))
      EXPECT_LE(physical.size(), 76);  // 75 octets and the CR
  }
  // Text that is UTF-8 is cut before a lead byte only.
  const QByteArray umlauts = kvp::CalendarStore::foldLine(QString(90, QChar(0x00E4)).toUtf8());
  for (const QByteArray& physical : umlauts.chopped(2).split('\n')) {
    QByteArray text = physical;
    if (text.endsWith('\r')) text.chop(1);
    if (text.startsWith(' ')) text.remove(0, 1);
    EXPECT_TRUE(QString::fromUtf8(text).toUtf8() == text);
  }
}
