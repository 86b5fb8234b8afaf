/*
 * Feeds damaged and oversized HBCI messages to the parser and checks that the outcome stays within
 * bounds. Answers stored as .fints files under the test data directory are first parsed whole,
 * then cut short, altered byte by byte and given wrong binary lengths. The last test builds long
 * and deeply nested input itself. The altered input goes through expectSound, which accepts either
 * a ParseError or a limited number of segments.
 */
#include "ParseResult.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

namespace {

// Sorted by name, so that runs take the answers in the same order. A file that can't be opened is
// left out silently; the size check in TheCommittedAnswersParse notices a directory with too few
// answers, while the loops of the other tests would pass with nothing to do.
QList<QByteArray> committedAnswers() {
  QList<QByteArray> answers;
  const QDir dir(QStringLiteral(KV_TEST_DATA_DIR "/answers"));
  for (const QString& name : dir.entryList({QStringLiteral("*.fints")}, QDir::Files, QDir::Name)) {
    QFile file(dir.filePath(name));
    if (file.open(QIODevice::ReadOnly)) answers.append(file.readAll());
  }
  return answers;
}

// Whatever the bytes, a parse gives segments or a "ParseError", and never more entries than the
// answer has segment ends.
void expectSound(const QByteArray& bytes) {
  // A failed ASSERT leaves only this helper, so the calling loop goes on with its next input.
  const ParseResult r = ParseResult::of(bytes);
  if (!r.segments) {
    ASSERT_EQ(r.domain, QStringLiteral("ParseError")) << bytes.left(200).toStdString();
    return;
  }
  // The extra one allows for a last segment without its quote: "a'b" holds one quote and may give
  // two entries. Quotes inside binaries are counted too, which only loosens the limit.
  ASSERT_LE(r.segments->size(), bytes.count('\'') + 1) << bytes.left(200).toStdString();
}

TEST(KvHBCIMessageParserHostile, TheCommittedAnswersParse) {
  const QList<QByteArray> answers = committedAnswers();
  ASSERT_GE(answers.size(), 4);
  for (const QByteArray& answer : answers) {
    const ParseResult r = ParseResult::of(answer);
    ASSERT_TRUE(r.segments) << r.reason.toStdString();
    EXPECT_EQ(r.segments->size(), 4);  // head, encryption head, encrypted data, trailer
  }
}

TEST(KvHBCIMessageParserHostile, TruncationAtEveryOffset) {
  for (const QByteArray& answer : committedAnswers()) {
    // Starts with empty input and stops one byte short of the whole answer.
    for (qsizetype n = 0; n < answer.size(); ++n) expectSound(answer.left(n));
  }
}

TEST(KvHBCIMessageParserHostile, EachByteReplacedBySyntaxCharacters) {
  for (const QByteArray& answer : committedAnswers()) {
    for (qsizetype i = 0; i < answer.size(); ++i) {
      for (const char c : {'+', ':', '\'', '?', '@'}) {
        QByteArray mutated = answer;
        mutated[i] = c;
        expectSound(mutated);
      }
    }
  }
}

TEST(KvHBCIMessageParserHostile, BinaryLengthsMadeWrong) {
  for (const QByteArray& answer : committedAnswers()) {
    qsizetype at = 0;
    while ((at = answer.indexOf('@', at)) >= 0) {
      const qsizetype second = answer.indexOf('@', at + 1);
      if (second < 0) break;
      bool ok = false;
      const qint64 n = answer.mid(at + 1, second - at - 1).toLongLong(&ok);
      if (ok) {
        // One more and one less move the end of the binary by a byte, and a length of 0 becomes
        // -1. 4294967296 is 2^32 and 18446744073709551616 is 2^64, each one past what an unsigned
        // integer of that width holds.
        const QByteArray replacements[] = {
            "0",          QByteArray::number(n + 1), QByteArray::number(n - 1),
            "4294967296", "18446744073709551616",    "99999999999999999999",
            "1a"};
        for (const QByteArray& r : replacements) {
          QByteArray mutated = answer;
          mutated.replace(at + 1, second - at - 1, r);
          expectSound(mutated);
        }
      }
      // The closing "@" is tried as the next opening one, so the text between two binaries is
      // looked at too and passed over unless it reads as a number.
      at = second;
    }
  }
}

TEST(KvHBCIMessageParserHostile, LargeAndDeepInputs) {
  for (const QByteArray& answer : committedAnswers()) expectSound(answer + "?");
  expectSound(QByteArray(1 << 20, 'x'));
  QByteArray code(1 << 20, 'A');
  expectSound(code + ":1:1+x'");
  QByteArray inner = "HNHBS:1:1+1'";
  qsizetype size = inner.size();
  QList<QByteArray> heads;
  // Lengths are worked out from the inside outwards. The inner segment has 12 bytes, so the first
  // head is "HNVSD:999:1+@12@" with 16 bytes; together with its closing quote that makes 12 + 16 +
  // 1 = 29, the length the next head announces.
  for (int i = 0; i < 10000; ++i) {
    heads.append("HNVSD:999:1+@" + QByteArray::number(size) + "@");
    size += heads.last().size() + 1;
  }
  QByteArray nested;
  // The head made last announces the most bytes and so has to come first.
  for (qsizetype i = heads.size() - 1; i >= 0; --i) nested += heads.at(i);
  nested += inner + QByteArray(heads.size(), '\'');
  expectSound(nested);
}

}  // namespace
