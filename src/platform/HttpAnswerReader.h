#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>

#include <utility>

namespace kvp {

// Reads one HTTP/1.x answer from the bytes of a connection as they arrive: the status line, the
// header fields and the body, framed by "Content-Length", by chunks ("Transfer-Encoding:
// chunked") or by the end of the connection. Interim answers (1xx) are skipped. Any other
// framing, a header part over 64 KiB or a body over the limit given is an error, and the reader
// takes nothing more. The verdict and the body are the same however the bytes are cut: every
// limit is measured alike on a line that comes whole or in pieces, and the search for a line's
// end goes on where it stopped. Not safe for concurrent use.
class HttpAnswerReader {
 public:
  enum class State { Reading, Complete, Failed };

  explicit HttpAnswerReader(qint64 maximumBodySize) : m_maximumBodySize(maximumBodySize) {}

  // Takes the next bytes. Bytes after a complete answer are kept aside (`surplus`): the server
  // sent more than it framed, and the connection must not be used again.
  State feed(QByteArrayView bytes);
  // The connection ended: completes an answer framed by the end, fails any other unfinished one.
  State end();

  State state() const { return m_state; }
  // Whether any byte of an answer arrived.
  bool started() const { return m_started; }
  int status() const { return m_status; }
  QByteArray reasonPhrase() const { return m_reason; }
  // The body so far, whole once Complete.
  const QByteArray& body() const { return m_body; }
  QByteArray takeBody() { return std::exchange(m_body, QByteArray()); }
  // After Complete: whether the server lets the connection carry another request.
  bool keepsConnection() const { return m_keepAlive && m_surplus.isEmpty(); }
  // After Failed: why, for a log or a report; `bodyTooLarge` tells the limit apart.
  QString failure() const { return m_failure; }
  bool bodyTooLarge() const { return m_bodyTooLarge; }
  // The header field `name` (any case) of the final answer, or null.
  QByteArray headerField(QByteArrayView name) const;

  static constexpr qsizetype kMaximumHeadSize = 64 * 1024;

 private:
  enum class Part { Head, Body, UntilEnd, ChunkSize, ChunkData, ChunkDataEnd, Trailer, Done };

  enum class Line { Taken, Waiting, TooLong };

  void readPending();
  bool readHead();
  bool readChunks();
  Line takeLine(qsizetype limit, QByteArrayView& line);
  void compact();
  bool appendBody(QByteArrayView bytes);
  State fail(const QString& why);

  qint64 m_maximumBodySize;
  State m_state = State::Reading;
  Part m_part = Part::Head;
  // Bytes taken but not read yet (head lines, chunk lines): those before `m_at` are read, and
  // no line ends from `m_at` up to `m_scanFrom`, so a line or head fed a byte at a time is
  // searched once, not again on every feed.
  QByteArray m_pending;
  qsizetype m_at = 0;
  qsizetype m_scanFrom = 0;
  qsizetype m_trailerSize = 0;
  QByteArray m_head;  // the header part of the final answer
  QByteArray m_body;
  QByteArray m_surplus;
  QByteArray m_reason;
  QString m_failure;
  qint64 m_remaining = 0;  // of the body or the chunk
  int m_status = 0;
  bool m_started = false;
  bool m_keepAlive = false;
  bool m_bodyTooLarge = false;
};

}  // namespace kvp
