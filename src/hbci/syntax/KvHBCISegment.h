#pragma once

#include "DEG_Segmentkopf.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <memory>
#include <optional>

struct KvHBCIElement;
struct KvHBCILayout;
struct KvHBCISegmentDeclaration;
class SepaPainMessage;

// The base of every FinTS segment: the head (code, number, version), an optional SEPA document,
// and the one serialiser of the request syntax. A subclass lists the elements of its version
// (`layout`), or names its declaration and gives the value of each declared element (`value`);
// `data` writes head, "+"-separated elements and the terminator "'", `log` walks the
// same layout with PIN and TAN masked.
//
// Segments are write-only value objects used on the thread of the dialog that builds them.
class KvHBCISegment {
 public:
  KvHBCISegment() = default;
  explicit KvHBCISegment(const QString& identifier) : segmentHead_(identifier, 0, 0) {}
  virtual ~KvHBCISegment();
  KvHBCISegment(const KvHBCISegment&) = delete;
  KvHBCISegment& operator=(const KvHBCISegment&) = delete;

  const QString& identifier() const { return segmentHead_.identifier(); }
  void setIdentifier(const QString& identifier) { segmentHead_.setIdentifier(identifier); }
  quint32 segmentNumber() const { return segmentHead_.segmentNumber(); }
  void setSegmentNumber(quint32 number) { segmentHead_.setSegmentNumber(number); }
  quint32 segmentVersion() const { return segmentHead_.segmentVersion(); }
  void setSegmentVersion(quint32 version) { segmentHead_.setSegmentVersion(version); }

  // The head text "CODE:number:version".
  QString headText() const;
  // The same text appended to `out` in ISO 8859-1.
  void appendHeadLog(QByteArray& out) const;
  // The wire bytes: the head, then for a concrete segment its elements and "'". Built afresh on
  // every call.
  virtual QByteArray data() const;
  // The same bytes appended to `out` (a message writes all its segments into one buffer).
  virtual void appendData(QByteArray& out) const;
  // The readable text of the same bytes, PIN and TAN masked.
  QString log() const;
  // The same text appended to `out` in ISO 8859-1.
  virtual void appendLog(QByteArray& out) const;
  QString description() const { return log(); }
  // True when a text could not be converted to ISO 8859-1 and went out empty; a message with
  // such a segment must not be sent (an emptied PIN would be).
  virtual bool hasUnencodableText() const;
  // Writes the secrets this segment carries (PIN, TAN, new PIN) over their placeholders in
  // `wire`, the bytes about to be sent; true when there is none or each found its place.
  virtual bool revealSecrets(QByteArray& /*wire*/) const { return true; }

  // The SEPA document a SEPA order carries (shared with its creator), or null.
  const std::shared_ptr<SepaPainMessage>& sepaPainMessage() const { return sepaPainMessage_; }
  void setSepaPainMessage(std::shared_ptr<SepaPainMessage> message);

  static QString escapeString(const QString& text);
  static std::optional<QString> escapeString(const std::optional<QString>& text);
  // Removes trailing unescaped "+" in place and returns the buffer.
  static QByteArray& removeTrailingPlusSignsFromData(QByteArray& data);

 protected:
  // The elements of the segment's version; none for a segment that writes only its head. A
  // declared segment's are built from its declaration and `value`.
  virtual std::optional<KvHBCILayout> layout() const;
  // The declaration of a declared segment (null for one that lists its own layout).
  virtual const KvHBCISegmentDeclaration* declaration() const { return nullptr; }
  // The value of the declared element `key` (one of the KvHBCIKey constants, compared by
  // address); an empty element for one without a value.
  virtual KvHBCIElement value(const char* key) const;

 private:
  DEG_Segmentkopf segmentHead_;
  std::shared_ptr<SepaPainMessage> sepaPainMessage_;
};
