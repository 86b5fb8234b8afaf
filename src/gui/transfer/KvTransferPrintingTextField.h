#pragma once

#include <QtCore/QString>

#include "KvTextField.h"

// One text field of a transfer form over the form's picture. A value put in through
// setStringValue() loses the field's prefix and suffix (compared on the upper-cased texts) and
// is cut to maxChars characters, counted in grapheme clusters so that a cut never splits an
// accented letter or an emoji. A field that uses boxes draws its text one character per box,
// as it will be printed, while the text fits the box count and the field is not being edited.
// Main thread only.
class KvTransferPrintingTextField : public KvTextField {
 public:
  explicit KvTransferPrintingTextField(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvTransferPrintingTextField() override;

  // 0: no limit.
  quint64 maxChars() const { return maxChars_; }
  void setMaxChars(quint64 maxChars) { maxChars_ = maxChars; }
  quint64 maxBoxes() const { return maxBoxes_; }
  void setMaxBoxes(quint64 maxBoxes) { maxBoxes_ = maxBoxes; }
  bool useBoxes() const { return useBoxes_; }
  void setUseBoxes(bool on) { useBoxes_ = on; }
  // A field type code of the template ("type").
  qint64 textFieldType() const { return textFieldType_; }
  void setTextFieldType(qint64 type) { textFieldType_ = type; }
  qint64 transactionIndex() const { return transactionIndex_; }
  void setTransactionIndex(qint64 index) { transactionIndex_ = index; }
  const QString& prefixString() const { return prefixString_; }
  void setPrefixString(const QString& prefix) { prefixString_ = prefix; }
  const QString& suffixString() const { return suffixString_; }
  void setSuffixString(const QString& suffix) { suffixString_ = suffix; }
  // The platform alignment code of the text: 0 left, 1 right, 2 centre.
  int textAlignment() const { return textAlignment_; }
  void setTextAlignment(int alignment);
  // The field after this one in the key-view loop (not owned); null for none.
  KvTransferPrintingTextField* nextKeyView() const { return nextKeyView_; }
  void setNextKeyView(KvTransferPrintingTextField* next) { nextKeyView_ = next; }

  // The value rule above; a null value changes nothing.
  void setStringValue(const QString& value);
  QString stringValue() const { return text(); }
  // What the rule makes of a value (null for a null value).
  QString filteredValue(const QString& value) const;
  // Whether the text is drawn one character per box now.
  bool drawsBoxes() const;

  // The number of grapheme clusters of the text, and its first `count` clusters.
  static qsizetype characterCount(const QString& text);
  static QString leadingCharacters(const QString& text, qsizetype count);

 protected:
  void textDidChange() override;
  void didBecomeFirstResponder() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  quint64 maxChars_ = 0;
  quint64 maxBoxes_ = 0;
  bool useBoxes_ = false;
  qint64 textFieldType_ = 0;
  qint64 transactionIndex_ = 0;
  int textAlignment_ = 0;
  QString prefixString_;
  QString suffixString_;
  KvTransferPrintingTextField* nextKeyView_ = nullptr;
};
