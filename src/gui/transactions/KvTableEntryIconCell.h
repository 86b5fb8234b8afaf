#pragma once

#include <QtCore/QString>
#include <QtGui/QImage>

#include <optional>

#include "KvColor.h"
#include "KvTableBasisEntryCell.h"

class KvButton;
class KvImageView;

// The cells that show one 14-point symbol filling the cell (flag, reconcile state, attachments,
// recurring rule), some with a borderless button over it. Symbol and button exist only while the
// cell shows content; without content both go and come back anew with the next content.
class KvTableEntryIconCell : public KvTableBasisEntryCell {
 public:
  explicit KvTableEntryIconCell(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

  KvImageView* imageView() const { return imageView_; }
  KvButton* button() const { return button_; }
  // The symbol shown and its colour (empty while none).
  const QString& symbolName() const { return symbolName_; }
  const std::optional<KvColor>& symbolColor() const { return symbolColor_; }

  void updateDataFromSplitRemainderObject() override { showSymbol(QString(), KvColor()); }

  // A symbol of the resources' SVG folder, or the drawn stand-in of one the resources lack.
  static QImage symbolImage(const QString& name, const KvColor& color, const QSizeF& size,
                            double ratio, const std::optional<KvColor>& border = std::nullopt);

 protected:
  // Shows the symbol in the colour (and a border colour), building image view and button when
  // missing; an empty name removes both.
  void showSymbol(const QString& name, const KvColor& color,
                  const std::optional<KvColor>& border = std::nullopt);
  // The button's action; none: the cell has no button.
  virtual bool hasButton() const { return true; }
  virtual void buttonAction() {}
  // Selected symbols take the selected font colour, others the check-box colour.
  KvColor selectionColor() const;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void drawSymbol();

  KvImageView* imageView_ = nullptr;
  KvButton* button_ = nullptr;
  QString symbolName_;
  std::optional<KvColor> symbolColor_;
  std::optional<KvColor> borderColor_;
};
