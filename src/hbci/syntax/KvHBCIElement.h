#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "SecureBuffer.h"

#include <memory>
#include <optional>

class HBCI_Datenelementgruppe;

// One data element of a segment or data-element group, as a layout lists it: its kind and the
// value to write. Texts are held raw; the wire writer escapes them once.
struct KvHBCIElement {
  enum class Kind {
    Omitted,    // not written at all, not even its separator
    Empty,      // an empty element: only its separator
    Text,       // free text: escaped, ISO 8859-1
    Code,       // codes, dates, bank codes, J/N: ISO 8859-1, not escaped
    Number,     // a decimal integer
    Secret,     // a PIN or TAN: written as a placeholder (see KvHBCIWireWriter), logged masked
    Binary,     // "@" length "@" bytes; logged as the bytes decoded as ISO 8859-1
    BinaryHex,  // the same on the wire; logged with the bytes as hex digits in "<" ">"
    Group,      // a data-element group, by its own data and log
  };

  Kind kind = Kind::Empty;
  QString string;
  QByteArray bytes;
  std::shared_ptr<const HBCI_Datenelementgruppe> deg;
  qint64 integer = 0;
  // A secret element's value and the byte its placeholder is made of.
  std::shared_ptr<const kvp::SecureBuffer> secretValue;
  char mark = 0;

  static KvHBCIElement omitted() { return {Kind::Omitted, {}, {}, {}, 0, {}, 0}; }
  static KvHBCIElement empty() { return {Kind::Empty, {}, {}, {}, 0, {}, 0}; }
  // A missing text is an empty element.
  static KvHBCIElement text(const std::optional<QString>& value) {
    return value ? KvHBCIElement{Kind::Text, *value, {}, {}, 0, {}, 0} : empty();
  }
  static KvHBCIElement code(const std::optional<QString>& value) {
    return value ? KvHBCIElement{Kind::Code, *value, {}, {}, 0, {}, 0} : empty();
  }
  // A text held by the caller: no optional made and copied on the way (layouts are built for
  // every write).
  static KvHBCIElement text(const QString& value) { return {Kind::Text, value, {}, {}, 0, {}, 0}; }
  static KvHBCIElement code(const QString& value) { return {Kind::Code, value, {}, {}, 0, {}, 0}; }
  static KvHBCIElement number(qint64 value) { return {Kind::Number, {}, {}, {}, value, {}, 0}; }
  // A missing secret is an empty element.
  static KvHBCIElement secret(std::shared_ptr<const kvp::SecureBuffer> value, char mark) {
    if (!value) return empty();
    KvHBCIElement e{Kind::Secret, {}, {}, {}, 0, {}, 0};
    e.secretValue = std::move(value);
    e.mark = mark;
    return e;
  }
  static KvHBCIElement binary(const QByteArray& value) {
    return {Kind::Binary, {}, value, {}, 0, {}, 0};
  }
  static KvHBCIElement binaryHex(const QByteArray& value) {
    return {Kind::BinaryHex, {}, value, {}, 0, {}, 0};
  }
  // A missing group is an empty element.
  static KvHBCIElement group(std::shared_ptr<const HBCI_Datenelementgruppe> value) {
    return value ? KvHBCIElement{Kind::Group, {}, {}, std::move(value), 0, {}, 0} : empty();
  }
};
