#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <memory>

struct KvHBCIElement;
struct KvHBCIGroupDeclaration;
struct KvHBCILayout;

// The base of every FinTS data-element group: a fixed sequence of elements written separated by
// ":", without head, brackets or terminator (the segment writes the "+" before it). A subclass
// lists its elements (`layout`) or names its declaration and gives the element values (`value`);
// writing and logging are shared.
//
// Groups are value objects used on the thread that builds the message.
class HBCI_Datenelementgruppe {
 public:
  HBCI_Datenelementgruppe() = default;
  virtual ~HBCI_Datenelementgruppe() = default;
  HBCI_Datenelementgruppe(const HBCI_Datenelementgruppe&) = delete;
  HBCI_Datenelementgruppe& operator=(const HBCI_Datenelementgruppe&) = delete;

  // The group's elements in wire order, with its trim rule. A declared group's are built from its
  // declaration and `value`.
  virtual KvHBCILayout layout() const;
  // The declaration of a declared group (null for one that lists its own layout).
  virtual const KvHBCIGroupDeclaration* declaration() const { return nullptr; }
  // The value of the declared element `key` (a KvHBCIKey constant, compared by address); an
  // empty element for one without a value.
  virtual KvHBCIElement value(const char* key) const;

  // The wire bytes (ISO 8859-1).
  virtual QByteArray data() const;
  // Appends the wire bytes to `out`; sets `*unencodable` (when given) if a text went out empty.
  virtual void appendData(QByteArray& out, bool* unencodable) const;
  // The readable text: the wire form with PIN and TAN masked.
  QString log() const;
  // The same text appended to `out` in ISO 8859-1.
  virtual void appendLog(QByteArray& out) const;
  QString description() const { return log(); }
  // True when a text of the group holds a character ISO 8859-1 lacks (it was written empty).
  bool hasUnencodableText() const;

  // A group of `declaration` with every element empty: written as its separators alone.
  static std::shared_ptr<const HBCI_Datenelementgruppe> emptyGroup(
      const KvHBCIGroupDeclaration& declaration);

  static QString escapeString(const QString& text);
  // Removes trailing unescaped ":" in place and returns the buffer.
  static QByteArray& stripTrailingColonSignsFromData(QByteArray& data);
};
