#pragma once

#include "KvHBCIError.h"
#include "KvHBCIMessageParser.h"

#include <QtCore/QByteArray>

#include <optional>

// One parse of an answer as the tests look at it: the segments, or the abort's reason text.
struct ParseResult {
  std::optional<QList<ParsedSegmentDict>> segments;
  QString reason;  // the error's title; empty on success
  QString domain;

  static ParseResult of(const QByteArray& bytes, bool parseNested = true) {
    KvHBCIMessageParser parser;
    parser.setParseInternalHNVSDSegments(parseNested);
    std::shared_ptr<KvHBCIError> error;
    ParseResult r;
    r.segments = parser.parseMessagesError(bytes, &error);
    if (error) {
      r.reason = error->title();
      r.domain = error->domain();
    }
    return r;
  }
  // The first segment's dictionary (empty when there is none).
  ParsedSegmentDict first() const {
    return segments && !segments->isEmpty() ? segments->first() : ParsedSegmentDict();
  }
};
