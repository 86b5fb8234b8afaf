#pragma once

#include "KvView.h"

#include <QtCore/QPointer>

#include <memory>

class KvImageView;
class KvLabel;
class SVGData;

// One row of an import selection list: an icon and a name. In the selected style (1) the name
// and an SVG icon are white, otherwise in the normal text colour; a bitmap keeps its colours.
class KvImportSelectionCellView : public KvView {
 public:
  explicit KvImportSelectionCellView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvImportSelectionCellView() override;

  KvImageView* selectionImageView() const;
  QString name() const;
  void setName(const QString& name);
  // An SVG icon drawn in the row's text colour.
  void setIconSvg(std::shared_ptr<SVGData> svg);
  void setIconImage(const QImage& image);
  void setBackgroundStyle(int style);
  int backgroundStyle() const { return style_; }

  void setFrame(const QRectF& frame) override;
  void layoutSubviews() override;

 private:
  void applyColors();

  QPointer<KvImageView> selectionImageView_;
  QPointer<KvLabel> selectionNameLabel_;
  std::shared_ptr<SVGData> svg_;
  int style_ = 0;
};
