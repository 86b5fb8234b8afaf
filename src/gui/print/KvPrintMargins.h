#pragma once

// The margins of a printed page in points, in the order top, bottom, left, right.
struct KvPrintMargins {
  double topMargin = 0;
  double bottomMargin = 0;
  double leftMargin = 0;
  double rightMargin = 0;

  bool operator==(const KvPrintMargins&) const = default;
};
