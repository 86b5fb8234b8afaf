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

 private:
  qint64 error_code_ = 0;
  std::optional<qint64> reference_element_;
  std::optional<QString> text_message_;
  std::optional<QStringList> parameter_;
};
