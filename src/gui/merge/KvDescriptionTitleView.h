#pragma once

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include "KvView.h"

class KvLabel;

// One labelled value of a merge question: a description (the property's name) and its value,
// either side by side (description left, value flush right, both centred vertically; control
// style 0) or stacked (description above the value; any other style), where the value may also be
// a list of texts one below the other. Texts are shown as plain text. Main thread only.
class KvDescriptionTitleView : public KvView {
 public:
  // Font styles: 1 small (both 12 pt), 2 medium (description 15 pt, value 12 pt); others keep
  // the fonts.
  explicit KvDescriptionTitleView(const QRectF& frame = QRectF(), int fontStyle = 0,
                                  QWidget* parent = nullptr);
  ~KvDescriptionTitleView() override;

  void setStyle(int fontStyle);
  void setDescription(const QString& text);
  QString description() const;
  // The single value; an empty text shows no value (a row never keeps an earlier value).
  void setTitle(const QString& text);
  // The single value's text; null in list mode.
  QString title() const;
  // The list of values; surplus labels of an earlier, longer list are dropped.
  void setTitles(const QStringList& texts);
  QStringList titles() const;
  void setDescriptionTextColor(const KvColor& color);
  void setTitleTextColor(const KvColor& color);
  int controlStyle() const { return controlStyle_; }
  void setControlStyle(int style) { controlStyle_ = style; }
  int currentLabelMode() const { return labelMode_; }

  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;
  void layoutSubviews() override;
  std::optional<double> neededHeight() const override;
  std::optional<double> neededHeightForWidth(double width) const override;

 private:
  KvLabel* newValueLabel();
  void leaveListMode();

  QPointer<KvLabel> descriptionLabel_;
  QPointer<KvLabel> titleLabel_;
  QList<QPointer<KvLabel>> titleLabels_;
  int controlStyle_ = 0;
  int labelMode_ = 0;
};
