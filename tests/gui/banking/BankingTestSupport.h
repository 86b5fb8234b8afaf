#pragma once

// A TAN prompt result target that writes down what it hears, and helpers to find what the
// banking windows show.

#include "KvAlert.h"
#include "KvButton.h"
#include "KvHbciTanPromptResultProtocol.h"
#include "KvLabel.h"
#include "TestEnvironment.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <optional>

class RecordingTanTarget : public KvHbciTanPromptResultProtocol {
 public:
  bool acceptTan(const QString& tan) override {
    asked << tan.size();
    return accept;
  }
  void tanEntered(const QString& tan) override { entered << tan; }
  void cancelTanPrompt() override { ++cancels; }
  std::optional<quint64> expectedMaxTanLength() override { return maxLength; }
  bool accept = true;
  std::optional<quint64> maxLength;
  QList<qsizetype> asked;
  QStringList entered;
  int cancels = 0;
};

// Every text a window shows in labels, fields and buttons, joined by new lines.
inline QString shownTexts(const QWidget* window) {
  QStringList texts;
  if (!window) return QString();
  // The toolkit's widgets carry no meta-object of their own: found by their C++ type.
  for (const QWidget* child : window->findChildren<QWidget*>()) {
    if (!child->isVisibleTo(window)) continue;
    if (const auto* label = dynamic_cast<const KvLabel*>(child)) texts << label->text();
    if (const auto* label = dynamic_cast<const QLabel*>(child)) texts << label->text();
    if (const auto* field = dynamic_cast<const QLineEdit*>(child)) texts << field->text();
    if (const auto* button = dynamic_cast<const QAbstractButton*>(child)) texts << button->text();
  }
  texts << window->windowTitle();
  return texts.join(QLatin1Char('\n'));
}

// The visible top-level alert windows whose texts contain `part`.
inline QList<QWidget*> visibleWindowsShowing(const QString& part) {
  QList<QWidget*> found;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible() && shownTexts(window).contains(part)) found << window;
  return found;
}

inline KvButton* buttonTitled(const QWidget* window, const QString& title) {
  if (!window) return nullptr;
  for (QWidget* child : window->findChildren<QWidget*>())
    if (auto* button = dynamic_cast<KvButton*>(child); button && button->text() == title)
      return button;
  return nullptr;
}

// A PNG of `width` × `height` pixels (a real small image whose header is rewritten when the
// size differs, with its checksum put right).
inline QByteArray pngOfSize(int width, int height) {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  auto put32 = [&png](qsizetype at, quint32 v) {
    for (int i = 0; i < 4; ++i) png[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
  };
  put32(16, quint32(width));
  put32(20, quint32(height));
  quint32 crc = 0xFFFFFFFFu;
  for (qsizetype i = 12; i < 29; ++i) {  // "IHDR" and its 13 data bytes
    crc ^= quint8(png[i]);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  put32(29, crc ^ 0xFFFFFFFFu);
  return png;
}
