// The payment-order form's placement: one column with a right-hand column for narrow fields,
// top to bottom, and the height it needs.
#include "KvHbciTransferView.h"

#include "KvAmountEditorView.h"
#include "KvButton.h"
#include "KvColor.h"
#include "KvDateTextView.h"
#include "KvKeyViewChain.h"
#include "KvLabel.h"
#include "KvMultiPartTextField.h"
#include "KvPopUpButton.h"
#include "KvSegmentedControl.h"
#include "KvTextField.h"

#include <cmath>

namespace {
constexpr double M = 20;  // outer margin
constexpr double H = 26;  // label, field and menu height
constexpr double G = 12;  // gap
constexpr double S = 2;   // label to field
// A field starts 28 below the top of its label, the next row 38 below the field, and a full
// warning sign pushes its label 31 to the right.
constexpr double kLabelStep = S + H;
constexpr double kRowStep = H + G;
constexpr double kSignShift = H + 5;

// A null or hidden widget is skipped and keeps its old frame until a layout runs after it is
// shown. That lets controls of different modes be given the same spot below.
template <class W>
void place(W* widget, double x, double y, double w, double h) {
  if (widget && !widget->isHidden()) widget->setFrame(QRectF(x, y, w, h));
}
}  // namespace

// Returns 0 and places nothing before the form exists. Otherwise y runs down the form and each
// block moves it on, so the blocks must stay in visual order.
double KvHbciTransferView::layoutComponents() {
  if (!built_ && !fromAccountPopUpButton_) return 0;
  const double W = width();
  const double CW = W - 2 * M;
  const double HW = std::floor(CW / 2) - std::floor(G / 2);
  // The columns share the width 60 to 40, each giving up half a gap. For W = 540, CW is 500, WW
  // 294, NW 194 and RX 326, so the right column ends at 520, which is W - M. HW is 244, for pairs
  // of equal width.
  const double WW = std::round(double(0.6f) * CW - G / 2);
  const double NW = std::round(double(0.4f) * CW - G / 2);
  const double RX = M + WW + G;
  // One device pixel in logical units: 0.5 at a ratio of 2, never more than 1.
  const double pixel = 1.0 / std::max(1.0, devicePixelRatioF());

  place(fromAccountPopUpButton_, M, M, CW, H);
  double y = M + kRowStep;
  if (isInView(transferSubTypePopUpButton_)) {
    const double half = std::round(W / 2 - M - G / 2);
    place(transferTypePopUpButton_, M, y, half, H);
    place(transferSubTypePopUpButton_, std::round(W / 2 + G / 2), y, half, H);
  } else {
    place(transferTypePopUpButton_, M, y, CW, H);
  }
  y += kRowStep;
  const double dividerY = y;
  place(topDividerView_, 0, y, W, pixel);
  y = y + 1 + G - 8;
  place(empfaengerLabel_, M, y, CW, H);
  place(empfaengerTextField_, M, y + kLabelStep, CW, H);

  y += kRowStep + kLabelStep;
  // A warning sign grows from a point at the middle of the label's height to a square in front
  // of it while the label moves right by the sign and a gap (and back when it goes).
  const auto placeSign = [&](KvButton* sign, KvLabel* label, double x, double width,
                             double progress) {
    // At progress 0.5 the label moves 15.5 right and loses as much width, so its right edge stays
    // put, while the sign is a square of 13 set 6.5 in from x and y. The lambda reads y by
    // reference, so it must be called while y is still this row's label line. A hidden sign gets
    // its frame too, as place() is not used for it.
    const double shift = sign ? kSignShift * progress : 0;
    place(label, x + shift, y, width - shift, H);
    if (!sign) return;
    const QRectF point(std::round(x + H / 2), std::round(y + H / 2), 0, 0);
    const QRectF full(x, y, H, H);
    sign->setFrame(QRectF(point.x() + (full.x() - point.x()) * progress,
                          point.y() + (full.y() - point.y()) * progress, H * progress,
                          H * progress));
  };
  placeSign(ibanSign_, ibanLabel_, M, WW, warningSignProgress(true));
  placeSign(bicSign_, bicLabel_, RX, NW, warningSignProgress(false));
  place(empfKontoLabel_, M, y, CW, H);
  place(blzLabel_, RX, y, CW, H);
  place(ibanTextField_, M, y + kLabelStep, WW, H);
  place(empfKontoTextField_, M, y + kLabelStep, WW, H);
  place(bicTextField_, RX, y + kLabelStep, NW, H);
  place(blzTextField_, RX, y + kLabelStep, NW, H);

  y += kRowStep + kLabelStep;
  place(bankNameLabel_, M, y, WW, H);
  place(betragLabel_, RX, y, HW, H);
  place(bankNameTextField_, M, y + kLabelStep, WW, H);
  place(amountEditor_, RX, y + kLabelStep, NW, H);

  y += kRowStep + kLabelStep;
  place(verwendungszweckLabel_, M, y, CW, H);
  y += kLabelStep;
  // Each purpose line takes a full row, even a hidden one, so y ends one row below the last line,
  // where the QR button and the plus-minus control share a row.
  for (KvMultiPartTextField* line : purposeLines_) {
    place(line, M, y, CW, H);
    y += kRowStep;
  }
  place(plusMinusControl_, W - (M + 3 * H), y, 3 * H, 22);
  if (qrButton_ && !qrButton_->isHidden()) {
    const QSizeF size = qrButton_->neededSize();
    qrButton_->setFrame(QRectF(M, y, size.width(), size.height()));
  }
  double last = y;  // the last placed row of the middle section
  if (isInView(executionDateView_)) {
    y += kRowStep;
    place(ausfuehrungszeitpunktLabel_, M, y, CW, H);
    place(executionDateView_, M, y + kLabelStep, CW, H);
    y += kLabelStep;
    last = y;
  }
  if (isInView(turnusPopUpButton_)) {
    y += kRowStep;
    place(turnusLabel_, M, y, HW, H);
    place(turnusPopUpButton_, M, y + kLabelStep, HW, H);
    place(ausfuehrungstagPopUpButton_, M + HW + G, y + kLabelStep, HW, H);
    y += kLabelStep + kRowStep;
    place(erstmaligLabel_, M, y, HW, H);
    place(letztmaligLabel_, M + HW + G, y, HW, H);
    place(firstDateView_, M, y + kLabelStep, HW, H);
    place(lastDateView_, M + HW + G, y + kLabelStep, HW, H);
    y += kLabelStep;
    last = y;
  }
  // Since last is the top of the final row, kRowStep clears its height and leaves a gap. With two
  // purpose lines and no date controls, last is 403 and the section ends at 441; an execution date
  // adds 66.
  const double E = last + kRowStep;
  place(middleView_, 0, dividerY, W, E - dividerY);
  // This view spans the whole section, so it must lie beneath its siblings or it could cover the
  // controls placed on it.
  if (middleView_) middleView_->lower();
  place(bottomDividerView_, 0, E, W, pixel);
  y = E + G + std::ceil(pixel);

  // The submit button sits beside the TAN method menu, and drops a row when the TAN medium menu
  // takes the right half. With y at 454 the menus are at 482 and the button at 482 or 520.
  double submitRow = y;
  if (tanMethodPopUpButton_ && !tanMethodPopUpButton_->isHidden()) {
    const double T = std::ceil(W / 2) - M - std::round(G / 2);
    const double TX = W - T - M;
    place(tanMethodLabel_.data(), M, y, T, H);
    place(tanMethodPopUpButton_.data(), M, y + kLabelStep, T, H);
    submitRow = y + kLabelStep;
    if (tanMediumPopUpButton_ && !tanMediumPopUpButton_->isHidden()) {
      place(tanMediumLabel_.data(), TX, y, T, H);
      place(tanMediumPopUpButton_.data(), TX, y + H + S, T, H);
      submitRow += kRowStep;
    }
  }
  if (submitButton_ && !submitButton_->isHidden()) {
    const QSizeF size = submitButton_->neededSize();
    submitButton_->setFrame(QRectF(W - M - size.width(), submitRow, size.width(), H));
    neededHeight_ = M + submitRow + H;
  } else {
    neededHeight_ = M + submitRow;
  }
  // Each completed layout renews the Tab order, so controls made since the last one are taken in.
  chainKeyViews();
  return neededHeight_;
}

// Tab walks the form as it reads, row by row and left to right: Qt's own chain follows the order
// the controls were made, and purpose lines, the TAN menus and the controls of other modes are
// made later, wherever a change of mode or account put them.
void KvHbciTransferView::chainKeyViews() {
  const auto key = [](auto* composite) -> QWidget* {
    return composite ? composite->keyView() : nullptr;
  };
  QList<QWidget*> order{fromAccountPopUpButton_,
                        transferTypePopUpButton_,
                        transferSubTypePopUpButton_,
                        empfaengerTextField_,
                        ibanTextField_,
                        empfKontoTextField_,
                        bicTextField_,
                        blzTextField_,
                        bankNameTextField_,
                        key(amountEditor_)};
  for (KvMultiPartTextField* line : purposeLines_) order << line;
  // The QR button comes before the plus-minus buttons because it stands at the left of their
  // common row.
  order << qrButton_;
  if (plusMinusControl_)
    for (qint64 i = 0; i < plusMinusControl_->countOfButtons(); ++i)
      order << plusMinusControl_->buttonAtIndex(quint64(i));
  order << key(executionDateView_) << turnusPopUpButton_ << ausfuehrungstagPopUpButton_
        << key(firstDateView_) << key(lastDateView_) << tanMethodPopUpButton_.data()
        << tanMediumPopUpButton_.data() << submitButton_;
  KvKeyViewChain::chain(order);
}

std::optional<double> KvHbciTransferView::neededHeight() const {
  // With no positive height kept, this runs a real layout, which moves widgets and renews the Tab
  // order despite the const. Before the form is built that gives 0, and the next call tries again.
  // A kept height is as fresh as the last layout.
  if (neededHeight_ <= 0) return const_cast<KvHbciTransferView*>(this)->layoutComponents();
  return neededHeight_;
}

void KvHbciTransferView::colorThemeDidChange() {
  const KvColor background = KvColor::kavaroOrganizerBackgroundColor();
  setBackgroundColor(background.shadowWithLevel(0.075));
  if (middleView_) middleView_->setBackgroundColor(background);
  if (bottomDividerView_) bottomDividerView_->setBackgroundColor(background.shadowWithLevel(0.4));
  if (topDividerView_ && !editMode_)
    topDividerView_->setBackgroundColor(background.shadowWithLevel(0.4));
  QList<KvTextField*> fields{empfaengerTextField_, blzTextField_, ibanTextField_, bicTextField_,
                             empfKontoTextField_};
  for (KvMultiPartTextField* line : purposeLines_) fields << line;
  // This overwrites the text colour of each field, so any colour the character rule sets has to
  // come afterwards.
  for (KvTextField* field : fields)
    if (field) {
      field->cell().setTextColor(KvColor::kavaroTextFieldFontColor());
      field->update();
    }
  reapplyCharacterRule();
}
