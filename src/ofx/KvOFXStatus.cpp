/*
 * Turns a parsed STATUS dictionary into code, severity and message and writes the three back, as
 * readable text or as OFX markup.
 */
#include "KvOFXStatus.h"

#include "KvOFXHelper.h"

KvOFXStatus::KvOFXStatus(const QVariantMap& parseDict) : KvOFXAggregate(parseDict) {
  const auto code = textValue(parseDict, QStringLiteral("CODE"));
  const auto severity = textValue(parseDict, QStringLiteral("SEVERITY"));
  // Code and severity are taken together or not at all: with one missing or empty, the code stays
  // 0, the texts stay null and the message is not read.
  if (!code || code->isEmpty() || !severity || severity->isEmpty()) return;
  code_ = quint64(integerValue(*code));
  severity_ = *severity;
  if (const auto message = textValue(parseDict, QStringLiteral("MESSAGE"));
      message && !message->isEmpty())
    message_ = *message;
}

QString KvOFXStatus::description() const {
  QString text = QStringLiteral("Status: ") + QString::number(code_);
  if (!severity_.isEmpty()) text += QStringLiteral(" [") + severity_ + QLatin1Char(']');
  if (!message_.isEmpty()) text += QStringLiteral(" - ") + message_;
  return text;
}

QString KvOFXStatus::ofxString() const {
  QString text = QStringLiteral("<STATUS>\n");
  // Code 0 is written once a severity is set, so code 0 with "INFO" keeps its CODE line, while a
  // default-made status writes none.
  if (!severity_.isNull() || code_ != 0)
    text += QStringLiteral("<CODE>") + QString::number(code_) + close(QStringLiteral("CODE")) +
            QLatin1Char('\n');
  if (!severity_.isEmpty())
    text += QStringLiteral("<SEVERITY>") + KvOFXHelper::escapeOFXText(severity_) +
            close(QStringLiteral("SEVERITY")) + QLatin1Char('\n');
  if (!message_.isEmpty())
    text += QStringLiteral("<MESSAGE>") + KvOFXHelper::escapeOFXText(message_) +
            close(QStringLiteral("MESSAGE")) + QLatin1Char('\n');
  return text + QStringLiteral("</STATUS>\n");
}
