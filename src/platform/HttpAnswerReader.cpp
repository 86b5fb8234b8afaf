#include "HttpAnswerReader.h"

#include <QtCore/QList>

namespace kvp {

namespace {

constexpr qsizetype kMaximumChunkLine = 1024;

// One line at the front of `pending` without its end ("\r\n", or "\n" alone); false while the
// line is not complete.
bool takeLine(QByteArray& pending, QByteArray& line) {
  const qsizetype end = pending.indexOf('\n');
  if (end < 0) return false;
  line = pending.left(end);
  if (line.endsWith('\r')) line.chop(1);
  pending.remove(0, end + 1);
  return true;
}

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
    if (!value.isNull()) value += ", ";
    value += line.mid(colon + 1).trimmed();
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
    case Part::UntilEnd:
      appendBody(bytes);
      return m_state;
    default:
      break;
  }
  m_pending.append(bytes);
  if (m_part == Part::Head && !readHead()) return m_state;
  if (m_part == Part::Body) {
    QByteArray rest = std::exchange(m_pending, QByteArray());
    return feed(rest);
  }
  if (m_part == Part::UntilEnd) {
    appendBody(std::exchange(m_pending, QByteArray()));
    return m_state;
  }
  if (m_part != Part::Done) readChunks();
  if (m_part == Part::Done && m_state == State::Reading) {
    m_state = State::Complete;
    m_surplus = std::exchange(m_pending, QByteArray());
  }
  return m_state;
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

bool HttpAnswerReader::readHead() {
  for (;;) {
    // The head ends at its first empty line.
    qsizetype end = -1;
    for (qsizetype at = m_pending.indexOf('\n'); at >= 0; at = m_pending.indexOf('\n', at + 1)) {
      const qsizetype next = at + 1;
      if (next < m_pending.size() && m_pending.at(next) == '\n') {
        end = next + 1;
        break;
      }
      if (next + 1 < m_pending.size() && m_pending.at(next) == '\r' &&
          m_pending.at(next + 1) == '\n') {
        end = next + 2;
        break;
      }
    }
    if (end < 0) {
      if (m_pending.size() > kMaximumHeadSize)
        fail(QStringLiteral("The answer's header is too long."));
      return false;
    }
    if (end > kMaximumHeadSize) {
      fail(QStringLiteral("The answer's header is too long."));
      return false;
    }
    QByteArray head = m_pending.left(end);
    m_pending.remove(0, end);
    QByteArray statusLine;
    takeLine(head, statusLine);
    // "HTTP/1.1 200 OK"
    const QList<QByteArray> parts = statusLine.split(' ');
    bool numeric = false;
    const int status =
        parts.size() >= 2 && parts.at(1).size() == 3 ? parts.at(1).toInt(&numeric) : 0;
    const bool http11 = parts.value(0) == "HTTP/1.1";
    if ((!http11 && parts.value(0) != "HTTP/1.0") || !numeric || status < 100 || status > 599) {
      fail(QStringLiteral("The server's answer is not HTTP."));
      return false;
    }
    m_head.clear();
    QByteArray line;
    while (takeLine(head, line)) {
      if (line.isEmpty()) break;
      if (line.front() == ' ' || line.front() == '\t' || line.indexOf(':') <= 0) {
        // Folded or nameless lines are how a smuggled answer hides its framing.
        fail(QStringLiteral("The answer's header cannot be read."));
        return false;
      }
      m_head += line + '\n';
    }
    if (status >= 100 && status < 200) {
      if (status == 101) {
        fail(QStringLiteral("The server switched protocols."));
        return false;
      }
      continue;  // an interim answer; the final one follows
    }
    m_status = status;
    m_reason = parts.mid(2).join(' ');
    const QByteArray connection = headerField("Connection");
    m_keepAlive = http11 ? !hasToken(connection, "close") : hasToken(connection, "keep-alive");
    const QByteArray coding = headerField("Transfer-Encoding");
    const QByteArray length = headerField("Content-Length");
    if (status == 204 || status == 304) {
      m_part = Part::Done;
    } else if (!coding.isNull()) {
      if (coding.trimmed().compare("chunked", Qt::CaseInsensitive) != 0 || !length.isNull()) {
        fail(QStringLiteral("The answer's transfer coding is not supported."));
        return false;
      }
      m_part = Part::ChunkSize;
    } else if (!length.isNull()) {
      // Repeated fields must agree ("12, 12").
      qint64 size = -1;
      for (const QByteArray& value : length.split(',')) {
        bool ok = false;
        const QByteArray digits = value.trimmed();
        const qint64 one = digits.toLongLong(&ok);
        if (!ok || one < 0 || digits.startsWith('+') || (size >= 0 && one != size)) {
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
      m_keepAlive = false;
    }
    return true;
  }
}

bool HttpAnswerReader::readChunks() {
  QByteArray line;
  for (;;) {
    switch (m_part) {
      case Part::ChunkSize: {
        if (!takeLine(m_pending, line)) {
          if (m_pending.size() > kMaximumChunkLine)
            return fail(QStringLiteral("The answer's chunk cannot be read.")), false;
          return true;
        }
        const qsizetype extension = line.indexOf(';');
        const QByteArray digits = (extension < 0 ? line : line.left(extension)).trimmed();
        bool ok = false;
        const qint64 size = digits.toLongLong(&ok, 16);
        if (!ok || size < 0 || digits.isEmpty() || digits.size() > 15 || digits.startsWith('+') ||
            digits.startsWith('-') || digits.startsWith("0x") || digits.startsWith("0X"))
          return fail(QStringLiteral("The answer's chunk cannot be read.")), false;
        if (size > m_maximumBodySize - m_body.size()) {
          m_bodyTooLarge = true;
          return fail(QStringLiteral("The answer is larger than allowed.")), false;
        }
        m_remaining = size;
        m_part = size == 0 ? Part::Trailer : Part::ChunkData;
        break;
      }
      case Part::ChunkData: {
        const qsizetype taken = qsizetype(qMin<qint64>(m_pending.size(), m_remaining));
        if (!appendBody(QByteArrayView(m_pending).first(taken))) return false;
        m_pending.remove(0, taken);
        m_remaining -= taken;
        if (m_remaining > 0) return true;
        m_part = Part::ChunkDataEnd;
        break;
      }
      case Part::ChunkDataEnd:
        if (!takeLine(m_pending, line)) {
          if (m_pending.size() > 2)
            return fail(QStringLiteral("The answer's chunk cannot be read.")), false;
          return true;
        }
        if (!line.isEmpty())
          return fail(QStringLiteral("The answer's chunk cannot be read.")), false;
        m_part = Part::ChunkSize;
        break;
      case Part::Trailer:
        if (!takeLine(m_pending, line)) {
          if (m_pending.size() > kMaximumHeadSize)
            return fail(QStringLiteral("The answer's header is too long.")), false;
          return true;
        }
        if (line.isEmpty()) {
          m_part = Part::Done;
          return true;
        }
        break;
      default:
        return true;
    }
  }
}

bool HttpAnswerReader::appendBody(QByteArrayView bytes) {
  if (bytes.size() > m_maximumBodySize - m_body.size()) {
    m_bodyTooLarge = true;
    fail(QStringLiteral("The answer is larger than allowed."));
    return false;
  }
  m_body.append(bytes);
  return true;
}

HttpAnswerReader::State HttpAnswerReader::fail(const QString& why) {
  m_state = State::Failed;
  m_failure = why;
  m_pending.clear();
  m_body.clear();
  return m_state;
}

}  // namespace kvp
