#pragma once

#include "KvOFXError.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtCore/QVariantMap>

#include <optional>

// Turns one OFX document into nested dictionaries: {"ofx_header": header fields, "ofx_data":
// body}. Knows version 1.x (header lines, SGML body whose elements need no end tags), 2.x (XML
// declaration, OFX processing instruction, XML body) and a bare body beginning with "<OFX>".
// Elements become texts, aggregates dictionaries, repeated names arrays in document order; every
// STMTTRN dictionary also carries its raw content under "KVOFX_ORIGINAL_STRING".
//
// Input from servers and files: decoding is strict (no byte is ever replaced), more than
// maxNestingDepth open aggregates is an error, and the work is one linear pass over the body.
// A parser keeps its bytes, is used for one parse and shares nothing; not thread-safe.
class KvOFXParser {
 public:
  static constexpr int maxNestingDepth = 32;
  static const QString originalStringKey;  // "KVOFX_ORIGINAL_STRING"
  // Set ("1") in every aggregate whose closing tag the data never reached: a file cut short,
  // whose last transaction may hold only part of its amount or none of its ID, and whose
  // statement may lack the transactions after the cut.
  static const QString unfinishedAggregateKey;  // "KVOFX_UNFINISHED"

  explicit KvOFXParser(const QByteArray& data);

  const QByteArray& data() const { return data_; }

  // The parse dictionary, or none. On failure `error` (when given) receives a KvOFXError titled
  // "OFX Parser Error" (added as a sub-error when the slot already holds one).
  std::optional<QVariantMap> parseWithError(KvOFXErrorPtr* error) const;
  // The body dictionary of the whole data read as UTF-8 (header lines before the first tag are
  // skipped as text outside elements); none for empty data, data that is not UTF-8 or a body
  // that does not scan. Reports nothing.
  std::optional<QVariantMap> parseDataAndIgnoreOfxHeader() const;

  // No when an aggregate of the parse dictionary `parsed` (as parseWithError gives it) was left
  // open by the end of the data: the document was cut short.
  static bool isDocumentComplete(const QVariantMap& parsed);
  // Yes when `text`, trimmed, begins with "<?xml", "OFXHEADER:", "<OFX>" or "<?OFX".
  static bool ofxStringSanityCheck(QStringView text);
  // Reads the XML declaration's encoding and the OFX processing instruction's attributes of
  // the trimmed `text` into `header`; the length of the header in characters of the trimmed
  // text, or -1 (and an error) when the processing instruction is missing or unterminated.
  static qsizetype parseXmlHeaderIntoDict(QStringView text, QVariantMap& header,
                                          KvOFXErrorPtr* error);
  // Reads the 1.x header lines before the first "<OFX>" of the data into `header`; the byte
  // length of the header (the whole data when it holds no "<OFX>").
  qsizetype parseSGMLHeaderIntoDict(QVariantMap& header) const;
  // Decodes the body from `headerLength` on in the character set the header names and scans
  // it; {"ofx_header": header, "ofx_data": body}, only the header when there is no body, or
  // none with an error.
  std::optional<QVariantMap> parseOFXSGMLDataWithHeaderLengthAndDictError(
      qsizetype headerLength, const QVariantMap& header, KvOFXErrorPtr* error) const;
  // Scans a body into its dictionary; none with an error on a stray end tag or too deep nesting.
  static std::optional<QVariantMap> parseOFXDataStringError(QStringView body, KvOFXErrorPtr* error);
  // "&lt;" → "<", then "&gt;" → ">", then "&amp;" → "&"; nothing else.
  static QString unescapeCharactersInOFXSGMLFormattedString(const QString& text);

 private:
  static KvOFXErrorPtr parserError(const QString& description);

  // The header length and fields of a 1.x document that the detection could read only as
  // UTF-16 as a whole (header included): the split is found in its characters.
  qsizetype parseUtf16SGMLHeaderIntoDict(QStringView text, QVariantMap& header) const;

  QByteArray data_;
};
