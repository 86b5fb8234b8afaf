#pragma once

#include "SVGStandardElement.h"

namespace kvp {
class SystemError;
}

// A "path" element. Its "d" text is read with a path grammar of its own (a four-number "A"
// that draws a line, no Q/T, a strict repetition rule, "z" keeping the reference point); see
// copyPathFromDStringError.
class SVGPath : public SVGStandardElement {
 public:
  SVGPath() = default;

  // False (drop the element) for a missing or empty "d" or a syntax error (logged).
  bool parseSVGElement(const SVGAttributes& attributes) override;
  std::optional<QPainterPath> newCachedPath() const override;
  // The bounds of every point of the path, control points not counted; zero without a path.
  QRectF boundingBox() const override;
  std::unique_ptr<SVGStandardElement> copyWithZone() const override;

  // The path of `text`, or none on a syntax error, which fills `error` (when not null) with
  // domain "dStringParseError", code 1, "could not parse %C at index %lu".
  static std::optional<QPainterPath> copyPathFromDStringError(const QString& text,
                                                              kvp::SystemError* error);
  // The number at `*offset` (separators skipped), advancing past it; 0 when it does not convert.
  static double parseNumOffset(const QString& text, qsizetype* offset);

  const std::optional<QPainterPath>& path() const { return path_; }
  void setPrivatePath(std::optional<QPainterPath> path);

 private:
  SVGPath(const SVGPath& other) = default;

  std::optional<QPainterPath> path_;
};
