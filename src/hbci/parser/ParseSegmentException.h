#pragma once

#include <QtCore/QString>

#include <exception>

// The abort of the answer parser: the reason text names what could not be read. Raised by the
// readers and segment parsers of KvHBCIMessageParser and caught only by its `parseMessagesError`,
// which turns it into an error object; it never leaves the parser.
class ParseSegmentException : public std::exception {
 public:
  explicit ParseSegmentException(QString reason) : reason_(std::move(reason)) {}

  // "ParseSegmentException".
  static QString name() { return QStringLiteral("ParseSegmentException"); }
  const QString& reason() const { return reason_; }
  const char* what() const noexcept override { return "ParseSegmentException"; }

 private:
  QString reason_;
};
