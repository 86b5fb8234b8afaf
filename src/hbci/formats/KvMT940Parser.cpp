/*
 * Reads MT940 bytes in two passes over one working buffer. The first pass finds the ":tag:" fields
 * behind line breaks, runs the reader of a known tag on its field and keeps just the tag and the
 * byte range, so malformed data throws before a record is built. The second pass reads those
 * ranges again: header fields set the bank, account, currency and opening date that the following
 * :61: lines take over, and :86: fills the latest transaction. Counting the transactions per day
 * is a separate step, called afterwards on the finished lists.
 */
#include "KvMT940Parser.h"

#include "Decimal.h"
#include "KvHBCICharacters.h"
#include "KvMT940Balance.h"
#include "KvMT940Transaction.h"
#include "ParseMT940Exception.h"

#include <QtCore/QMap>

#include <array>
#include <vector>

namespace {

// The tags the parser reads; every other tag is skipped. StatementEnd stands for a "-" line.
enum class Tag : quint8 { StatementEnd, F25, F60F, F60M, F62F, F62M, F61, F86 };

// One item of the parsed list: a tag and the byte range of its field in the working data.
// The readers run on that range again when the records are built, so the list stays small.
struct ParsedField {
  Tag tag;
  qint32 start;
  qint32 length;
};

// A view of one field's bytes; every access is bounded by the field.
struct Field {
  // Points into the parser's working data and owns nothing, so a Field must not outlive that
  // buffer.
  const char* bytes;
  qsizetype size;

  // There is no check here: a reader compares the index with `size` before it calls this.
  char at(qsizetype i) const { return bytes[i]; }
  QString text(qsizetype from, qsizetype length) const {
    return QString::fromLatin1(bytes + from, length);
  }
  QString textTo(qsizetype from, qsizetype end) const { return text(from, end - from); }
};

bool isCrOrLf(char c) { return c == '\r' || c == '\n'; }

// Reads "digits[,digits]" (the decimal comma of MT940); none for anything else.
std::optional<kvp::Decimal> readCommaAmount(const char* bytes, qsizetype length) {
  unsigned long long mantissa = 0;
  int digits = 0;
  int fraction = 0;
  bool comma = false;
  for (qsizetype i = 0; i < length; ++i) {
    const char c = bytes[i];
    if (c == ',') {
      if (comma) return std::nullopt;
      comma = true;
    } else if (KvHBCICharacters::isDigit(c)) {
      // Leading zeros do not count as digits, but behind the comma they still move the scale:
      // "0,05" ends with mantissa 5 and fraction 2.
      if (digits == 0 && c == '0') {
        if (comma) ++fraction;
        continue;
      }
      // Eighteen digits fit the 64-bit mantissa without overflow; the next one hands the whole
      // text to the general reader.
      if (digits >= 18) {
        // Longer than any amount a bank sends: the general reader rounds it.
        QString text = QString::fromLatin1(bytes, length);
        bool ok = false;
        const kvp::Decimal d = kvp::Decimal::fromString(text, &ok, QLatin1Char(','));
        return ok ? std::optional<kvp::Decimal>(d) : std::nullopt;
      }
      mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
      ++digits;
      if (comma) ++fraction;
    } else {
      return std::nullopt;
    }
  }
  // "0,00" is a valid zero, while an empty text or a lone comma holds no digit and gives none.
  if (digits == 0) {
    // Only zeros (or nothing): zero when at least one digit was there.
    bool anyDigit = false;
    for (qsizetype i = 0; i < length; ++i)
      anyDigit = anyDigit || KvHBCICharacters::isDigit(bytes[i]);
    if (!anyDigit) return std::nullopt;
  }
  // "1234,50" arrives here as mantissa 123450 and fraction 2. The value has no sign yet; the
  // callers negate it for debits.
  return kvp::Decimal(mantissa, -fraction, false);
}

// --- The readers: each checks its field and answers the byte ranges of its parts. ---

struct Read25 {
  qsizetype slash = -1;  // -1: no '/', no bank, empty account
  qsizetype accountEnd = 0;
};

// Splits the field at its first '/': "10020030/1234567" gives slash 8 and the account from 9 to
// the end of the field or the first line break. It never throws; without a '/' the caller must
// test `slash` before it uses `accountEnd`.
Read25 read25(const Field& f) {
  Read25 r;
  for (qsizetype i = 0; i < f.size; ++i) {
    if (f.at(i) == '/') {
      r.slash = i;
      break;
    }
  }
  if (r.slash < 0) return r;
  r.accountEnd = f.size;
  for (qsizetype i = r.slash + 1; i + 1 < f.size; ++i) {
    const char c = f.at(i);
    const char next = f.at(i + 1);
    if ((c == '\r' || c == '@') && (next == '\n' || next == '@')) {
      r.accountEnd = i;
      break;
    }
  }
  return r;
}

struct Read6062 {
  int dateLength = 0;  // 6, or 1 for the accepted "0" (no date)
};

// Checks mark, date and currency. In "C240131EUR1234,56" the date has six digits, the currency
// starts at 7 and the amount at 10. Which letter the mark is and whether an amount follows is not
// checked here; the second pass deals with both.
Read6062 read6062(const Field& f) {
  if (f.size < 1)
    KvMT940Parser::throwParseMT940Exception(
        QStringLiteral("60 or 62 Field error reading debit/credit symbol"));
  Read6062 r;
  qsizetype i = 1;
  while (i < f.size && r.dateLength < 6 && KvHBCICharacters::isDigit(f.at(i))) {
    ++r.dateLength;
    ++i;
  }
  const bool sixDigits = r.dateLength == 6;
  // A single "0" in place of the date is accepted, as in "C0EUR": the digit loop stops at the 'E'
  // with length 1.
  const bool zero = r.dateLength == 1 && f.at(1) == '0';
  if (!sixDigits && !zero)
    KvMT940Parser::throwParseMT940Exception(QStringLiteral("60 or 62 Field error reading date"));
  if (f.size < 1 + r.dateLength + 3)
    KvMT940Parser::throwParseMT940Exception(
        QStringLiteral("60 or 62 Field error reading currency"));
  return r;
}

// Ranges of the parts the second pass needs. The booking key and the references are checked by the
// reader but not handed on.
struct Read61 {
  bool hasEntryDate = false;
  qsizetype markStart = 6;
  qsizetype markLength = 1;
  qsizetype amountStart = 0;
  qsizetype amountEnd = 0;
};

// Walks the field from left to right and throws at the first part that does not fit.
// "2401310201CR100,00NTRFNONREF" gives an entry date, the mark 'C' at 10, the funds letter 'R' at
// 11, the amount from 12 to 18, the key "TRF" and the reference "NONREF".
Read61 read61(const Field& f) {
  auto fail = [](const char* message) {
    KvMT940Parser::throwParseMT940Exception(QString::fromLatin1(message));
  };
  Read61 r;
  if (f.size < 6) fail("61 Field error reading date");
  qsizetype p = 6;
  // The entry date is optional: a mark letter right behind the value date means it was left out,
  // and other characters are taken as the start of its four bytes.
  if (p < f.size && f.at(p) != 'C' && f.at(p) != 'D' && f.at(p) != 'R') {
    if (f.size < 10) fail("61 Field error reading booking date");
    r.hasEntryDate = true;
    p = 10;
  }
  r.markStart = p;
  if (p >= f.size) fail("61 Field error reading debit credit sign");
  if (f.at(p) == 'C' || f.at(p) == 'D') {
    r.markLength = 1;
  } else if (f.at(p) == 'R' && p + 1 < f.size && (f.at(p + 1) == 'C' || f.at(p + 1) == 'D')) {
    // 'R' in front of 'C' or 'D' marks a reversal, so the mark is two characters long.
    r.markLength = 2;
  } else {
    fail("61 Field error reading debit credit sign");
  }
  p += r.markLength;
  if (p >= f.size) fail("61 Field error reading currency kind");
  const char funds = f.at(p);
  // One optional funds letter may stand between mark and amount; a digit or a comma already
  // belongs to the amount.
  if (!KvHBCICharacters::isDigit(funds) && funds != ',' && funds != '.') ++p;
  r.amountStart = p;
  // The amount runs up to the first 'N', which opens the booking key. Other letters before it make
  // the amount unreadable, and the field is refused.
  qsizetype n = p;
  while (n < f.size && f.at(n) != 'N') ++n;
  if (n >= f.size) fail("61 Field error reading amount");
  r.amountEnd = n;
  // The value is dropped here. Decoding it now makes a bad amount fail in the first pass, before
  // transactions exist.
  if (!readCommaAmount(f.bytes + r.amountStart, r.amountEnd - r.amountStart))
    fail("61 Field error reading amount");
  p = n + 1;
  if (p + 3 > f.size) fail("61 Field error booking key");
  p += 3;
  if (p >= f.size) fail("61 Field error reference");
  // Customer reference up to CR, '@' or "//".
  bool bankReference = false;
  bool lineEnd = false;
  while (p < f.size) {
    const char c = f.at(p);
    if (c == '\r' || c == '@') {
      lineEnd = true;
      break;
    }
    if (c == '/' && p + 1 < f.size && f.at(p + 1) == '/') {
      bankReference = true;
      break;
    }
    ++p;
  }
  // Behind "//" at least one more byte must follow; the bank reference then runs to the next CR or
  // '@'.
  if (bankReference) {
    p += 2;
    if (p >= f.size) fail("61 Field error bank reference");
    while (p < f.size && f.at(p) != '\r' && f.at(p) != '@') ++p;
    lineEnd = p < f.size;
  }
  if (lineEnd) {
    // The break before the next tag is not part of the field, so a break found here opens a line
    // of additional information: it must be a full pair with at least one byte behind it.
    if (p + 1 >= f.size || (f.at(p + 1) != '\n' && f.at(p + 1) != '@') || p + 2 >= f.size)
      fail("61 Field error addintional informations");
  }
  return r;
}

// One sub-field of :86:: its two-character key and the byte range of its value.
struct SubField {
  char key[2];
  // Set for structured sub-fields, whose values may be wrapped by line breaks; free-text lines
  // were already split at theirs.
  bool stripNewLines;
  qint32 start;
  qint32 length;
};

// Reads :86: into `out` (cleared first). Free-text lines get the keys "20", "21", …; a
// "KTO/BLZ " line gives "31" and "30".
void read86(const Field& f, bool structured, std::vector<SubField>& out) {
  out.clear();
  if (!structured)
    KvMT940Parser::throwParseMT940Exception(
        QStringLiteral("86 Field unstructured is not supported at the moment"));
  if (f.size < 3)
    KvMT940Parser::throwParseMT940Exception(
        QStringLiteral("86 Field could not parse geschaeftvorfallcode"));
  // Code "999" means free text, even where the bytes behind it look like a separator and a key.
  const bool freeText = f.at(0) == '9' && f.at(1) == '9' && f.at(2) == '9';
  if (f.size >= 6 && !freeText && KvHBCICharacters::isDigit(f.at(4)) &&
      KvHBCICharacters::isDigit(f.at(5))) {
    // Whatever byte follows the three-digit code is the separator. "166?00SEPA?20Rent" gives key
    // "00" with "SEPA" and key "20" with "Rent".
    const char separator = f.at(3);
    qsizetype p = 3;
    while (p < f.size && f.at(p) == separator) {
      SubField sub{{0, 0}, true, 0, 0};
      // A line break may fall inside the key: CR and LF are passed over until two other characters
      // are found, so "?2", CR LF, "0" is still key "20".
      qsizetype k = p + 1;
      int taken = 0;
      while (taken < 2) {
        if (k >= f.size)
          KvMT940Parser::throwParseMT940Exception(
              QStringLiteral("86 Field could not parse field key"));
        const char c = f.at(k++);
        if (!isCrOrLf(c)) sub.key[taken++] = c;
      }
      qsizetype end = k;
      while (end < f.size && f.at(end) != separator) ++end;
      sub.start = static_cast<qint32>(k);
      sub.length = static_cast<qint32>(end - k);
      // A sub-field without a value is left out, so it cannot replace an earlier value of the same
      // key.
      if (sub.length > 0) out.push_back(sub);
      p = end;
    }
    return;
  }
  // Free text: lines split at CR LF, the first ten kept.
  static const QByteArrayView kMarker("KTO/BLZ ");
  qsizetype lineStart = 3;
  int lineIndex = 0;
  int purposeIndex = 0;
  // The limit of ten lines also keeps `purposeIndex` at 9 or below, so that '0' + index stays a
  // digit.
  while (lineIndex < 10) {
    qsizetype lineEnd = lineStart;
    while (lineEnd < f.size &&
           !(f.at(lineEnd) == '\r' && lineEnd + 1 < f.size && f.at(lineEnd + 1) == '\n'))
      ++lineEnd;
    const QByteArrayView line(f.bytes + lineStart, lineEnd - lineStart);
    const qsizetype marker = line.indexOf(kMarker);
    if (marker >= 0) {
      const qsizetype restStart = marker + kMarker.size();
      const QByteArrayView rest = line.sliced(restStart);
      const qsizetype slash = rest.indexOf('/');
      // Exactly one '/' must follow the marker: "KTO/BLZ 1234567/10020030" gives "31" with
      // "1234567" and "30" with "10020030". Otherwise the line yields nothing, and it does not
      // become a purpose line either.
      if (slash >= 0 && rest.indexOf('/', slash + 1) < 0) {
        const qint32 base = static_cast<qint32>(lineStart + restStart);
        if (slash > 0) out.push_back(SubField{{'3', '1'}, false, base, static_cast<qint32>(slash)});
        if (rest.size() - slash - 1 > 0)
          out.push_back(SubField{{'3', '0'},
                                 false,
                                 static_cast<qint32>(base + slash + 1),
                                 static_cast<qint32>(rest.size() - slash - 1)});
      }
    } else {
      if (line.size() > 0)
        out.push_back(SubField{{'2', static_cast<char>('0' + purposeIndex)},
                               false,
                               static_cast<qint32>(lineStart),
                               static_cast<qint32>(line.size())});
      // An empty line uses up its number too, so a later line keeps the key of its position among
      // the purpose lines. Marker lines are not counted.
      ++purposeIndex;
    }
    ++lineIndex;
    if (lineEnd >= f.size) break;
    lineStart = lineEnd + 2;
  }
}

// The :86: values the records use, by key; the last non-empty value of a key wins.
struct Values86 {
  QString code;
  QString postingText, primanota, partnerBank, partnerAccount, name1, name2;
  std::array<QString, 14> purpose;  // "20" to "29", then "60" to "63"
};

void collect86(const Field& f, const std::vector<SubField>& subs, Values86& v) {
  // The caller reuses one object for successive :86: fields; without this reset a booking would
  // inherit texts of the one before.
  v = Values86();
  for (const SubField& s : subs) {
    QString value = f.text(s.start, s.length);
    if (s.stripNewLines) value = KvMT940Parser::killNewLines(value);
    // Tested after the line breaks are gone: a value made of nothing but breaks must not overwrite
    // an earlier one.
    if (value.isEmpty()) continue;
    const char a = s.key[0];
    const char b = s.key[1];
    if (!KvHBCICharacters::isDigit(a) || !KvHBCICharacters::isDigit(b)) continue;
    const int key = (a - '0') * 10 + (b - '0');
    switch (key) {
      case 0:
        v.postingText = value;
        break;
      case 10:
        v.primanota = value;
        break;
      case 30:
        v.partnerBank = value;
        break;
      case 31:
        v.partnerAccount = value;
        break;
      case 32:
        v.name1 = value;
        break;
      case 33:
        v.name2 = value;
        break;
      default:
        // The two purpose ranges are stored back to back: key 29 goes to index 9, key 60 to 10 and
        // key 63 to 13. Keys outside them and the cases above are ignored.
        if (key >= 20 && key <= 29)
          v.purpose[key - 20] = value;
        else if (key >= 60 && key <= 63)
          v.purpose[10 + key - 60] = value;
        break;
    }
  }
}

const std::array<QLatin1String, 13> kSepaKeywords = {
    QLatin1String("SVWZ+"), QLatin1String("EREF+"), QLatin1String("KREF+"), QLatin1String("MREF+"),
    QLatin1String("CRED+"), QLatin1String("DEBT+"), QLatin1String("ABWA+"), QLatin1String("ABWE+"),
    QLatin1String("PURP+"), QLatin1String("COAM+"), QLatin1String("OAMT+"), QLatin1String("IBAN+"),
    QLatin1String("BIC+")};

// The purpose lines, split at the SEPA keywords when the text holds one in upper case.
std::optional<QStringList> purposeLines(const Values86& v) {
  QStringList lines;
  for (const QString& line : v.purpose)
    if (!line.isEmpty()) lines.append(line);
  // None tells the caller to leave the transaction's usage texts untouched.
  if (lines.isEmpty()) return std::nullopt;
  if (std::optional<QStringList> pieces = KvMT940Parser::sepaPurposePieces(lines)) return pieces;
  return lines;
}

[[noreturn]] void fail(const char* message) {
  KvMT940Parser::throwParseMT940Exception(QString::fromLatin1(message));
}

// Reads `i` and `i + 1`, so the caller must make sure that both lie inside the data.
bool lineBreakAt(const char* d, qsizetype i) {
  return (d[i] == '\r' && d[i + 1] == '\n') || (d[i] == '@' && d[i + 1] == '@');
}

}  // namespace

void KvMT940Parser::throwParseMT940Exception(const QString& message) {
  throw ParseMT940Exception(message);
}

// Removes one CR LF pair at the end; breaks elsewhere in the text stay.
QString KvMT940Parser::cleanString(const QString& text) {
  if (text.endsWith(QLatin1String("\r\n"))) return text.left(text.size() - 2);
  return text;
}

QString KvMT940Parser::killNewLines(const QString& text) {
  if (text.isNull()) return text;
  if (!text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'))) return text;
  QString result = text;
  result.remove(QLatin1Char('\r'));
  result.remove(QLatin1Char('\n'));
  return result;
}

// Joins the lines without a space, so a keyword cut by the line width is found again: "EREF+123SV"
// and "WZ+Rent" give "", "123" and "Rent". The first piece holds what stands before the first
// keyword and is empty here; callers must expect empty pieces.
std::optional<QStringList> KvMT940Parser::sepaPurposePieces(const QStringList& lines) {
  QString joined = lines.join(QString());
  // The shortest keyword, "BIC+", has four characters.
  if (joined.size() < 4) return std::nullopt;
  bool hasKeyword = false;
  for (const QLatin1String& keyword : kSepaKeywords) {
    if (joined.contains(keyword, Qt::CaseSensitive)) {
      hasKeyword = true;
      break;
    }
  }
  if (!hasKeyword) return std::nullopt;
  static const QString kSeparator = QStringLiteral("#!#!#");
  // One upper-case keyword is needed to get this far, but then the split ignores case:
  // "EREF+1svwz+a" is cut at both, while "svwz+a" alone was turned away above.
  for (const QLatin1String& keyword : kSepaKeywords)
    joined.replace(keyword, kSeparator, Qt::CaseInsensitive);
  QStringList pieces = joined.split(kSeparator);
  for (QString& piece : pieces) piece = piece.trimmed();
  return pieces;
}

QString KvMT940Parser::filterPURPString(const QString& text) {
  // The list is split at single spaces, so each literal but the last must end with one, or two
  // codes would merge.
  static const QStringList kCodes =
      QStringLiteral(
          "ACCT ADVA AGRT AIRB ALMY ANNI ANTS AREN BECH BENE BEXP BOCE BONU BUSB CASH CBFF CBTV "
          "CCRD CDBL "
          "CDCB CDCD CDOC CDQC CFEE CHAR CLPR CMDT COLL COMC COMM COMT CORT COST CPYR CSDB CSLP "
          "CVCF DBTC "
          "DCRD DEPT DERI DIVI DMEQ DNTS ELEC ENRG EPAY ESTX FERB FREX GASB GDDS GDSV GOVI GOVT "
          "GSCB GVEA "
          "GVEB GVEC GVED HEDG HLRP HLTC HLTI HSPC HSTX ICCP ICRF IDCP IHRP INPC INSM INSU INTC "
          "INTE INTX "
          "LBRI LICF LIFI LIMA LOAN LOAR LTCF MDCS MSVC NETT NITX NOWS NWCH NWCM OFEE OTHR OTLC "
          "PADD PAYR "
          "PENS PHON POPE PPTI PRCP PRME PTSP RCKE RCPT REFU RENT RINP RLWY ROYA SALA SAVG SCVE "
          "SECU SSBE "
          "STDY SUBS SUPP TAXS TELI TRAD TREA TRFD VATX VIEW WEBI WHLD WTER")
          .split(QLatin1Char(' '));
  // Cuts a known code from the front: "SALARent" becomes "Rent". The comparison is case-sensitive,
  // and a blank behind the code stays in the result.
  if (text.size() >= 4 && kCodes.contains(text.left(4))) return text.mid(4);
  return text;
}

// Counts the bytes from `start` to the line break that ends the field, without that break. A break
// followed by other text is a continuation line and stays inside: for "10020030/1", CR LF, ":60F:"
// the answer is 10.
qsizetype KvMT940Parser::computeFieldLengthWithDataStartPosition(QByteArrayView data,
                                                                 qsizetype start) {
  const char* d = data.data();
  const qsizetype n = data.size();
  qsizetype i = start;
  for (; i + 3 < n; ++i) {
    const char c = d[i];
    if (c != '\r' && c != '@') continue;
    if (!lineBreakAt(d, i)) continue;
    const char next = d[i + 2];
    if (next == ':') return i - start;
    // A '-' ends the field when it stands alone on its line; a text line that merely begins with
    // '-' still belongs to the field.
    if (next == '-' && (d[i + 3] == '\r' || d[i + 3] == '@')) return i - start;
  }
  // The look-ahead above needs three bytes behind `i`. In the short rest the first break, '-', ':'
  // or '@' ends the field, which is how a closing CR LF and "-" at the very end of the data is
  // kept out of it.
  while (i < n) {
    const char c = d[i];
    if (c == '\n' || c == '\r' || c == '-' || c == ':' || c == '@') break;
    ++i;
  }
  return i - start;
}

// Gives none for empty data and throws for malformed data. The field list and the parsed data are
// cleared first and filled at the end, so they stay empty after a throw. The ranges in the list
// refer to the parsed data, not to `data`.
std::optional<KvMT940Parser::TransactionList>
KvMT940Parser::parseMT940DataParse86FieldStructuredBalancesArray(
    const QByteArray& data, bool parse86Structured, std::optional<BalanceList>* balances) {
  fieldList_.clear();
  parsedData_.clear();
  if (data.isEmpty()) return std::nullopt;

  // 1. Start of the data.
  QByteArray working;
  bool leadingColon = false;
  usesAtAtFormat_ = false;
  if (data.startsWith("@@")) {
    usesAtAtFormat_ = true;
    working = data;
    // Both breaks are two bytes long, so the replacement moves no offsets.
    working.replace("@@", "\r\n");
  } else if (data.startsWith("\r\n")) {
    working = data;  // shared, not copied
  } else if (data.startsWith(':')) {
    working = data;
    leadingColon = true;
  } else {
    fail("MT940 data does not begin with a line break");
  }
  // Fields and tags below are views into this buffer; `working` must not be changed from here on.
  const char* d = working.constData();
  const qsizetype n = working.size();
  auto breakBefore = [&](qsizetype i) {
    // At offset 0 no break can come before, so a tag is accepted there just when the data starts
    // with ':'.
    if (i == 0) return leadingColon;
    return i >= 2 && lineBreakAt(d, i - 2);
  };

  // 2. First pass: fields.
  std::vector<ParsedField> parsed;
  parsed.reserve(static_cast<size_t>(n / 64 + 4));
  std::vector<SubField> subs;
  QList<FieldRange> fields;
  for (qsizetype i = leadingColon ? 0 : 2; i < n;) {
    const char c = d[i];
    if (c == ':' && breakBefore(i)) {
      if (i + 1 >= n) fail("Tag ID is too short!");
      // The closing colon is searched up to the end of the data; if there is none, the whole parse
      // fails.
      const char* close =
          static_cast<const char*>(memchr(d + i + 1, ':', static_cast<size_t>(n - i - 1)));
      if (!close) fail("Tag ID is not closed by ':'");
      const qsizetype tagEnd = close - d;
      if (tagEnd == i + 1) fail("Tag ID is too short!");
      const QByteArrayView tag(d + i + 1, tagEnd - i - 1);
      const qsizetype start = tagEnd + 1;
      const qsizetype length = computeFieldLengthWithDataStartPosition(QByteArrayView(d, n), start);
      // Tags unknown to the parser are listed too: KvMT940FileReader looks for "20", "28C" and
      // "NS" here. Fields without content are left out.
      if (length > 0 && keepsFieldList_)
        fields.append(FieldRange{tag.toByteArray(), start, length});
      if (length > 0) {
        std::optional<Tag> known;
        if (tag == "86")
          known = Tag::F86;
        else if (tag == "61")
          known = Tag::F61;
        else if (tag == "25")
          known = Tag::F25;
        else if (tag == "60F")
          known = Tag::F60F;
        else if (tag == "62F")
          known = Tag::F62F;
        else if (tag == "60M")
          known = Tag::F60M;
        else if (tag == "62M")
          known = Tag::F62M;
        if (known) {
          const Field field{d + start, length};
          // The results are not used; the readers run here for their checks. An :86: that belongs
          // to no booking is therefore checked as well, although the second pass skips it.
          switch (*known) {
            case Tag::F86:
              read86(field, parse86Structured, subs);
              break;
            case Tag::F61:
              read61(field);
              break;
            case Tag::F25:
              read25(field);
              break;
            default:
              read6062(field);
              break;
          }
          parsed.push_back(
              ParsedField{*known, static_cast<qint32>(start), static_cast<qint32>(length)});
        }
      }
      // Jumping over the content keeps colons inside a text from being taken for tags. The loop
      // then steps over the break to the next line.
      i = start + length;
      continue;
    }
    if (c == '-' && breakBefore(i)) {
      parsed.push_back(ParsedField{Tag::StatementEnd, static_cast<qint32>(i), 0});
      if (keepsFieldList_) fields.append(FieldRange{QByteArray("-"), i, 0});
    }
    ++i;
  }

  // 7. and 8. Second pass: transactions and day balances.
  TransactionList transactions;
  BalanceList dayBalances;
  // State carried from the header fields to the bookings. Null means not given, and the setters
  // below are then skipped.
  QString bank, account, currency, openingDate;
  std::shared_ptr<KvMT940Transaction> current;
  // Bookings that still lack their closing date. The raw pointers stay valid because
  // `transactions` shares ownership of the objects.
  std::vector<KvMT940Transaction*> waiting;
  Values86 values;
  for (const ParsedField& p : parsed) {
    const Field field{d + p.start, p.length};
    switch (p.tag) {
      // Forgets the whole state, so the next statement cannot inherit an account or date, nor a
      // stray :86: reach the last booking.
      case Tag::StatementEnd:
        bank = QString();
        account = QString();
        currency = QString();
        openingDate = QString();
        current.reset();
        waiting.clear();
        break;
      case Tag::F25: {
        const Read25 r = read25(field);
        if (r.slash >= 0) {
          bank = cleanString(field.text(0, r.slash));
          account = cleanString(field.textTo(r.slash + 1, r.accountEnd));
        } else {
          bank = QString();
          account = QStringLiteral("");
        }
        break;
      }
      case Tag::F60F:
      case Tag::F60M:
      case Tag::F62F:
      case Tag::F62M: {
        const Read6062 r = read6062(field);
        const QString date = r.dateLength == 6 ? field.text(1, 6) : QString();
        const QString balanceCurrency = field.text(1 + r.dateLength, 3);
        const qsizetype amountStart = 1 + r.dateLength + 3;
        if (p.tag == Tag::F60F || p.tag == Tag::F60M) {
          currency = balanceCurrency;
          openingDate = date;
        } else {
          // The closing date is known only after the bookings, so it is set on them afterwards.
          // The list is emptied even when the date was "0", so a later balance cannot date them.
          if (!date.isEmpty())
            for (KvMT940Transaction* t : waiting) t->setClosing_saldo_date(date);
          waiting.clear();
        }
        // A balance record needs both a date and some amount bytes. If the mark or the amount
        // cannot be read, the record is still added, with its amount unset.
        if (field.size > amountStart && !date.isEmpty()) {
          auto balance = std::make_shared<KvMT940Balance>();
          balance->setMt940_type(p.tag == Tag::F60F   ? QStringLiteral("60F")
                                 : p.tag == Tag::F60M ? QStringLiteral("60M")
                                 : p.tag == Tag::F62F ? QStringLiteral("62F")
                                                      : QStringLiteral("62M"));
          balance->setDate(date);
          balance->setCurrency(balanceCurrency);
          const char mark = field.at(0);
          if (mark == 'C' || mark == 'D') {
            if (auto amount = readCommaAmount(field.bytes + amountStart, field.size - amountStart))
              balance->setAmount(mark == 'D' ? amount->negated() : *amount);
          }
          if (!bank.isNull()) balance->setBankIDorSWIFTcode(bank);
          if (!account.isNull()) balance->setAccountIDorIBAN(account);
          dayBalances.append(std::move(balance));
        }
        break;
      }
      case Tag::F61: {
        const Read61 r = read61(field);
        current = std::make_shared<KvMT940Transaction>();
        KvMT940Transaction& t = *current;
        t.setValuta_date(field.text(0, 6));
        if (r.hasEntryDate) t.setBooking_date(field.text(6, 4));
        const auto amount =
            readCommaAmount(field.bytes + r.amountStart, r.amountEnd - r.amountStart);
        const char first = field.at(r.markStart);
        const char second = r.markLength == 2 ? field.at(r.markStart + 1) : 0;
        if (amount) {
          // A plain 'D' is negative. For a reversal the sign turns round: "RC" with 100,00 takes a
          // credit back and gives -100, "RD" gives +100.
          const bool debit = r.markLength == 1 ? first == 'D' : second == 'C';
          t.setAmount(debit ? amount->negated() : *amount);
        }
        t.setIs_storno(r.markLength == 2);
        if (!bank.isNull()) t.setBank_id(bank);
        if (!account.isNull()) t.setAccount_id(account);
        if (!currency.isNull()) t.setCurrency(currency);
        if (!openingDate.isNull()) t.setOpening_saldo_date(openingDate);
        // This QByteArray constructor copies the bytes, so the transaction does not depend on the
        // working data.
        t.addMT940DataForMT940Key(QByteArray(field.bytes, field.size), QStringLiteral("61"));
        // A non-empty :61: field gives exactly one transaction, in data order. KvMT940FileReader
        // relies on this when it pairs its "61" fields with the list.
        transactions.append(current);
        waiting.push_back(current.get());
        break;
      }
      case Tag::F86: {
        if (!current) break;
        read86(field, parse86Structured, subs);
        collect86(field, subs, values);
        KvMT940Transaction& t = *current;
        // Only values found in this field are set; a second :86: for the same booking leaves the
        // others as they were.
        if (!values.postingText.isNull()) t.setBooking_text(values.postingText);
        if (!values.primanota.isNull()) t.setPrimanota(values.primanota);
        if (!values.partnerBank.isEmpty())
          t.setBank_id_of_transfer_partner(cleanString(values.partnerBank));
        if (!values.partnerAccount.isEmpty())
          t.setAccount_id_of_transfer_partner(cleanString(values.partnerAccount));
        QStringList names;
        if (!values.name1.isNull()) names.append(killNewLines(values.name1));
        if (!values.name2.isNull()) names.append(killNewLines(values.name2));
        if (!names.isEmpty()) t.setNames_of_transfer_partner(names);
        if (auto lines = purposeLines(values)) t.setUsage_texts(std::move(lines));
        t.addMT940DataForMT940Key(QByteArray(field.bytes, field.size), QStringLiteral("86"));
        break;
      }
    }
  }

  if (keepsFieldList_) {
    fieldList_ = std::move(fields);
    parsedData_ = working;
  }
  if (balances) {
    if (dayBalances.isEmpty())
      balances->reset();
    else
      *balances = std::move(dayBalances);
  }
  return transactions;
}

// Numbers the transactions within their day, starting at 0, and writes the day's total to the
// balances of that date: three bookings of one day get 0, 1 and 2, and the balances 3.
// Transactions without a day are passed over. False means that there was no transaction list.
bool KvMT940Parser::analyseAndSetCountOfTransactionsForBalances(const TransactionList* transactions,
                                                                BalanceList* balances) {
  if (!transactions) return false;
  QMap<QString, qint64> counts;
  for (const auto& t : *transactions) {
    if (!t) continue;
    const QString day = KvMT940Transaction::completeBookingDateFromMT940Transaction(*t);
    if (day.isNull()) continue;
    qint64& count = counts[day];
    t->setIndexPositionAtDay(count);
    ++count;
  }
  if (!balances || counts.isEmpty()) return true;
  for (const auto& balance : *balances) {
    // The lookup compares texts, so the day from the transaction must have the same form as the
    // balance date.
    const auto it = counts.constFind(balance->date());
    if (it != counts.cend()) balance->setCountOfTransactions(it.value());
  }
  // Removed in a loop of its own because an opening and a closing balance can share a date;
  // removing the count at the first match would leave the second without it.
  for (const auto& balance : *balances) counts.remove(balance->date());
  // Days without a balance get a "COUNT" record, appended in the sort order of their date texts.
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    auto count = std::make_shared<KvMT940Balance>();
    count->setMt940_type(QStringLiteral("COUNT"));
    count->setDate(it.key());
    count->setCountOfTransactions(it.value());
    balances->append(std::move(count));
  }
  return true;
}
