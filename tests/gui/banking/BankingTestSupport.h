#pragma once

// A TAN prompt result target that writes down what it hears, and helpers to find what the
// banking windows show.

#include "KvAlert.h"
#include "KvButton.h"
#include "KvHbciTanPromptResultProtocol.h"
#include "KvLabel.h"
#include "TestEnvironment.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtCore/QProcess>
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

// What hbci4java's SEPA parser reads from a pain document ("dst.name", "dst.iban", "value", …),
// run through the FinTS oracle's "pain" mode; empty without java, the jar or its XML binding.
inline QMap<QString, QString> hbci4javaReadsPain(const QString& file) {
  QString classPath = QStringLiteral("/usr/share/java/hbci4j-core.jar");
  for (const char* jar :
       {"jaxb-api", "jaxb-runtime", "jaxb-core", "javax.activation", "istack-commons-runtime"})
    classPath += QStringLiteral(":/usr/share/java/%1.jar").arg(QLatin1String(jar));
  for (const QString& part : classPath.split(QLatin1Char(':')))
    if (!QFile::exists(part)) return {};
  QProcess java;
  java.start(QStringLiteral("java"), {QStringLiteral("-cp"), classPath,
                                      QStringLiteral("tests/hbci/parser/oracle/FinTSOracle.java"),
                                      QStringLiteral("pain"), file});
  if (!java.waitForFinished(120000) || java.exitCode() != 0) return {};
  QMap<QString, QString> values;
  const QString prefix = QStringLiteral("order.pain.");
  for (const QString& line : QString::fromLatin1(java.readAllStandardOutput()).split('\n')) {
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (line.startsWith(prefix) && equals > 0)
      values.insert(line.mid(prefix.size(), equals - prefix.size()), line.mid(equals + 1));
  }
  return values;
}
