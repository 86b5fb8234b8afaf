/*
 * Downloads comma-separated quotes for one stock and turns them into stock fields or a history
 * map. getRecentData and getDataFromTo each fill their own slot, m_quotes or m_history, through
 * start, so both may run side by side. The reply's end leads to finish, which checks the answer,
 * passes the text to the matching importer and ends in report. A slot stays filled after its
 * answer, and only cancelLoading empties it, so until then a further request of that kind does
 * nothing.
 */
#include "KvCStockDataSourceYahoo.h"

#include "KvCDStock.h"
#include "KvCQuoteService.h"
#include "KvCStockDataSourceDelegateProtocol.h"
#include "KvHelper.h"

#include "Decimal.h"
#include "Localization.h"

#include <QtCore/QRegularExpression>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

namespace {

const QString kFailureTitle = QStringLiteral("Could not download and/or import stock data.");

// A field's number: absent ("N/A"), a value, or text that fails the whole answer.
enum class Field { Absent, Value, Bad };

// The pattern decides which spellings count before any conversion is tried. `value` is left
// untouched for "N/A" and for text that does not match.
Field readNumber(const QString& text, const QRegularExpression& pattern, kvp::Decimal* value) {
  if (text == QLatin1String("N/A")) return Field::Absent;
  if (!pattern.match(text).hasMatch()) return Field::Bad;
  bool ok = false;
  *value = kvp::Decimal::fromString(text, &ok);
  return ok && !value->isNaN() ? Field::Value : Field::Bad;
}

const QRegularExpression& pricePattern() {
  // Accepts "12", "12.", "12.5" and ".5", but no sign, exponent or empty text.
  static const QRegularExpression pattern(QStringLiteral("^(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
  return pattern;
}
const QRegularExpression& changePattern() {
  // As for prices, with an optional sign, so "+0.35" and "-.5" pass.
  static const QRegularExpression pattern(QStringLiteral("^[+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
  return pattern;
}
const QRegularExpression& digitsPattern() {
  static const QRegularExpression pattern(QStringLiteral("^[0-9]+$"));
  return pattern;
}

QString unquoted(QString text) {
  // The length check keeps a lone quote character from counting as both the opening and the
  // closing one.
  if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"'))
    text = text.mid(1, text.size() - 2);
  return text;
}

bool isAscii(const QByteArray& data) {
  for (const char c : data)
    if (static_cast<unsigned char>(c) > 0x7F) return false;
  return true;
}

// Month and day in the helper's calendar (GMT), months counted from 0 as the service wants.
QString periodQuery(const QDateTime& start, const QDateTime& end) {
  // The day is taken in UTC: 00:30 on 5 March at UTC+1 asks for 4 March.
  const QDate s = start.toUTC().date();
  const QDate e = end.toUTC().date();
  // The end comes first, in d, e and f; the start follows in a, b and c. A period from 5 March to
  // 31 December 2024 gives d=11, e=31, f=2024 and a=2, b=5, c=2024.
  return QStringLiteral("&d=%1&e=%2&f=%3&g=d&a=%4&b=%5&c=%6&ignore=.csv")
      .arg(e.month() - 1)
      .arg(e.day())
      .arg(e.year())
      .arg(s.month() - 1)
      .arg(s.day())
      .arg(s.year());
}

}  // namespace

// State of one slot. `reply` is set only while the request runs; `tooLarge` records that the abort
// came from the size limit and not from the network.
struct KvCStockDataSourceYahoo::Request {
  QNetworkReply* reply = nullptr;  // owned; released with deleteLater
  std::optional<QByteArray> buffer;
  qint64 maxBytes = 0;
  bool tooLarge = false;
};

KvCStockDataSourceYahoo::KvCStockDataSourceYahoo(KvCDStock* stock, QNetworkAccessManager* network,
                                                 const KvCTransportSettings& transport)
    : KvCStockDataSource(stock), m_network(network), m_transport(transport) {}

// The reply's handlers hold this and the Request, so they must be disconnected before either goes
// away.
KvCStockDataSourceYahoo::~KvCStockDataSourceYahoo() { cancelLoading(); }

bool KvCStockDataSourceYahoo::isLoading() const {
  // A filled slot alone does not mean loading, since it outlives its answer; the reply pointer
  // does.
  return (m_quotes && m_quotes->reply) || (m_history && m_history->reply);
}

void KvCStockDataSourceYahoo::cancelLoading() {
  for (std::unique_ptr<Request>* request : {&m_quotes, &m_history}) {
    if (!*request) continue;
    if (QNetworkReply* reply = (*request)->reply) {
      // Must come before the abort, which would otherwise emit finished, run finish and reach the
      // delegate.
      QObject::disconnect(reply, nullptr, nullptr, nullptr);
      reply->abort();
      reply->deleteLater();
    }
    // An empty slot lets the next request of this kind start.
    request->reset();
  }
}

QString KvCStockDataSourceYahoo::dataSourceName() const {
  return kvp::Localization::localizedStringOrEmpty(QStringLiteral("_STOCK_DATASOURCE_YAHOO"),
                                                   QStringLiteral("KvCoreLocalizable"));
}

QString KvCStockDataSourceYahoo::getDataProviderURLString() {
  const QUrl base = KvCQuoteService::baseURL();
  return base.isValid() ? base.toString() : QString();
}

QUrl KvCStockDataSourceYahoo::createQuotesDownloadLink() const {
  // The symbol is percent-encoded so that its characters cannot break the query: "A&B" is sent as
  // "A%26B". importRecentStockData reads the answer by position, so the requested field list and
  // that method must change together.
  const QString symbol = stock() ? stock()->symbol() : QString();
  return KvCQuoteService::urlWithPathAndQuery(
      QStringLiteral("/d/quotes.csv"), QStringLiteral("s=") +
                                           QString::fromLatin1(QUrl::toPercentEncoding(symbol)) +
                                           QStringLiteral("&f=sl1d1t1c1ohgv&e=.csv"));
}

// Reads m_startDate and m_endDate, so getDataFromTo has to store them before calling this.
QUrl KvCStockDataSourceYahoo::getHistoricalURLString() const {
  const QString symbol = stock() ? stock()->symbol() : QString();
  return KvCQuoteService::urlWithPathAndQuery(
      QStringLiteral("/table.csv"), QStringLiteral("s=") +
                                        QString::fromLatin1(QUrl::toPercentEncoding(symbol)) +
                                        periodQuery(m_startDate, m_endDate));
}

void KvCStockDataSourceYahoo::getRecentData() {
  if (m_quotes) return;
  start(m_quotes, createQuotesDownloadLink(), kMaxQuoteBytes, false);
}

void KvCStockDataSourceYahoo::getDataFromTo(const QDateTime& start, const QDateTime& end) {
  // Returns before the dates are replaced, so they keep matching the request that filled the slot.
  if (m_history) return;
  m_startDate = start;
  m_endDate = end;
  // Without a symbol the dates are kept, but no request starts, the slot stays empty and the
  // delegate is not called.
  if (!stock() || stock()->symbol().isEmpty()) return;
  // The parameter `start` hides the method of that name, hence the explicit this.
  this->start(m_history, getHistoricalURLString(), kMaxHistoryBytes, true);
}

void KvCStockDataSourceYahoo::start(std::unique_ptr<Request>& request, const QUrl& url,
                                    qint64 maxBytes, bool history) {
  // Created only when no manager was passed in, then reused by both kinds of request.
  if (!m_network) {
    m_ownNetwork = std::make_unique<QNetworkAccessManager>();
    m_network = m_ownNetwork.get();
  }
  request = std::make_unique<Request>();
  request->buffer = QByteArray();
  request->maxBytes = maxBytes;
  QNetworkRequest get(url);
  // A redirect would send the request somewhere the user did not choose.
  get.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  get.setTransferTimeout(kTimeoutMs);
  m_transport.applyToRequest(get);
  QNetworkReply* reply = m_network->get(get);
  request->reply = reply;
  // Points into the heap object the slot owns, so it stays valid until the slot is reset;
  // cancelLoading disconnects the handlers before that.
  Request* r = request.get();
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [r, reply] {
    if (r->tooLarge) return;
    // Reads at most one byte past the limit, enough to detect an overflow without storing the
    // rest. With a limit of 10 and 8 bytes held, up to 3 are read, and 11 is too many.
    r->buffer->append(reply->read(r->maxBytes + 1 - r->buffer->size()));
    if (r->buffer->size() > r->maxBytes) {
      r->tooLarge = true;
      // Must stay the last step: the abort may run finish before it returns, and the delegate
      // called there may destroy this source along with `r`.
      reply->abort();
    }
  });
  QObject::connect(reply, &QNetworkReply::finished, reply, [this, history] { finish(history); });
}

void KvCStockDataSourceYahoo::finish(bool history) {
  Request* r = (history ? m_history : m_quotes).get();
  QNetworkReply* reply = r->reply;
  // Cleared before the delegate is called, so isLoading is already false there and destroying the
  // source does not abort this reply again.
  r->reply = nullptr;
  QObject::disconnect(reply, nullptr, nullptr, nullptr);
  reply->deleteLater();

  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  QString failure;
  // Tested first, because a reply cut off by the size limit may well carry a valid status.
  if (r->tooLarge) {
    failure = QStringLiteral("The answer is larger than %1 bytes.").arg(r->maxBytes);
  } else if (!status.isValid()) {
    // No answer at all: the connection failed. Its buffer stays, so this source asks no more.
    KvErrorPtr error = KvError::errorWithTitleDescription(reply->errorString(), QString());
    KvError::addErrorToLogger(error);
    report({}, error);
    return;
  } else {
    // Picks up bytes not yet taken by the readyRead handler, under the same limit of one byte too
    // many.
    r->buffer->append(reply->read(r->maxBytes + 1 - r->buffer->size()));
    if (status.toInt() != 200)
      failure = QStringLiteral("The quote service answered with status %1.").arg(status.toInt());
    else if (r->buffer->size() > r->maxBytes)
      failure = QStringLiteral("The answer is larger than %1 bytes.").arg(r->maxBytes);
    else if (!isAscii(*r->buffer))
      failure = QStringLiteral("The answer is not ASCII text.");
  }
  // The text was checked to be ASCII, so this conversion changes no character.
  const QString text = failure.isEmpty() ? QString::fromLatin1(*r->buffer) : QString();
  r->buffer.reset();

  QVariantMap result;
  bool ok = false;
  if (failure.isEmpty()) {
    if (history) {
      const std::optional<QVariantMap> imported = importHistoricalDataFromString(text);
      // A valid header without any rows is a success with an empty list.
      ok = imported.has_value();
      if (ok) result = *imported;
    } else {
      ok = importRecentStockData(text);
      // The update time moves only when a quote was really stored. The import succeeds only with a
      // stock, so the pointer is set here.
      if (ok) stock()->setLast_update(KvHelper::actual_Kv_date());
    }
  }
  KvErrorPtr error;
  if (!ok) {
    // `failure` is empty when the importer rejected the text, so that error has a title and no
    // description.
    error = KvError::errorWithTitleDescription(kFailureTitle, failure);
    KvError::addErrorToLogger(error);
  }
  report(result, error);
}

void KvCStockDataSourceYahoo::report(const QVariantMap& result, const KvErrorPtr& error) {
  // Last statement of every path: the delegate may destroy this source.
  if (KvCStockDataSourceDelegateProtocol* delegate = this->delegate())
    delegate->dataSourceFinishedLoadingDataForStockResultDictError(this, stock(), result, error);
}

// The ending ".L" or ".l" marks a stock quoted in pence; importRecentStockData then stores a last
// rate of 250 as 2.5.
bool KvCStockDataSourceYahoo::isLondon() const {
  const QString symbol = stock() ? stock()->symbol() : QString();
  return symbol.endsWith(QLatin1String(".L")) || symbol.endsWith(QLatin1String(".l"));
}

// Checks the whole answer before the first setter runs, so a rejected answer leaves the stock as
// it was. By position the fields are symbol, last rate, date, time, change, opening, high, low and
// volume; the first three are required.
bool KvCStockDataSourceYahoo::importRecentStockData(const QString& answer) {
  KvCDStock* stock = this->stock();
  if (!stock || answer.isEmpty() || stock->isDeleted()) return false;
  QString text = answer;
  if (text.endsWith(QLatin1String("\r\n")))
    text.chop(2);
  else if (text.endsWith(u'\n'))
    text.chop(1);
  // One closing line end was removed above; any other means more than one line, which is rejected.
  if (text.contains(u'\n') || text.contains(u'\r')) return false;
  const QStringList fields = text.split(u',');
  if (fields.size() < 2 || fields.size() > 9) return false;
  // Makes sure the answer is about this stock, whatever the case of the letters and with or
  // without quotes.
  if (unquoted(fields[0]).compare(stock->symbol(), Qt::CaseInsensitive) != 0) return false;

  kvp::Decimal values[9];
  // Both arrays are indexed by field position. Fields the answer did not send stay false here and
  // so count as absent.
  bool present[9] = {};
  for (int i = 1; i < fields.size(); ++i) {
    if (i == 2 || i == 3) continue;  // date and time
    // Only the change may carry a sign, and the volume must be whole digits.
    const QRegularExpression& pattern = i == 4   ? changePattern()
                                        : i == 8 ? digitsPattern()
                                                 : pricePattern();
    switch (readNumber(fields[i], pattern, &values[i])) {
      case Field::Bad:
        return false;
      case Field::Value:
        present[i] = true;
        break;
      case Field::Absent:
        break;
    }
  }
  // The last rate is the one number that may not be "N/A".
  if (!present[1]) return false;
  static const kvp::Decimal lowest = kvp::Decimal::fromString(QStringLiteral("0.000001"));
  static const kvp::Decimal highest = kvp::Decimal::fromString(QStringLiteral("1000000000"));
  // Both bounds are themselves allowed; a rate of 0 is refused.
  if (values[1] < lowest || values[1] > highest) return false;

  if (fields.size() < 3) return false;
  static const QRegularExpression datePattern(
      QStringLiteral("^([0-9]{1,2})/([0-9]{1,2})/([0-9]{4})$"));
  const QRegularExpressionMatch date = datePattern.match(unquoted(fields[2]));
  if (!date.hasMatch()) return false;
  // The text puts the month first: "3/5/2024" is 5 March. A day that does not exist, such as
  // "2/30/2024", is rejected below.
  const QDate day(date.captured(3).toInt(), date.captured(1).toInt(), date.captured(2).toInt());
  if (!day.isValid()) return false;
  // Midnight stands in when the time is missing or "N/A".
  QTime time(0, 0);
  if (fields.size() > 3 && unquoted(fields[3]) != QLatin1String("N/A")) {
    static const QRegularExpression timePattern(
        QStringLiteral("^([0-9]{1,2}):([0-9]{2})([aApP][mM])$"));
    const QRegularExpressionMatch clock = timePattern.match(unquoted(fields[3]));
    if (!clock.hasMatch()) return false;
    const int hour = clock.captured(1).toInt();
    const int minute = clock.captured(2).toInt();
    if (hour < 1 || hour > 12 || minute > 59) return false;
    const bool pm = clock.captured(3).compare(QLatin1String("pm"), Qt::CaseInsensitive) == 0;
    // The remainder turns hour 12 into 0 before the afternoon is added: "12:05am" is 00:05,
    // "12:05pm" is 12:05 and "4:00pm" is 16:00, which is stored as 20:00 UTC.
    time = QTime(hour % 12 + (pm ? 12 : 0), minute);
  }
  // The service's times are 4 hours behind the time the quotes are stored in.
  const QDateTime quoteTime = QDateTime(day, time, Qt::UTC).addSecs(14400);

  kvp::Decimal last = values[1];
  if (isLondon()) last = last / kvp::Decimal(100);  // pence
  // Absent values are written as not-a-number, so figures of an earlier quote do not remain beside
  // the new rate.
  const auto valueOrNone = [&](int i) {
    return present[i] ? values[i] : kvp::Decimal::notANumber();
  };
  // High and low are taken only when the answer reaches the low field; with seven fields both
  // become not-a-number.
  stock->setLast_day_high_rate(fields.size() >= 8 ? valueOrNone(6) : kvp::Decimal::notANumber());
  stock->setLast_day_low_rate(fields.size() >= 8 ? valueOrNone(7) : kvp::Decimal::notANumber());
  stock->setLast_rate_change(valueOrNone(4));
  // An integer has no not-a-number, so a missing volume is stored as an empty variant through the
  // key instead.
  if (present[8])
    stock->setLast_stock_volume(values[8].toLongLong());
  else
    stock->setStampedValueForKey(QVariant(), QStringLiteral("last_stock_volume"));
  stock->setLast_stock_rate_date_time(quoteTime);
  stock->setLast_opening_rate(valueOrNone(5));
  stock->setLast_stock_rate(last);
  return true;
}

// Maps column names to positions, so the columns may come in any order: with "Date,Open,Close" the
// close index is 2. Names match regardless of case but must otherwise be exact; unknown ones are
// ignored, and of two equal names the later wins.
void KvCStockDataSourceYahoo::calculateIndexValues(const QStringList& header) {
  // Cleared first, so positions from an earlier header cannot survive; -1 means the column is
  // missing.
  date_index = open_index = high_index = low_index = close_index = volume_index = adj_close_index =
      -1;
  const struct {
    const char* name;
    qint32 KvCStockDataSourceYahoo::*index;
  } columns[] = {
      {"date", &KvCStockDataSourceYahoo::date_index},
      {"open", &KvCStockDataSourceYahoo::open_index},
      {"high", &KvCStockDataSourceYahoo::high_index},
      {"low", &KvCStockDataSourceYahoo::low_index},
      {"close", &KvCStockDataSourceYahoo::close_index},
      {"volume", &KvCStockDataSourceYahoo::volume_index},
      {"adj close", &KvCStockDataSourceYahoo::adj_close_index},
  };
  for (qsizetype i = 0; i < header.size(); ++i)
    for (const auto& column : columns)
      if (header[i].compare(QLatin1String(column.name), Qt::CaseInsensitive) == 0)
        this->*column.index = qint32(i);
}

std::optional<QVariantMap> KvCStockDataSourceYahoo::importHistoricalDataFromString(
    const QString& text) {
  KvCDStock* stock = this->stock();
  if (!stock || text.isEmpty() || stock->isDeleted()) return std::nullopt;
  // "\r\n" is tried first. Taken as two separate ends it would yield an empty line after each row,
  // and the loop below stops at the first empty line.
  static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
  const QStringList lines = text.split(lineEnd);
  calculateIndexValues(lines.first().split(u','));
  // Date, close and open columns are required; high, low, volume and adjusted close may be
  // missing.
  if (date_index < 0 || close_index < 0 || open_index < 0) return std::nullopt;

  const bool london = isLondon();
  const struct {
    qint32 index;
    const QString& key;
  } values[] = {
      {close_index, kDataClose}, {open_index, kDataOpen},     {high_index, kDataHigh},
      {low_index, kDataLow},     {volume_index, kDataVolume}, {adj_close_index, kDataAdjClose},
  };
  QVariantList rows;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    // The line end after the last row produces this empty line; anything after a blank line is
    // ignored.
    if (lines[i].isEmpty()) break;
    const QStringList fields = lines[i].split(u',');
    QVariantMap row;
    // A malformed or impossible date drops the row, whereas a line too short to reach the date
    // column is kept without kDataDate.
    if (date_index < fields.size()) {
      const QStringList parts = fields[date_index].split(u'-');
      if (parts.size() != 3) continue;
      bool okYear = false, okMonth = false, okDay = false;
      const QDate day(parts[0].toInt(&okYear), parts[1].toInt(&okMonth), parts[2].toInt(&okDay));
      if (!okYear || !okMonth || !okDay || !day.isValid()) continue;
      row.insert(kDataDate, QDateTime(day, QTime(0, 0), Qt::UTC));
    }
    for (const auto& value : values) {
      if (value.index < 0 || value.index >= fields.size()) continue;
      kvp::Decimal number;
      // Unlike in the recent quote, text that is not a number only leaves out its own key and does
      // not fail the answer.
      if (readNumber(fields[value.index], pricePattern(), &number) != Field::Value) continue;
      if (london) number = number / kvp::Decimal(100);
      // Stored as kvp::Decimal inside the variant, so readers must take it out as that type.
      row.insert(value.key, QVariant::fromValue(number));
    }
    rows.append(row);
  }
  QVariantMap result;
  // These are the dates that were asked for, not those of the first and last row.
  result.insert(kResultStartDate, m_startDate);
  result.insert(kResultEndDate, m_endDate);
  result.insert(kResultData, rows);
  return result;
}
