/*
 * Turns the bytes of a connection into a status, header fields and a body, as a state machine that
 * can stop after any byte. feed appends a body framed by length or by the connection's end
 * straight to m_body; other bytes gather in m_pending, where readPending runs readHead and then,
 * if needed, readChunks. m_part says what is expected next, while m_state is the verdict and stays
 * put once it leaves Reading. The owner must call end when the connection closes, because an
 * answer with neither length nor chunks completes only there.
 */
#include "HttpAnswerReader.h"

#include <QtCore/QList>

namespace kvp {

namespace {

constexpr qsizetype kMaximumChunkLine = 1024;

// Refuses an empty view, signs and blanks, so a number conversion that follows sees nothing but
// digits.
bool allDigits(QByteArrayView digits, bool hex) {
  if (digits.isEmpty()) return false;
  for (const char c : digits) {
    const bool digit =
        (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
    if (!digit) return false;
  }
  return true;
}

// Compares whole list items, so "close" is found in "Close, Upgrade" but not in "closed".
bool hasToken(const QByteArray& value, QByteArrayView token) {
  for (const QByteArray& part : value.split(','))
    if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace

QByteArray HttpAnswerReader::headerField(QByteArrayView name) const {
  QByteArray value;
  for (const QByteArray& line : m_head.split('\n')) {
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0 || line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) != 0) continue;
    // Repeated fields are joined in their order: two lines with 12 give "12, 12", which the length
    // check in readHead takes apart again.
    if (!value.isNull()) value += ", ";
    value += line.mid(colon + 1).trimmed();
    // A field that is present but empty must not be null, since readHead takes null to mean that
    // the field is absent.
    if (value.isNull()) value = QByteArray("");
  }
  return value;
}

HttpAnswerReader::State HttpAnswerReader::feed(QByteArrayView bytes) {
  if (m_state != State::Reading) {
    if (m_state == State::Complete) m_surplus.append(bytes);
    return m_state;
  }
  if (!bytes.isEmpty()) m_started = true;
  switch (m_part) {
    case Part::Body: {
      // Takes no more than the body still needs: with 5 bytes remaining and 8 arriving, 5 go to
      // the body and 3 to the surplus.
      const QByteArrayView taken = bytes.first(qMin<qint64>(bytes.size(), m_remaining));
      if (!appendBody(taken)) return m_state;
      m_remaining -= taken.size();
      if (m_remaining == 0) {
        m_part = Part::Done;
        m_state = State::Complete;
        m_surplus.append(bytes.sliced(taken.size()));
      }
      return m_state;
    }
    // The state stays Reading here unless the limit is passed; only end can complete this part.
    case Part::UntilEnd:
      appendBody(bytes);
      return m_state;
    default:
      break;
  }
  m_pending.append(bytes);
  readPending();
  return m_state;
}

void HttpAnswerReader::readPending() {
  if (m_part == Part::Head && !readHead()) {
    compact();
    return;
  }
  if (m_part == Part::Body || m_part == Part::UntilEnd) {
    // What follows the head goes through feed again, now as body bytes. That path does not use
    // m_pending, so the buffer is emptied first, and the call goes only one level deep.
    const QByteArray rest = m_pending.mid(m_at);
    m_pending.clear();
    m_at = m_scanFrom = 0;
    feed(rest);
    return;
  }
  if (m_part != Part::Done) readChunks();
  // Done comes either from readHead, for an answer without a body, or from the end of the trailer.
  // A failure in readChunks leaves the part before Done and needs no handling here.
  if (m_part == Part::Done && m_state == State::Reading) {
    m_state = State::Complete;
    m_surplus = m_pending.mid(m_at);
    m_pending.clear();
    m_at = m_scanFrom = 0;
    return;
  }
  compact();
}

// Drops the bytes already read and shifts the search mark with them: m_at 100 and m_scanFrom 120
// become 0 and 20. Views into m_pending do not survive this.
void HttpAnswerReader::compact() {
  if (m_at == 0) return;
  m_pending.remove(0, m_at);
  m_scanFrom = qMax<qsizetype>(0, m_scanFrom - m_at);
  m_at = 0;
}

HttpAnswerReader::State HttpAnswerReader::end() {
  if (m_state != State::Reading) return m_state;
  if (m_part == Part::UntilEnd) {
    m_part = Part::Done;
    m_state = State::Complete;
    return m_state;
  }
  return fail(m_started ? QStringLiteral("The connection ended inside the answer.")
                        : QStringLiteral("The connection ended without an answer."));
}

// False means either that more bytes are needed or that reading failed; m_state tells which. The
// loop runs again after each interim answer.
bool HttpAnswerReader::readHead() {
  for (;;) {
    // The head ends at its first empty line; the search goes on where the last one stopped.
    const qsizetype size = m_pending.size();
    qsizetype end = -1;
    for (qsizetype at = m_pending.indexOf('\n', qMax(m_at, m_scanFrom)); at >= 0;
         at = m_pending.indexOf('\n', at + 1)) {
      // The empty line is a '\n' followed by "\n" or "\r\n"; `end` becomes the index just behind
      // it.
      const qsizetype next = at + 1;
      if (next < size && m_pending.at(next) == '\n') {
        end = next + 1;
        break;
      }
      if (next + 1 < size && m_pending.at(next) == '\r' && m_pending.at(next + 1) == '\n') {
        end = next + 2;
        break;
      }
    }
    if (end < 0) {
      // A line end in the last two bytes may still start the empty line.
      m_scanFrom = qMax(m_at, size - 2);
      if (size - m_at > kMaximumHeadSize) fail(QStringLiteral("The answer's header is too long."));
      return false;
    }
    // A head that arrives whole never meets the size test above, so it is measured here too.
    if (end - m_at > kMaximumHeadSize) {
      fail(QStringLiteral("The answer's header is too long."));
      return false;
    }
    const qsizetype start = m_at;
    // The head counts as read before it is parsed, so that after an interim answer the search
    // starts behind it.
    m_at = m_scanFrom = end;
    // The head's lines, each without its end.
    QList<QByteArray> lines;
    for (qsizetype at = start; at < end;) {
      const qsizetype lineEnd = m_pending.indexOf('\n', at);
      qsizetype length = lineEnd - at;
      if (length > 0 && m_pending.at(lineEnd - 1) == '\r') --length;
      // An empty first line is kept and then fails as a status line. Every later line in the list
      // is non-empty, which the front() calls below rely on.
      if (length == 0 && at > start) break;
      lines.append(m_pending.sliced(at, length));
      at = lineEnd + 1;
    }
    // "HTTP/1.1 200 OK"
    const QList<QByteArray> parts = lines.value(0).split(' ');
    bool numeric = false;
    const int status = parts.size() >= 2 && parts.at(1).size() == 3 && allDigits(parts.at(1), false)
                           ? parts.at(1).toInt(&numeric)
                           : 0;
    const bool http11 = parts.value(0) == "HTTP/1.1";
    if ((!http11 && parts.value(0) != "HTTP/1.0") || !numeric || status < 100 || status > 599) {
      fail(QStringLiteral("The server's answer is not HTTP."));
      return false;
    }
    m_head.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray& line = lines.at(i);
      if (line.front() == ' ' || line.front() == '\t' || line.indexOf(':') <= 0) {
        // Folded or nameless lines are how a smuggled answer hides its framing.
        fail(QStringLiteral("The answer's header cannot be read."));
        return false;
      }
      m_head += line + '\n';
    }
    if (status >= 100 && status < 200) {
      // After 101 the connection speaks another protocol, so there is no final HTTP answer to wait
      // for.
      if (status == 101) {
        fail(QStringLiteral("The server switched protocols."));
        return false;
      }
      continue;  // an interim answer; the final one follows
    }
    m_status = status;
    // The split also cut the phrase at its spaces: "Not" and "Found" become "Not Found" again.
    m_reason = parts.mid(2).join(' ');
    const QByteArray connection = headerField("Connection");
    // HTTP/1.1 keeps the connection unless told to close it; HTTP/1.0 closes it unless told to
    // keep it.
    m_keepAlive = http11 ? !hasToken(connection, "close") : hasToken(connection, "keep-alive");
    const QByteArray coding = headerField("Transfer-Encoding");
    const QByteArray length = headerField("Content-Length");
    // These answers have no body whatever their fields say. A 304 may carry the length of the body
    // it leaves out, and waiting for those bytes would never end.
    if (status == 204 || status == 304) {
      m_part = Part::Done;
    } else if (!coding.isNull()) {
      // A length beside the chunks is refused, since the two could put the end of the body in
      // different places.
      if (coding.trimmed().compare("chunked", Qt::CaseInsensitive) != 0 || !length.isNull()) {
        fail(QStringLiteral("The answer's transfer coding is not supported."));
        return false;
      }
      m_part = Part::ChunkSize;
    } else if (!length.isNull()) {
      // Digits only, no sign ("-0" included); repeated fields must agree ("12, 12").
      qint64 size = -1;
      for (const QByteArray& value : length.split(',')) {
        const QByteArray digits = value.trimmed();
        // Eighteen digits fit a qint64 without overflow. In "12, 13" the second value differs from
        // the first and fails.
        const qint64 one =
            allDigits(digits, false) && digits.size() <= 18 ? digits.toLongLong() : -1;
        if (one < 0 || (size >= 0 && one != size)) {
          fail(QStringLiteral("The answer's length cannot be read."));
          return false;
        }
        size = one;
      }
      if (size > m_maximumBodySize) {
        m_bodyTooLarge = true;
        fail(QStringLiteral("The answer is larger than allowed."));
        return false;
      }
      m_remaining = size;
      m_part = size == 0 ? Part::Done : Part::Body;
    } else {
      m_part = Part::UntilEnd;
      // The close marks the end of the body, so this connection cannot carry another request,
      // whatever its "Connection" field says.
      m_keepAlive = false;
    }
    return true;
  }
}

// The line at `m_at` without its end ("\r\n", or "\n" alone). Its length is measured alike
// whether it arrived whole or in pieces, so a line over `limit` fails either way.
HttpAnswerReader::Line HttpAnswerReader::takeLine(qsizetype limit, QByteArrayView& line) {
  const qsizetype end = m_pending.indexOf('\n', qMax(m_at, m_scanFrom));
  if (end < 0) {
    m_scanFrom = m_pending.size();
    qsizetype size = m_pending.size() - m_at;
    // A last '\r' may be half of a line end and is not counted; with limit 0, a lone "\r" waits
    // instead of failing.
    if (size > 0 && m_pending.back() == '\r') --size;
    return size > limit ? Line::TooLong : Line::Waiting;
  }
  qsizetype size = end - m_at;
  if (size > 0 && m_pending.at(end - 1) == '\r') --size;
  if (size > limit) return Line::TooLong;
  // The view points into m_pending and holds only until that buffer changes, so compact waits
  // until readChunks has returned.
  line = QByteArrayView(m_pending).sliced(m_at, size);
  m_at = m_scanFrom = end + 1;
  return Line::Taken;
}

// True means that the trailer has ended or more bytes are needed, false that reading failed.
bool HttpAnswerReader::readChunks() {
  QByteArrayView line;
  for (;;) {
    switch (m_part) {
      case Part::ChunkSize: {
        const Line taken = takeLine(kMaximumChunkLine, line);
        if (taken == Line::Waiting) return true;
        if (taken == Line::TooLong)
          return fail(QStringLiteral("The answer's chunk cannot be read.")), false;
        const qsizetype extension = line.indexOf(';');
        // Whatever follows a ';' is ignored: "1A;name=x" announces 26 bytes.
        const QByteArray digits =
            (extension < 0 ? line : line.first(extension)).toByteArray().trimmed();
        // Fifteen hex digits are 60 bits, so the size fits a qint64.
        if (!allDigits(digits, true) || digits.size() > 15)
          return fail(QStringLiteral("The answer's chunk cannot be read.")), false;
        const qint64 size = digits.toLongLong(nullptr, 16);
        // The announced size is tested before any of the chunk's data is taken.
        if (size > m_maximumBodySize - m_body.size()) {
          m_bodyTooLarge = true;
          return fail(QStringLiteral("The answer is larger than allowed.")), false;
        }
        m_remaining = size;
        m_part = size == 0 ? Part::Trailer : Part::ChunkData;
        break;
      }
      case Part::ChunkData: {
        const qsizetype taken = qsizetype(qMin<qint64>(m_pending.size() - m_at, m_remaining));
        if (!appendBody(QByteArrayView(m_pending).sliced(m_at, taken))) return false;
        m_at += taken;
        m_scanFrom = qMax(m_scanFrom, m_at);
        m_remaining -= taken;
        // The chunk goes on in the next feed, with m_remaining holding what it still lacks.
        if (m_remaining > 0) return true;
        m_part = Part::ChunkDataEnd;
        break;
      }
      case Part::ChunkDataEnd: {
        // Nothing but the line end.
        const Line taken = takeLine(0, line);
        if (taken == Line::Waiting) return true;
        if (taken == Line::TooLong)
          return fail(QStringLiteral("The answer's chunk cannot be read.")), false;
        m_part = Part::ChunkSize;
        break;
      }
      case Part::Trailer: {
        // The trailer's lines together stay within a head's limit.
        const Line taken = takeLine(kMaximumHeadSize - m_trailerSize, line);
        if (taken == Line::Waiting) return true;
        if (taken == Line::TooLong)
          return fail(QStringLiteral("The answer's header is too long.")), false;
        // Each line lowers the limit of the next: after 100 bytes, 65436 remain. Line ends are not
        // counted, and the fields are dropped without reaching m_head.
        m_trailerSize += line.size();
        if (line.isEmpty()) {
          m_part = Part::Done;
          return true;
        }
        break;
      }
      default:
        return true;
    }
  }
}

bool HttpAnswerReader::appendBody(QByteArrayView bytes) {
  // A body of exactly the limit passes; a piece that would exceed it is not added even in part.
  if (bytes.size() > m_maximumBodySize - m_body.size()) {
    m_bodyTooLarge = true;
    fail(QStringLiteral("The answer is larger than allowed."));
    return false;
  }
  m_body.append(bytes);
  return true;
}

// Empties the buffers, so a caller must return at once and not touch a view into m_pending. m_part
// keeps its value, which is why m_state has to be tested first.
HttpAnswerReader::State HttpAnswerReader::fail(const QString& why) {
  m_state = State::Failed;
  m_failure = why;
  m_pending.clear();
  m_at = m_scanFrom = 0;
  m_body.clear();
  return m_state;
}

}  // namespace kvp
