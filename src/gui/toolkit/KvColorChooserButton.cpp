/*
 * Draws a colour swatch with a caption and lets the user change the colour through one dialog that
 * these buttons share. A left click or Space leads to openColorPanel, which takes the dialog over
 * from the previous chooser, loads the button's colour into it and shows it. From then on
 * currentColorChanged reaches colorPanelChangedColor, which stores the colour, repaints and
 * performs the action. The pointer behind connectedChooser and each button's panelConnection_ have
 * to change together. Painting works out the caption's size, wrapping and contrast afresh from the
 * current bounds and colour.
 */
#include "KvColorChooserButton.h"

#include <QtCore/QPointer>
#include <QtGui/QFontMetricsF>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QColorDialog>

#include <algorithm>
#include <cmath>

#include "FontTable.h"
#include "KvHelperGui.h"
#include "Localization.h"
#include "ThemePalette.h"

namespace {

// The chooser the shared panel reports to; the panel has a single one.
QPointer<KvColorChooserButton>& connectedChooser() {
  // Handed out by reference so that callers can reassign it; the QPointer becomes null by itself
  // when the chooser is destroyed.
  static QPointer<KvColorChooserButton> chooser;
  return chooser;
}

}  // namespace

KvColorChooserButton::KvColorChooserButton(const QRectF& frame, QWidget* parent)
    : KvButton(frame, parent),
      colorValue_(KvColor::redColor()),
      buttonText_(kvp::tr("_CHANGE_COLOR")) {}

KvColorChooserButton::~KvColorChooserButton() { disconnectFromColorPanel(); }

QColorDialog* KvColorChooserButton::sharedColorPanel() {
  // Built on first use, and again if the dialog has been destroyed meanwhile, since the QPointer
  // is null then.
  static QPointer<QColorDialog> panel;
  if (!panel) {
    panel = new QColorDialog();
    panel->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
    panel->setModal(false);
    panel->setWindowModality(Qt::NonModal);
    kvp::ThemePalette::follow(panel);
  }
  return panel;
}

void KvColorChooserButton::setColor(const KvColor& color) {
  colorValue_ = color;
  update();
}

void KvColorChooserButton::setButtonText(const QString& text) {
  buttonText_ = text;
  update();
}

void KvColorChooserButton::setCaptionFont(const std::optional<QFont>& font) {
  captionFont_ = font;
  update();
}

void KvColorChooserButton::setUsesFontAutoScaling() {
  // Both have to go: a caption font makes captionFontSize ignore fontSize_, and a size above 0
  // would replace the start of 18.
  captionFont_.reset();
  fontSize_ = 0;
  update();
}

void KvColorChooserButton::setAlignment(int alignment) {
  alignment_ = alignment;
  update();
}

bool KvColorChooserButton::isConnectedToColorPanel() const { return connectedChooser() == this; }

void KvColorChooserButton::mousePressEvent(QMouseEvent* event) {
  // Neither tracks nor highlights: the release opens the panel.
  event->accept();
}

void KvColorChooserButton::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton) openColorPanel();
}

void KvColorChooserButton::keyPressEvent(QKeyEvent* event) {
  // Space opens the panel rather than clicking: a click would send the button's action, which
  // announces a picked colour.
  if (event->key() != Qt::Key_Space) {
    KvButton::keyPressEvent(event);
    return;
  }
  event->accept();
  // A held Space repeats its press; the repeats are swallowed so that the panel is opened once.
  if (!event->isAutoRepeat()) openColorPanel();
}

void KvColorChooserButton::keyReleaseEvent(QKeyEvent* event) {
  // Space is kept from KvButton here too, because it never saw the matching press.
  if (event->key() == Qt::Key_Space)
    event->accept();
  else
    KvButton::keyReleaseEvent(event);
}

void KvColorChooserButton::openColorPanel() {
  if (!isEnabled()) return;
  QColorDialog* panel = sharedColorPanel();
  KvColorChooserButton* previous = connectedChooser();
  if (previous && previous != this) {
    QObject::disconnect(previous->panelConnection_);
    previous->panelConnection_ = QMetaObject::Connection();
  }
  // A repeated click on the connected chooser skips this; otherwise the old handle is dropped
  // first, so that one pick cannot arrive twice.
  if (previous != this || !panelConnection_) {
    QObject::disconnect(panelConnection_);
    panelConnection_ = connect(panel, &QColorDialog::currentColorChanged, this,
                               [this](const QColor& color) { colorPanelChangedColor(color); });
  }
  connectedChooser() = this;
  {
    // Showing the button's colour is no pick.
    const QSignalBlocker quiet(panel);
    panel->setCurrentColor(colorValue_.systemColor());
  }
  panel->show();
  panel->raise();
  panel->activateWindow();
}

void KvColorChooserButton::colorPanelChangedColor(const QColor& color) {
  if (!isConnectedToColorPanel() || !color.isValid()) return;
  // Stored before the action runs, so a receiver that reads color() gets the new pick.
  colorValue_ = KvColor::colorWithSystemColor(color);
  update();
  performAction(QVariant::fromValue(static_cast<QObject*>(this)));
}

void KvColorChooserButton::disconnectFromColorPanel() {
  if (!isConnectedToColorPanel()) return;
  QObject::disconnect(panelConnection_);
  panelConnection_ = QMetaObject::Connection();
  if (QColorDialog* panel = sharedColorPanel()) panel->hide();
  connectedChooser() = nullptr;
}

// ---- Drawing --------------------------------------------------------------------------------

QColor KvColorChooserButton::outlineColor() const {
  const KvColor& c = colorValue_;
  // All three components must lie below 0.3 to count as dark: 0.2, 0.2, 0.2 is mixed with white,
  // while pure red (1, 0, 0) is mixed with black because of its red.
  const bool dark = c.red() < 0.3 && c.green() < 0.3 && c.blue() < 0.3;
  return c.avgColorWithColor(dark ? KvColor::whiteColor() : KvColor::blackColor()).systemColor();
}

QColor KvColorChooserButton::captionColor() const {
  const KvColor& c = colorValue_;
  // The sum is split at half of the possible 3: red (1, 0, 0) gives 1 and a white caption, yellow
  // (1, 1, 0) gives 2 and a black one.
  return c.red() + c.green() + c.blue() < 1.5 ? QColor(Qt::white) : QColor(Qt::black);
}

QFont KvColorChooserButton::captionFontOfSize(double size) const {
  const QString name =
      captionFont_ ? kvp::FontTable::fontName(*captionFont_) : kvp::FontTable::systemFontName();
  return kvp::FontTable::fontWithNameOrSystem(name, size);
}

double KvColorChooserButton::captionFontSize() const {
  const QRectF b(bounds());
  const QRectF area = b.marginsRemoved(textInsets_);
  double start = 18;
  // A requested size counts only without a caption font and is cut to whole points, 12.7 to 12.
  if (!captionFont_ && fontSize_ > 0) start = std::floor(fontSize_);
  double size = start;
  // Tries sizes downwards in steps of one and stops at the first fit; a start of 18 allows ten
  // trials, 18 to 9. A start below 9 skips the loop and is returned as it is.
  for (double trial = start; trial >= 9; trial -= 1) {
    size = trial;
    const QRectF r =
        QFontMetricsF(captionFontOfSize(trial))
            .boundingRect(QRectF(0, 0, area.width(), area.height()), Qt::TextWordWrap, buttonText_);
    // A word wider than the area counts as not fitting: the measure leaves it whole and wider
    // than the swatch, where wrapping within the word would have made the caption taller.
    if (r.height() <= area.height() && r.width() <= area.width()) return trial;
  }
  return std::min(size, 9.0);
}

void KvColorChooserButton::drawRect(QPainter& painter, const QRectF& /*dirty*/) {
  const QRectF b(bounds());
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath swatch;
  // The pen is 2 wide and centred on the path, so an inset of 1 makes the outline end exactly at
  // the bounds.
  swatch.addRoundedRect(b.adjusted(1, 1, -1, -1), 4, 4);
  painter.fillPath(swatch, colorValue_.systemColor());
  painter.strokePath(swatch, QPen(outlineColor(), 2));
  if (!buttonText_.isEmpty()) {
    const QRectF area = b.marginsRemoved(textInsets_);
    const QFont font = captionFontOfSize(captionFontSize());
    // Even the least size leaves a word wider than a very narrow swatch: it is broken within
    // the word rather than drawn past the swatch's edges.
    int wrap = Qt::TextWordWrap;
    QRectF measured = QFontMetricsF(font).boundingRect(QRectF(0, 0, area.width(), area.height()),
                                                       wrap, buttonText_);
    if (measured.width() > area.width()) {
      wrap = Qt::TextWrapAnywhere;
      measured = QFontMetricsF(font).boundingRect(QRectF(0, 0, area.width(), area.height()), wrap,
                                                  buttonText_);
    }
    const double cw = std::min(measured.width(), area.width());
    const double ch = measured.height();
    const double top = b.height() / 2 - ch / 2;
    // For a width of 100, a caption 40 wide and side insets of 10, left is 30 when centred, 10 at
    // the left and 50 at the right.
    double left = b.width() / 2 - cw / 2;
    if (alignment_ == 0) left = textInsets_.left();
    if (alignment_ == 1) left = b.width() - cw - textInsets_.right();
    static constexpr Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
    painter.setFont(font);
    painter.setPen(captionColor());
    painter.drawText(QRectF(left, top, cw, ch),
                     wrap | Qt::AlignTop | aligns[std::clamp(alignment_, 0, 2)], buttonText_);
  }
  painter.restore();
}

void KvColorChooserButton::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  drawRect(painter, QRectF(event->rect()));
  if (!hasFocus()) return;
  QPainterPath ring;
  // The outline covers the outer 2 units; at an inset of 4.5 the edge, 4 wide, spans 2.5 to 6.5
  // and stays clear of it.
  ring.addRoundedRect(QRectF(bounds()).adjusted(4.5, 4.5, -4.5, -4.5), 3, 3);
  painter.save();
  painter.setPen(QPen(captionColor(), 4));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(ring);
  painter.restore();
  KvHelperGui::drawFocusRingWithMask(painter, ring);
}
