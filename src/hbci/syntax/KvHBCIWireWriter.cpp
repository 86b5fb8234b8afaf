#include "KvHBCIWireWriter.h"

#include "HBCI_Datenelementgruppe.h"
#include "KvHBCILayout.h"

namespace {

bool needsEscaping(QChar c) {
  return c == u'?' || c == u'+' || c == u':' || c == u'\'' || c == u'@';
}

void appendBinary(QByteArray& out, const QByteArray& bytes) {
  out.append('@');
  out.append(QByteArray::number(bytes.size()));
  out.append('@');
  out.append(bytes);
}

}  // namespace

QString KvHBCIWireWriter::escapeString(const QString& text) {
  qsizetype specials = 0;
  for (const QChar c : text) {
    specials += needsEscaping(c) ? 1 : 0;
  }
  if (specials == 0) {
    return text;
  }
  QString out;
  out.reserve(text.size() + specials);
  for (const QChar c : text) {
    if (needsEscaping(c)) {
      out.append(QLatin1Char('?'));
    }
    out.append(c);
  }
  return out;
}

bool KvHBCIWireWriter::toLatin1(const QString& text, QByteArray* out) {
  const qsizetype start = out->size();
  out->resize(start + text.size());
  char* p = out->data() + start;
  for (const QChar c : text) {
    if (c.unicode() > 0xFF) {
      out->resize(start);
      return false;
    }
    *p++ = static_cast<char>(c.unicode());
  }
  return true;
}

bool KvHBCIWireWriter::isEmpty(const KvHBCIElement& e) {
  switch (e.kind) {
    case KvHBCIElement::Kind::Omitted:
    case KvHBCIElement::Kind::Empty:
      return true;
    case KvHBCIElement::Kind::Text:
    case KvHBCIElement::Kind::Code:
    case KvHBCIElement::Kind::Secret:
      return e.string.isEmpty();
    case KvHBCIElement::Kind::Binary:
    case KvHBCIElement::Kind::BinaryHex:
      return false;  // "@0@" is a value
    case KvHBCIElement::Kind::Group:
      return e.deg->data().isEmpty();
  }
  return true;
}

int KvHBCIWireWriter::writtenCount(const KvHBCILayout& layout) {
  int count = static_cast<int>(layout.elements.size());
  if (layout.keepAtLeast == KvHBCILayout::kNoTrim) {
    return count;
  }
  while (count > layout.keepAtLeast && isEmpty(layout.elements[static_cast<size_t>(count - 1)])) {
    --count;
  }
  return count;
}

QByteArray KvHBCIWireWriter::data(const KvHBCILayout& layout, char separator, bool* unencodable,
                                  int* written) {
  QByteArray out;
  const int count = writtenCount(layout);
  bool first = true;
  int writtenElements = 0;
  for (int i = 0; i < count; ++i) {
    const KvHBCIElement& e = layout.elements[static_cast<size_t>(i)];
    if (e.kind == KvHBCIElement::Kind::Omitted) {
      continue;
    }
    if (!first) {
      out.append(separator);
    }
    first = false;
    ++writtenElements;
    switch (e.kind) {
      case KvHBCIElement::Kind::Omitted:
      case KvHBCIElement::Kind::Empty:
        break;
      case KvHBCIElement::Kind::Text:
      case KvHBCIElement::Kind::Secret:
        if (!toLatin1(escapeString(e.string), &out) && unencodable) {
          *unencodable = true;
        }
        break;
      case KvHBCIElement::Kind::Code:
        if (!toLatin1(e.string, &out) && unencodable) {
          *unencodable = true;
        }
        break;
      case KvHBCIElement::Kind::Binary:
      case KvHBCIElement::Kind::BinaryHex:
        appendBinary(out, e.bytes);
        break;
      case KvHBCIElement::Kind::Group:
        out.append(e.deg->data());
        if (unencodable && e.deg->hasUnencodableText()) {
          *unencodable = true;
        }
        break;
    }
  }
  if (written) {
    *written = writtenElements;
  }
  return out;
}

QString KvHBCIWireWriter::log(const KvHBCILayout& layout, QChar separator) {
  QString out;
  const int count = writtenCount(layout);
  bool first = true;
  for (int i = 0; i < count; ++i) {
    const KvHBCIElement& e = layout.elements[static_cast<size_t>(i)];
    if (e.kind == KvHBCIElement::Kind::Omitted) {
      continue;
    }
    if (!first) {
      out.append(separator);
    }
    first = false;
    QByteArray bytes;
    switch (e.kind) {
      case KvHBCIElement::Kind::Omitted:
      case KvHBCIElement::Kind::Empty:
        break;
      case KvHBCIElement::Kind::Text:
        // The log shows what is sent: nothing for a text the wire cannot carry.
        if (toLatin1(escapeString(e.string), &bytes)) {
          out.append(QString::fromLatin1(bytes));
        }
        break;
      case KvHBCIElement::Kind::Code:
        if (toLatin1(e.string, &bytes)) {
          out.append(QString::fromLatin1(bytes));
        }
        break;
      case KvHBCIElement::Kind::Secret:
        out.append(QString(e.string.size(), QLatin1Char('*')));
        break;
      case KvHBCIElement::Kind::Binary:
        appendBinary(bytes, e.bytes);
        out.append(QString::fromLatin1(bytes));
        break;
      case KvHBCIElement::Kind::BinaryHex:
        out.append(QStringLiteral("@%1@<%2>")
                       .arg(e.bytes.size())
                       .arg(QString::fromLatin1(e.bytes.toHex().toUpper())));
        break;
      case KvHBCIElement::Kind::Group:
        out.append(e.deg->log());
        break;
    }
  }
  return out;
}

QByteArray& KvHBCIWireWriter::removeTrailingSeparators(QByteArray& data, char separator) {
  while (!data.isEmpty() && data.back() == separator) {
    qsizetype questionMarks = 0;
    for (qsizetype i = data.size() - 2; i >= 0 && data[i] == '?'; --i) {
      ++questionMarks;
    }
    if (questionMarks % 2 == 1) {
      break;  // the separator is escaped data
    }
    data.chop(1);
  }
  return data;
}
