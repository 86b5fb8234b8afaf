#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

// The localised texts of the entry inspector and its popovers: the core, accessibility and
// tooltip tables, and the tables' printf-like formats filled in order. Thread-safe (reads only).
class KvEntryPaneTexts {
 public:
  static QString core(const char* key);
  static QString accessibility(const char* key);
  static QString tooltip(const char* key);
  // Fills the placeholders ("%@", "%d", "%ld", "%lu", "%i", "%1$@" …) of `format` in order with
  // `arguments`; placeholders beyond the arguments stay as they are.
  static QString format(const QString& format, const QStringList& arguments);
  static QString coreFormat(const char* key, const QStringList& arguments) {
    return format(core(key), arguments);
  }
};
