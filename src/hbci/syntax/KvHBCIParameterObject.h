#pragma once

#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <optional>

// A bank's parameters for one job and segment version: the typed reading of the parameter
// dictionary the parser made of the bank's parameter segment. The base reads the three general
// parameters; each subclass reads the keys of its segment after its superclass. A value of
// another kind than a field expects reads as empty (a flag as NO), so a surprising answer never
// passes as a count or a list. Plain value objects, read-only but for the setters a subclass
// names.
class KvHBCIParameterObject {
 public:
  // Without a dictionary the version is 0 and every field empty.
  KvHBCIParameterObject(const std::optional<QVariantMap>& parameterDict, quint32 segmentVersion);
  virtual ~KvHBCIParameterObject();

  quint32 segmentVersion() const { return segmentVersion_; }
  std::optional<qint64> maxAnzahlAuftraege() const { return maxAnzahlAuftraege_; }
  std::optional<qint64> minAnzahlSignaturen() const { return minAnzahlSignaturen_; }
  // The message creator signs with it (1 when empty).
  std::optional<qint64> sicherheitsklasse() const { return sicherheitsklasse_; }

  // The typed readers: a whole number (from any integral kind, or a floating value that is one),
  // a text, a list of texts (every entry a text), a flag (a truth value; anything else is NO).
  static std::optional<qint64> numberValue(const QVariant& value);
  static std::optional<QString> textValue(const QVariant& value);
  static std::optional<QStringList> textListValue(const QVariant& value);
  static bool flagValue(const QVariant& value);

 private:
  quint32 segmentVersion_ = 0;
  std::optional<qint64> maxAnzahlAuftraege_;
  std::optional<qint64> minAnzahlSignaturen_;
  std::optional<qint64> sicherheitsklasse_;
};
