/*
 * Builds the form for one bank challenge and hands on at most one answer. The constructor creates
 * the child widgets from the text and the optional data, and layoutComponents stacks them from top
 * to bottom. Submitting asks the target about the TAN: an accepted one goes straight to handOnTan,
 * a refused one opens a warning whose send button gets there through a short timer. Submit, timer
 * and cancel share answered_, so whichever answers first turns the others into no-ops. A prompt
 * built without target or text has no widgets, which is why methods test their pointers first.
 */
#include "KvHbciTANChallengeView.h"

#include "KvPromptFocus.h"
#include "KvAlert.h"
#include "KvButton.h"
#include "KvColor.h"
#include "KvError.h"
#include "KvHBCI_HHD_UC_Challenge.h"
#include "KvHbciOpticalTANChallengeView.h"
#include "KvHbciTanLengthRule.h"
#include "KvHbciTanPromptResultProtocol.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvSegmentedControl.h"
#include "KvTextField.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "SVGData.h"
#include "UserDefaults.h"
#include "KvWorkWindow.h"
#include "SecureBuffer.h"

#include <QtCore/QBuffer>
#include <QtCore/QTimer>
#include <QtGui/QImageReader>

#include <cmath>

namespace {

// Submitting writes these keys and the next prompt's constructor reads them; a renamed key would
// lose the user's stored setting.
const QString kWidthKey = QStringLiteral("HBCI.OpticalTanView.Width");
const QString kHeightKey = QStringLiteral("HBCI.OpticalTanView.Height");
const QString kSpeedKey = QStringLiteral("HBCI.OpticalTanView.Speed");
constexpr double kMargin = 10;
constexpr double kElementHeight = 22;
// A photo is shown in a square of this side whatever its pixel size; the image view keeps the
// proportions.
constexpr double kPhotoSide = 214;

// One value shared by all prompts: the constructor overwrites it, and buildOpticalView reads it
// through initialOpticalSize.
QSizeF& sharedInitialOpticalSize() {
  static QSizeF size(250, 140);
  return size;
}

KvLabel* makeLabel(QWidget* parent, const QString& text, Qt::Alignment alignment) {
  auto* label = new KvLabel(QRectF(), parent);
  label->setText(text);
  label->setAlignment(alignment);
  label->setLineBreakMode(0);
  label->show();
  return label;
}

KvView* makeBox(QWidget* parent, const KvColor& color) {
  auto* view = new KvView(QRectF(), parent);
  view->setBackgroundColor(color);
  view->show();
  return view;
}

// Half-way to white on a light theme; on a dark one that grey would swallow the theme's light
// text, so the row is only a little lighter there.
KvColor tanRowColor() {
  const KvColor background = KvColor::kavaroOrganizerBackgroundColor();
  return background.highlightWithLevel(background.systemColor().lightnessF() < 0.5 ? 0.08 : 0.5);
}

KvColor dividerColor() { return KvColor::lightGrayColor().colorWithNewAlpha(0.4); }

}  // namespace

// The pairs are applied one after the other over the whole text, so a later pair sees what the
// earlier ones left.
const QList<QPair<QString, QString>>& KvHbciTANChallengeView::challengeTextReplacements() {
  static const QList<QPair<QString, QString>> table = {
      {QStringLiteral("<br>"), QStringLiteral("\n")},
      {QStringLiteral("<b>"), QString()},
      {QStringLiteral("</b>"), QString()},
      {QStringLiteral("<i>"), QString()},
      {QStringLiteral("</i>"), QString()},
      {QStringLiteral("<li>"), QString()},
      {QStringLiteral("</li>"), QStringLiteral("\n")},
      {QStringLiteral("<ul>"), QStringLiteral("\n")},
      {QStringLiteral("</ul>"), QStringLiteral("\n")},
      {QStringLiteral("<ol>"), QStringLiteral("\n")},
      {QStringLiteral("</ol>"), QStringLiteral("\n")},
  };
  return table;
}

// Matching is exact and case-sensitive, so "<BR>" stays in the text. "<ul><li>A</li></ul>" becomes
// a line break, "A" and two line breaks.
QString KvHbciTANChallengeView::cleanedChallengeText(const QString& bankText) {
  QString text = bankText;
  for (const auto& [from, to] : challengeTextReplacements())
    text.replace(from, to, Qt::CaseSensitive);
  return text;
}

// The digit test runs on the cleaned text, so "<b>042</b>" counts as the number 042 and is put
// into the sentence. Any character outside 0 to 9, even a space, returns the text as it is.
QString KvHbciTANChallengeView::shownChallengeText(const QString& bankText) {
  const QString cleaned = cleanedChallengeText(bankText);
  for (const QChar c : cleaned)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return cleaned;
  return kvp::tr("_HBCI_TAN_CHALLENGE_ITAN_PROMPT").arg(cleaned);
}

std::optional<QByteArray> KvHbciTANChallengeView::dataContainsPNGData(const QByteArray& data) {
  if (data.size() <= 5) return std::nullopt;
  static const QByteArray signature("\x89PNG", 4);
  // The signature must be followed by at least two more bytes: in 10 bytes it is found at offset 4
  // but no longer at 5. Bytes before it are cut off.
  for (qsizetype at = 0; at + 6 <= data.size(); ++at)
    if (data.sliced(at, 4) == signature) return data.sliced(at);
  return std::nullopt;
}

QImage KvHbciTANChallengeView::photoFromPNGData(const QByteArray& png) {
  QBuffer buffer;
  buffer.setData(png);
  if (!buffer.open(QIODevice::ReadOnly)) return QImage();
  QImageReader reader(&buffer, "png");
  // The header's size is checked before anything is decoded: the bank's data decides it.
  const QSize size = reader.size();
  // An invalid size means the header could not be read. One side over the limit is enough to
  // refuse the picture, so 5000 × 10 is refused too.
  if (!size.isValid() || size.isEmpty() || size.width() > kMaxPhotoSide ||
      size.height() > kMaxPhotoSide)
    return QImage();
  // The allocation limit holds for the whole process, so the former value is put back right after
  // the read. At four bytes a pixel the largest accepted picture, 4096 × 4096, takes exactly 64
  // MiB.
  const int previousLimit = QImageReader::allocationLimit();
  QImageReader::setAllocationLimit(kPhotoAllocationLimitMiB);
  QImage image = reader.read();
  QImageReader::setAllocationLimit(previousLimit);
  return image;
}

QSizeF KvHbciTANChallengeView::initialOpticalSize() { return sharedInitialOpticalSize(); }

KvHbciTANChallengeView::KvHbciTANChallengeView(
    const QRectF& frame, KvHbciTanPromptResultProtocol* tanResultTarget,
    const QString& challengeMessage, const std::optional<QByteArray>& opticalChallengeData,
    QWidget* parent)
    : KvView(frame, parent), target_(tanResultTarget) {
  // Returning here leaves the child pointers null; layoutComponents then reports height 0 and the
  // submit and focus calls do nothing.
  if (!target_ || challengeMessage.isNull()) return;
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  // Set back to the default first, so that a size left by an earlier prompt does not survive when
  // nothing usable is stored.
  sharedInitialOpticalSize() = QSizeF(250, 140);
  const double storedWidth = defaults.doubleForKey(kWidthKey);
  const double storedHeight = defaults.doubleForKey(kHeightKey);
  // Both values must be set. A prompt without an optical view stores 0 × 0, which ends up as the
  // default size here.
  if (storedWidth != 0 && storedHeight != 0)
    sharedInitialOpticalSize() = QSizeF(storedWidth, storedHeight);
  const double storedSpeed = defaults.doubleForKey(kSpeedKey);

  // Qt draws later siblings on top, so the row's background is created before the label and the
  // field that lie on it.
  tanRowBackground_ = makeBox(this, tanRowColor());
  titleLabel_ = makeLabel(this, kvp::tr("_HBCI_INSTITUTE_MESSAGE"), Qt::AlignLeft);
  authorizationLabel_ = makeLabel(this, kvp::tr("_HBCI_AUTHORIZATION_REQUIRED"), Qt::AlignHCenter);
  QFont bold = authorizationLabel_->font();
  bold.setBold(true);
  authorizationLabel_->setFont(bold);
  // The label draws its text as it is: tags the replacements leave are shown, never rendered.
  textLabel_ = makeLabel(this, shownChallengeText(challengeMessage), Qt::AlignLeft);

  if (opticalChallengeData && !opticalChallengeData->isEmpty())
    buildOpticalView(*opticalChallengeData, storedSpeed);

  topDivider_ = makeBox(this, dividerColor());
  bottomDivider_ = makeBox(this, dividerColor());
  enterTanLabel_ = makeLabel(this, kvp::tr("_HBCI_ENTER_TAN"), Qt::AlignHCenter);
  tanField_ = new KvTextField(QRectF(0, 0, 200, kElementHeight), this);
  tanField_->setControlType(0);
  tanField_->show();
  sendButton_ = new KvButton(QRectF(0, 0, 100, kElementHeight), this);
  sendButton_->setControlType(0);
  sendButton_->setText(kvp::tr("_HBCI_SUBMIT_TAN"));
  sendButton_->setActionForTarget(QStringLiteral("submitBtnClicked:"), this,
                                  [this](const QVariant&) { submitBtnClicked(); });
  sendButton_->show();
  sendButton_->setKeyEquivalent(QStringLiteral("\r"));
  cancelButton_ = new KvButton(QRectF(0, 0, 100, kElementHeight), this);
  cancelButton_->setControlType(0);
  cancelButton_->setText(kvp::tr("_CANCEL"));
  cancelButton_->setKeyEquivalent(QStringLiteral("\x1b"));
  cancelButton_->setActionForTarget(QStringLiteral("cancelBtnClicked:"), this,
                                    [this](const QVariant&) { cancelBtnClicked(); });
  cancelButton_->show();
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { colorThemeDidChange(); }, this);
  layoutComponents();
}

// The alert's result handler is removed before the alert is closed, so that closing cannot call
// back into a prompt that is being destroyed.
KvHbciTANChallengeView::~KvHbciTANChallengeView() {
  if (checkAlert_) {
    checkAlert_->setResultHandler({});
    checkAlert_->close();
  }
  if (tanField_) {
    // QString copies may share one buffer, and writing to a shared one detaches it. The field is
    // therefore emptied before the copy is wiped.
    QString left = tanField_->text();
    tanField_->setText(QString());
    kvp::SecureBuffer::wipe(left);
  }
}

// Data with a PNG signature is treated as a photo and nothing else: if the picture cannot be used,
// it is not tried as a flicker code. Other data is parsed as a flicker code, and the size and
// speed controls are built for that case alone.
void KvHbciTANChallengeView::buildOpticalView(const QByteArray& data, double storedSpeed) {
  if (const auto png = dataContainsPNGData(data)) {
    const QImage photo = photoFromPNGData(*png);
    if (photo.isNull()) return;  // the text alone: a picture we cannot read safely
    auto* view = new KvImageView(QRectF(0, 0, kPhotoSide, kPhotoSide), this);
    view->setKeepAspectRatio(true);
    view->setImage(photo);
    view->show();
    opticalView_ = view;
    return;
  }
  auto challenge = std::make_shared<const KvHBCI_HHD_UC_Challenge>(data);
  // A code no generator can read is not shown: the user keeps the text.
  if (challenge->HHD_UC_data().isEmpty()) return;
  // Created before the flicker view so that it lies behind it; layoutComponents stretches it over
  // the full width at the code's height.
  flickerStrip_ = makeBox(this, KvColor::blackColor());
  auto* flicker =
      new KvHbciOpticalTANChallengeView(QRectF(QPointF(0, 0), initialOpticalSize()), this);
  // Without a stored speed above 0 the flicker view keeps its own interval.
  if (storedSpeed > 0) flicker->setTimerIntervall(storedSpeed);
  flicker->setHHD_UC_Challenge(std::move(challenge));
  flicker->show();
  opticalView_ = flicker;

  sizeControl_ = new KvSegmentedControl(QRectF(0, 0, 240, kElementHeight), this);
  sizeControl_->buttonsShouldStaySelected(false);
  sizeControl_->setButtonsBackgroundColor(KvColor::whiteColor());
  sizeControl_->setSegmentedStyle(1);
  const struct {
    const char* icon;
    const char* action;
    void (KvHbciTANChallengeView::*handler)();
  } segments[] = {
      {"wider", "increaseTanImageBtnClicked:", &KvHbciTANChallengeView::increaseTanImageBtnClicked},
      {"narrower",
       "decreaseTanImageBtnClicked:", &KvHbciTANChallengeView::decreaseTanImageBtnClicked},
      {"fast",
       "increaseFlickerSpeedBtnClicked:", &KvHbciTANChallengeView::increaseFlickerSpeedBtnClicked},
      {"slow",
       "decreaseFlickerSpeedBtnClicked:", &KvHbciTANChallengeView::decreaseFlickerSpeedBtnClicked},
  };
  // The array is gone by the time a button is clicked, so each action keeps its own copy of the
  // handler pointer.
  for (const auto& segment : segments) {
    auto svg = SVGData::svgNamed(QStringLiteral("svg/%1.svg").arg(QLatin1String(segment.icon)));
    KvButton* button = sizeControl_->addButtonWithTitleSvg(
        QString(), svg, QString::fromLatin1(segment.action), this,
        [this, handler = segment.handler](const QVariant&) { (this->*handler)(); });
    if (button) button->setSvgMaxSize(QSizeF(32, 14));
  }
  sizeControl_->show();
}

// opticalView_ holds either a flicker view or a photo; this and photoView tell them apart by type
// and give null for the other kind or for none.
KvHbciOpticalTANChallengeView* KvHbciTANChallengeView::flickerView() const {
  return dynamic_cast<KvHbciOpticalTANChallengeView*>(opticalView_.data());
}

KvImageView* KvHbciTANChallengeView::photoView() const {
  return dynamic_cast<KvImageView*>(opticalView_.data());
}

// Works downwards with y as the next free line. A text 40.2 high is rounded up to 41, so y is 101
// after it. Without an optical view and with an 18 high label, the TAN field starts at 131, the
// bottom divider at 159, and the result is 201: 12 above the buttons, 22 for them and 8 below.
quint64 KvHbciTANChallengeView::layoutComponents() {
  if (!tanField_) return 0;
  const double width = frame().width();
  const double inner = std::round(width - 2 * kMargin);
  authorizationLabel_->setFrame(QRectF(kMargin, 6, inner, kElementHeight));
  titleLabel_->setFrame(QRectF(kMargin, 28, inner, kElementHeight));
  const QSizeF textSize = textLabel_->currentNeededSizeForWidth(width - 2 * kMargin);
  textLabel_->setFrame(QRectF(kMargin, 50, width - 2 * kMargin, std::ceil(textSize.height())));
  double y = 50 + std::ceil(textSize.height()) + 10;
  if (opticalView_) {
    if (sizeControl_) {
      sizeControl_->setFrame(QRectF(std::round(width / 2 - 120), y, 240, kElementHeight));
      y += kElementHeight + 6;
    } else {
      y += 6;
    }
    auto* optical = kvp::ViewInterface::viewOf(opticalView_.data());
    // The optical view keeps the size it has, from its creation or from the size buttons; it is
    // just centred again.
    const QSizeF size = optical->frame().size();
    optical->setFrame(QRectF(width / 2 - size.width() / 2, y, size.width(), size.height()));
    if (flickerStrip_) flickerStrip_->setFrame(QRectF(0, y, width, size.height()));
    y += size.height() + 11;
  }
  // One device pixel thick: 0.5 at a ratio of 2. A ratio that is not positive counts as 1.
  const double ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1;
  topDivider_->setFrame(QRectF(0, y, width, 1 / ratio));
  const double top = y;
  const double labelHeight = std::ceil(enterTanLabel_->currentNeededSizeForWidth(inner).height());
  enterTanLabel_->setFrame(QRectF(kMargin, y + 6, inner, labelHeight));
  y += 6 + labelHeight + 6;
  tanField_->setFrame(QRectF(std::round(width / 2) - 100, y, 200, kElementHeight));
  y += kElementHeight + 6;
  // The row reaches from the top divider to the bottom one, so its height is known only after the
  // field has been placed.
  tanRowBackground_->setFrame(QRectF(0, top, width, y - top));
  bottomDivider_->setFrame(QRectF(0, y, width, 1));
  const double sendWidth = std::ceil(sendButton_->neededWidth());
  sendButton_->setFrame(QRectF(width - sendWidth - kMargin, y + 12, sendWidth, kElementHeight));
  const double cancelWidth = std::ceil(cancelButton_->neededWidth());
  cancelButton_->setFrame(QRectF(kMargin, y + 12, cancelWidth, kElementHeight));
  return quint64(y + 42);
}

bool KvHbciTANChallengeView::makeTanTextFieldFirstResponder() {
  if (!tanField_) return false;
  // Its window may not be the active one (the PIN prompt before it just closed): the prompt
  // takes the keyboard as soon as it shows, and again when the window becomes active.
  KvTextField* field = tanField_;
  KvPromptFocus::focusFirstField(field, [field] { field->becomeFirstResponder(); });
  return true;
}

// In a prompt 400 wide, a view 250 wide at x 75 moves with dx 5 to x 70 and width 260. Shrinking
// from 105 by dx -5 would give 95, so the width becomes 100 and x stays where it was.
void KvHbciTANChallengeView::resizeOpticalTanChallengeViewWidthHeight(double dx, double dy) {
  if (!opticalView_) return;
  auto* optical = kvp::ViewInterface::viewOf(opticalView_.data());
  const QRectF old = optical->frame();
  double x = std::max(0.0, old.x() - dx);
  double newWidth = std::min(old.width() + 2 * dx, frame().width());
  if (newWidth < 100) {
    newWidth = 100;
    x = old.x();
  }
  optical->setFrame(QRectF(x, old.y(), newWidth, old.height() + 2 * dy));
}

void KvHbciTANChallengeView::increaseFlickerSpeedBtnClicked() {
  if (auto* flicker = flickerView()) flicker->increaseBlinkingSpeed();
}

void KvHbciTANChallengeView::decreaseFlickerSpeedBtnClicked() {
  if (auto* flicker = flickerView()) flicker->decreaseBlinkingSpeed();
}

// The size is written even when there is no optical view, as 0 × 0; the constructor takes that as
// nothing stored.
void KvHbciTANChallengeView::storeOpticalSizeAndSpeed() {
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  const QSizeF size =
      opticalView_ ? kvp::ViewInterface::viewOf(opticalView_.data())->frame().size() : QSizeF(0, 0);
  defaults.setDoubleForKey(size.width(), kWidthKey);
  defaults.setDoubleForKey(size.height(), kHeightKey);
  // A photo or a plain text has no speed, so the stored one is left untouched.
  if (auto* flicker = flickerView()) defaults.setDoubleForKey(flicker->timerIntervall(), kSpeedKey);
}

// Size and speed are stored before the TAN is checked, so they are kept even when the user goes
// back to editing.
void KvHbciTANChallengeView::submitBtnClicked() {
  if (!tanField_ || answered_) return;
  storeOpticalSizeAndSpeed();
  if (!target_) return;
  QString tan = tanField_->text();
  if (target_->acceptTan(tan)) {
    handOnTan(std::move(tan));
    return;
  }
  // The warning names lengths only: a warning is written to the error log.
  auto warning = KvError::warningWithTitleDescription(
      kvp::tr("_HBCI_CHECK_TAN"),
      KvHbciTanLengthRule::lengthDescription(tan.size(), target_->expectedMaxTanLength()));
  // This copy is no longer needed: the field still holds the TAN, for editing or for sending it
  // after all.
  kvp::SecureBuffer::wipe(tan);
  warning->addButtonWithNameTargetActionParameterObject(
      kvp::tr("_SEND"), this, [this](QObject*, const QVariant&) { delayedSendBadTanAnyways(); },
      QVariant(), KvErrorButtonDefinition::Destructive);
  if (auto edit = warning->addCancelButton()) edit->setName(kvp::tr("_EDIT"));
  // Submitting again while a warning is open replaces it, so that its lengths match the current
  // text.
  if (checkAlert_) checkAlert_->close();
  // A sheet of the window the prompt is in: the job's progress keeps running behind it.
  checkAlert_ = std::make_shared<KvAlert>(warning);
  if (QWidget* holder = KvWorkWindow::of(this)) checkAlert_->setSheetHolderWindow(holder);
  checkAlert_->show();
}

// The delay lets the button's click return before handOnTan releases the alert it came from.
// Within those 10 ms the prompt may go away or be answered, so both are checked again, and the
// text is read from the field at that moment.
void KvHbciTANChallengeView::delayedSendBadTanAnyways() {
  QPointer<KvHbciTANChallengeView> self(this);
  QTimer::singleShot(10, this, [self] {
    if (!self || !self->tanField_ || self->answered_) return;
    self->handOnTan(self->tanField_->text());
  });
}

// The order matters: answered_ is set and the field emptied before the target is called, so that a
// click arriving during that call cannot send a second TAN.
void KvHbciTANChallengeView::handOnTan(QString tan) {
  answered_ = true;
  tanField_->setText(QString());
  checkAlert_.reset();
  // The target usually releases this prompt while it takes the TAN: nothing of `this` after.
  KvHbciTanPromptResultProtocol* target = target_;
  target->tanEntered(tan);
  // `tan` is this call's own parameter, so it can be wiped even if the prompt is gone by now.
  kvp::SecureBuffer::wipe(tan);
}

// The target is called last because it takes this prompt down. A length warning still open is
// closed by the destructor.
void KvHbciTANChallengeView::cancelBtnClicked() {
  if (!target_ || answered_) return;
  answered_ = true;
  if (tanField_) {
    QString left = tanField_->text();
    tanField_->setText(QString());
    kvp::SecureBuffer::wipe(left);
  }
  target_->cancelTanPrompt();
}

// The row's colour is computed from the theme's background, so it has to be computed anew; the
// dividers keep theirs.
void KvHbciTANChallengeView::colorThemeDidChange() {
  if (tanRowBackground_) tanRowBackground_->setBackgroundColor(tanRowColor());
}
