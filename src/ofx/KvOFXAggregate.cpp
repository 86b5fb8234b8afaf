/*
 * Holds what the OFX objects share: turning the kept parse dictionary back into text, archiving
 * it, and reading typed values out of such dictionaries. The static readers check the type before
 * converting, so callers can tell a missing value from an empty one.
 */
#include "KvOFXAggregate.h"

#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"
#include "KvOFXHelper.h"

#include <limits>

QString KvOFXAggregate::description() const {
  if (originalParseData_) return KvOFXHelper::ofxDictionaryToString(*originalParseData_);
  return QStringLiteral("<%1: 0x%2>")
      .arg(className(), QString::number(reinterpret_cast<quintptr>(this), 16));
}

QString KvOFXAggregate::ofxString() const {
  return originalParseData_ ? KvOFXHelper::ofxDictionaryToString(*originalParseData_) : QString();
}

// className() is virtual, so a subclass that does not override this puts its own name first in the
// chain.
QStringList KvOFXAggregate::archiveClassChain() const {
  return {className(), QStringLiteral("KvOFXAggregate"), QStringLiteral("NSObject")};
}

void KvOFXAggregate::encodeWithCoder(kvp::KeyedArchiver& coder) const {
  if (originalParseData_) coder.encodeObject(*originalParseData_, QStringLiteral("originalPD"));
}

void KvOFXAggregate::decodeBase(kvp::KeyedUnarchiver& coder) {
  // These are the kinds accepted while decoding; only a dictionary at the top is then kept, and
  // anything else leaves the parse data unset.
  static const QStringList kinds{QStringLiteral("NSDictionary"), QStringLiteral("NSArray"),
                                 QStringLiteral("NSString")};
  const QVariant dict = coder.decodeObjectForKey(QStringLiteral("originalPD"), kinds);
  if (dict.typeId() == QMetaType::QVariantMap) originalParseData_ = dict.toMap();
}

QString KvOFXAggregate::close(const QString& name) const {
  return ofxVersion_ >= 200 ? QStringLiteral("</") + name + QLatin1Char('>') : QString();
}

std::optional<QString> KvOFXAggregate::textValue(const QVariantMap& dict, const QString& key) {
  const auto it = dict.constFind(key);
  if (it == dict.cend() || it->typeId() != QMetaType::QString) return std::nullopt;
  return it->toString();
}

std::optional<QVariantMap> KvOFXAggregate::dictValue(const QVariantMap& dict, const QString& key) {
  const auto it = dict.constFind(key);
  if (it == dict.cend() || it->typeId() != QMetaType::QVariantMap) return std::nullopt;
  return it->toMap();
}

// Reading stops at the first character that is not a digit, so "12.50" gives 12 and "abc" gives 0.
qint64 KvOFXAggregate::integerValue(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && text.at(i).isSpace()) ++i;
  bool negative = false;
  if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+'))
    negative = text.at(i++) == u'-';
  quint64 value = 0;
  // A negative number may be one larger in size, because qint64 reaches from -9223372036854775808
  // to 9223372036854775807.
  const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                 : quint64(std::numeric_limits<qint64>::max());
  while (i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9') {
    const quint64 digit = text.at(i++).unicode() - u'0';
    // Tests before multiplying, so value never overflows. With value 922337203685477580 and the
    // positive limit, digit 7 still fits, while digit 8 lowers the right side to
    // 922337203685477579 and saturates.
    if (value > (limit - digit) / 10) {
      value = limit;  // saturates, as the platform's reading does
      break;
    }
    value = value * 10 + digit;
  }
  // The smallest qint64 is returned directly because its size has no positive qint64 that could be
  // negated.
  if (negative) return value == limit ? std::numeric_limits<qint64>::min() : -qint64(value);
  return qint64(value);
}
