/*
 * Feeds raw HTTP answers to kvp::HttpAnswerReader and checks the verdict it reaches. Bytes go in
 * through feed(), and end() reports that the connection closed, which completes a body without a
 * stated length and fails one that was cut short. Once the state is Complete, the status, the body
 * and the question whether the connection can be kept are read from the reader; once it is Failed,
 * a failure text is present and the body is empty. One table covers framing, faults and size
 * limits, and a second test looks at the queries that tell failures apart.
 */
#include "HttpAnswerReader.h"

#include <gtest/gtest.h>

namespace {

using kvp::HttpAnswerReader;
using State = HttpAnswerReader::State;

struct Case {
  const char* name;
  QByteArray bytes;
  bool connectionEnds;  // the server closes the connection after the bytes
  State state;
  // Status, body and keeps are compared for complete answers only; in the rows that expect Failed
  // they are not looked at.
  int status;
  QByteArray body;
  bool keeps;
  // Largest body accepted, in bytes. With a limit of 10, a stated length of 11 fails before any
  // body byte arrives, two chunks of 6 fail on their sum, and a body that runs until the end fails
  // at its eleventh byte.
  qint64 limit = 1024;
};

// Each answer is read whole, a byte at a time and in pieces of odd sizes: the verdict and the body
// must not depend on how TCP and TLS cut the stream.
TEST(HttpAnswerReaderTest, FramesEachAnswerAsAServerMeantIt) {
  // The rows at a limit are counted to the byte. A chunk line may have 1024 characters without its
  // line end: "2;" and 1022 more. In the head, everything except the run of 'a' takes 43 bytes,
  // with all line ends and the blank line, so kMaximumHeadSize - 43 fills it exactly and one more
  // fails. A trailer line counts "X: " as 3. Bytes after a framed body, as in "okEXTRA", leave the
  // answer complete but the connection unusable for another.
  const Case cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, State::Complete, 200,
       "hello", true},
      {"length repeated alike", "HTTP/1.1 200 OK\r\nContent-Length: 2, 2\r\n\r\nok", false,
       State::Complete, 200, "ok", true},
      {"length and close", "HTTP/1.1 500 Oops\r\nConnection: close\r\nContent-Length: 2\r\n\r\nno",
       false, State::Complete, 500, "no", false},
      {"chunks with extension and trailer",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=1\r\nhello\r\n6\r\n world\r\n"
       "0\r\nTrailer: x\r\n\r\n",
       false, State::Complete, 200, "hello world", true},
      {"interim answer first",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok", false,
       State::Complete, 201, "ok", true},
      {"until the end", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nabc", true,
       State::Complete, 200, "abc", false},
      {"1.0 kept alive", "HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 1\r\n\r\n1",
       false, State::Complete, 200, "1", true},
      {"no content", "HTTP/1.1 204 No Content\r\n\r\n", false, State::Complete, 204, "", true},
      {"bare line feeds", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", false, State::Complete, 200,
       "ok", true},
      {"more than framed", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokEXTRA", false,
       State::Complete, 200, "ok", false},
      // Faults: each fails, none is taken for a whole answer.
      {"cut inside the body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", true,
       State::Failed, 200, "", false},
      {"cut inside a chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhe", true,
       State::Failed, 200, "", false},
      {"nothing at all", "", true, State::Failed, 0, "", false},
      {"not HTTP", "<html><body>Service unavailable</body></html>\r\n\r\n", false, State::Failed, 0,
       "", false},
      {"length over the limit", "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n", false,
       State::Failed, 200, "", false, 10},
      {"chunks over the limit",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6\r\nabcdef\r\n6\r\nabcdef\r\n", false,
       State::Failed, 200, "", false, 10},
      {"until the end over the limit", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n0123456789X",
       false, State::Failed, 200, "", false, 10},
      {"length and chunks both",
       "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n", false,
       State::Failed, 200, "", false},
      {"lengths that differ", "HTTP/1.1 200 OK\r\nContent-Length: 5, 6\r\n\r\n", false,
       State::Failed, 200, "", false},
      {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false, State::Failed,
       200, "", false},
      {"chunk size not hex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false,
       State::Failed, 200, "", false},
      {"other coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", false, State::Failed,
       200, "", false},
      {"folded header line", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n 3\r\n\r\nok", false,
       State::Failed, 0, "", false},
      {"switching protocols", "HTTP/1.1 101 Switching Protocols\r\n\r\n", false, State::Failed, 0,
       "", false},
      // Lengths are digits only: a sign, even on zero, is refused.
      {"negative zero length", "HTTP/1.1 200 OK\r\nContent-Length: -0\r\n\r\n", false,
       State::Failed, 200, "", false},
      {"signed length", "HTTP/1.1 200 OK\r\nContent-Length: +2\r\n\r\nok", false, State::Failed,
       200, "", false},
      {"hexadecimal length", "HTTP/1.1 200 OK\r\nContent-Length: 0x2\r\n\r\nok", false,
       State::Failed, 200, "", false},
      {"signed chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n-0\r\n\r\n",
       false, State::Failed, 200, "", false},
      // Limits hold alike whether a line comes whole or in pieces.
      {"chunk line at its limit",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2;" + QByteArray(1022, 'x') +
           "\r\nok\r\n0\r\n\r\n",
       false, State::Complete, 200, "ok", true},
      {"chunk line over its limit",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2;" + QByteArray(1023, 'x') +
           "\r\nok\r\n0\r\n\r\n",
       false, State::Failed, 200, "", false},
      {"trailer at its limit",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\nX: " +
           QByteArray(HttpAnswerReader::kMaximumHeadSize - 3, 'a') + "\r\n\r\n",
       false, State::Complete, 200, "ok", true},
      {"trailer line over its limit",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\nX: " +
           QByteArray(HttpAnswerReader::kMaximumHeadSize, 'a') + "\r\n\r\n",
       false, State::Failed, 200, "", false},
      {"head at its limit",
       "HTTP/1.1 200 OK\r\nX: " + QByteArray(HttpAnswerReader::kMaximumHeadSize - 43, 'a') +
           "\r\nContent-Length: 2\r\n\r\nok",
       false, State::Complete, 200, "ok", true},
      {"head over its limit",
       "HTTP/1.1 200 OK\r\nX: " + QByteArray(HttpAnswerReader::kMaximumHeadSize - 42, 'a') +
           "\r\nContent-Length: 2\r\n\r\nok",
       false, State::Failed, 0, "", false},
      {"chunk end that is no line end",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nokX\r\n0\r\n\r\n", false,
       State::Failed, 200, "", false},
  };
  for (const Case& c : cases) {
    // Zero stands for one single feed. Small and odd pieces put the cuts inside line ends, chunk
    // sizes and header names, where a reader that expects whole lines would go wrong.
    for (const qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(7), qsizetype(1021)}) {
      SCOPED_TRACE(std::string(c.name) + ", in pieces of " + std::to_string(piece));
      HttpAnswerReader reader(c.limit);
      if (piece == 0) {
        reader.feed(c.bytes);
      } else {
        // Feeding goes on after a verdict has been reached, so later bytes must not turn a failed
        // answer into a complete one. An empty answer is not fed at all here and relies on end()
        // alone.
        for (qsizetype at = 0; at < c.bytes.size(); at += piece)
          reader.feed(QByteArrayView(c.bytes).sliced(at, qMin(piece, c.bytes.size() - at)));
      }
      // Rows without a closing connection have to reach their verdict from the bytes alone; a
      // reader that waited for the end would still be undecided here.
      if (c.connectionEnds) reader.end();
      // The reader's own failure text is printed on a mismatch, and the ASSERT then ends the test
      // with all remaining rows.
      ASSERT_EQ(reader.state(), c.state) << reader.failure().toStdString();
      if (c.state == State::Failed) {
        EXPECT_FALSE(reader.failure().isEmpty());
        // Body bytes received before the fault are not handed out: "abc" of a promised ten leaves
        // an empty body.
        EXPECT_TRUE(reader.body().isEmpty());
        continue;
      }
      EXPECT_EQ(reader.status(), c.status);
      EXPECT_EQ(reader.body(), c.body);
      EXPECT_EQ(reader.keepsConnection(), c.keeps);
    }
  }
}

TEST(HttpAnswerReaderTest, TellsALimitFromOtherFaultsAndAnEmptyEndFromACut) {
  // The stated length of 5 exceeds the limit of 4, so the head alone is enough to fail, and
  // bodyTooLarge() names the reason.
  HttpAnswerReader large(4);
  large.feed("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n");
  EXPECT_TRUE(large.bodyTooLarge());
  HttpAnswerReader cut(4);
  // A length equal to the limit is allowed. This answer fails only because the connection ends
  // after two of its four bytes, which is not a matter of size.
  cut.feed("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nab");
  cut.end();
  EXPECT_FALSE(cut.bodyTooLarge());
  EXPECT_TRUE(cut.started());
  HttpAnswerReader silent(4);
  // No byte arrived before the end, so started() stays false. The state is Failed in both cases,
  // and only this query separates a silent close from a cut answer.
  silent.end();
  EXPECT_FALSE(silent.started());
  EXPECT_EQ(silent.state(), State::Failed);
  // A header part without end stops at its limit instead of growing.
  HttpAnswerReader endless(4);
  // The run of 'a' has no line end, and end() is not called: the reader has to give up on the size
  // alone. feed() returns the state it has reached, so the verdict can be checked directly.
  EXPECT_EQ(
      endless.feed("HTTP/1.1 200 OK\r\nX: " + QByteArray(HttpAnswerReader::kMaximumHeadSize, 'a')),
      State::Failed);
}

}  // namespace
