#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

// One return code of a bank answer: the code, the data element it refers to, its text and its
// parameters (each absent when the bank sent none). A plain value read by the dialog.
class KvHBCIResultBankMessage {
 public:
  qint64 error_code() const { return error_code_; }
  void setError_code(qint64 code) { error_code_ = code; }
  const std::optional<qint64>& reference_element() const { return reference_element_; }
  void setReference_element(const std::optional<qint64>& element) { reference_element_ = element; }
  const std::optional<QString>& text_message() const { return text_message_; }
  void setText_message(const std::optional<QString>& text) { text_message_ = text; }
  const std::optional<QStringList>& parameter() const { return parameter_; }
  void setParameter(const std::optional<QStringList>& parameter) { parameter_ = parameter; }

  // "HBCI(<code>) - <text> (Ref: <element>) Parameter: <p>; <q>;", each part only when present;
  // the GUI shows it for every error of a failed job and the dialog log lists it.
  QString description() const {
    QString text = QStringLiteral("HBCI(%1)").arg(error_code_);
    if (text_message_ && !text_message_->isEmpty()) text += QStringLiteral(" - ") + *text_message_;
    if (reference_element_) text += QStringLiteral(" (Ref: %1)").arg(*reference_element_);
    if (parameter_ && !parameter_->isEmpty()) {
      text += QStringLiteral(" Parameter:");
      for (const QString& p : *parameter_) text += QStringLiteral(" %1;").arg(p);
    }
    return text;
  }

 private:
  qint64 error_code_ = 0;
  std::optional<qint64> reference_element_;
  std::optional<QString> text_message_;
  std::optional<QStringList> parameter_;
};
