#pragma once

#include "KeyedArchivable.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <optional>

namespace kvp {
class KeyedUnarchiver;
}

// The base of every OFX aggregate object: the parse dictionary it was read from (none for
// objects built in code) and the OFX version it belongs to (writers close every element from
// 200 on). Plain value objects, built once and then read; not thread-safe.
class KvOFXAggregate : public kvp::KeyedArchivable {
 public:
  KvOFXAggregate() = default;
  // `initWithOfxVersion:`: an empty aggregate of that version.
  explicit KvOFXAggregate(quint64 ofxVersion) : ofxVersion_(ofxVersion) {}
  // `initWithParseDict:`: keeps the dictionary; subclasses read their fields from it.
  explicit KvOFXAggregate(const QVariantMap& parseDict) : originalParseData_(parseDict) {}
  ~KvOFXAggregate() override = default;

  const std::optional<QVariantMap>& originalParseData() const { return originalParseData_; }
  void setOriginalParseData(const std::optional<QVariantMap>& dict) { originalParseData_ = dict; }
  quint64 ofxVersion() const { return ofxVersion_; }
  void setOfxVersion(quint64 version) { ofxVersion_ = version; }

  virtual QString className() const { return QStringLiteral("KvOFXAggregate"); }
  // The parse dictionary as OFX text; the platform's "<Class: address>" without one.
  virtual QString description() const;
  // The parse dictionary as OFX text; empty without one.
  virtual QString ofxString() const;

  // The parse dictionary under "originalPD", only when set; `ofxVersion` is not archived.
  QStringList archiveClassChain() const override;
  void encodeWithCoder(kvp::KeyedArchiver& coder) const override;

  // The text under `key` of `dict` when it is a text; none otherwise.
  static std::optional<QString> textValue(const QVariantMap& dict, const QString& key);
  // The dictionary under `key` when it is one; none otherwise.
  static std::optional<QVariantMap> dictValue(const QVariantMap& dict, const QString& key);
  // "Y" is yes, anything else no.
  static bool flagValue(const QString& text) { return text == u"Y"; }
  // The platform's integer reading of text: leading white space, sign, digits; 0 without digits.
  static qint64 integerValue(const QString& text);

 protected:
  // For decoders: reads "originalPD" back (`initWithCoder:`).
  void decodeBase(kvp::KeyedUnarchiver& coder);
  // The end tag of `name` from version 200 on, empty below.
  QString close(const QString& name) const;

 private:
  std::optional<QVariantMap> originalParseData_;
  quint64 ofxVersion_ = 0;
};
