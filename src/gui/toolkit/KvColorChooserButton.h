#pragma once

#include <QtCore/QMarginsF>
#include <QtCore/QMetaObject>
#include <QtGui/QFont>

#include <optional>

#include "KvButton.h"

class QColorDialog;

// A button showing a colour as a rounded swatch with a caption in a contrasting colour. A click
// connects the one shared colour panel of the application to this button (only the last clicked
// chooser hears it) and every colour picked there is stored and sent to the button's action.
// Main thread only.
class KvColorChooserButton : public KvButton {
 public:
  explicit KvColorChooserButton(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvColorChooserButton() override;

  // The application's shared colour panel: non-modal, without buttons, in the theme's palette.
  static QColorDialog* sharedColorPanel();

  const KvColor& color() const { return colorValue_; }
  void setColor(const KvColor& color);
  const QString& buttonText() const { return buttonText_; }
  void setButtonText(const QString& text);
  const QMarginsF& textInsets() const { return textInsets_; }
  double fontSize() const { return fontSize_; }
  void setFontSize(double size) { fontSize_ = size; }
  // The caption's font; none (the start) lets the caption take the largest size that fits.
  const std::optional<QFont>& captionFont() const { return captionFont_; }
  void setCaptionFont(const std::optional<QFont>& font);
  void setUsesFontAutoScaling();
  // 0 left, 1 right, 2 centred.
  int alignment() const { return alignment_; }
  void setAlignment(int alignment);

  // Connects the shared colour panel to this button and shows it with the button's colour: what
  // a click does, and Space while the button has the keyboard.
  void openColorPanel();
  bool isConnectedToColorPanel() const;
  void colorPanelChangedColor(const QColor& color);
  void disconnectFromColorPanel();

  // The caption's size in points: from 18 (or the requested size) down to the first whose
  // wrapped caption fits the text area (its height, and its width: no word wider), never below 9.
  double captionFontSize() const;
  QColor captionColor() const;
  QColor outlineColor() const;

  void drawRect(QPainter& painter, const QRectF& dirty) override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  // The focus ring lies on the swatch, inside its outline, edged in the caption's contrasting
  // colour: a ring along the edge would vanish into the outline of a dark swatch or one of the
  // focus colour.
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont captionFontOfSize(double size) const;

  KvColor colorValue_;
  QString buttonText_;
  QMarginsF textInsets_{10, 4, 10, 4};  // left, top, right, bottom
  double fontSize_ = 0;
  std::optional<QFont> captionFont_;
  int alignment_ = 2;
  QMetaObject::Connection panelConnection_;
};
