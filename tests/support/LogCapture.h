/*
 * Puts its own Qt message handler in place and restores the previous one at the end. Only one may
 * live at a time, because the end of an inner one clears the shared pointer.
 */
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QtGlobal>

// Collects every Qt log line written while it lives (main thread use only).
class LogCapture {
 public:
  LogCapture() {
    s_current = this;
    m_previous = qInstallMessageHandler(&LogCapture::handler);
  }
  ~LogCapture() {
    qInstallMessageHandler(m_previous);
    s_current = nullptr;
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const QStringList& lines() const { return m_lines; }
  bool contains(const QString& part) const {
    for (const QString& line : m_lines) {
      if (line.contains(part)) return true;
    }
    return false;
  }

 private:
  // Qt takes a plain function, hence the static pointer; lines are not passed on to the previous
  // handler.
  static void handler(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (s_current) s_current->m_lines.append(message);
  }

  static inline LogCapture* s_current = nullptr;
  QtMessageHandler m_previous = nullptr;
  QStringList m_lines;
};
