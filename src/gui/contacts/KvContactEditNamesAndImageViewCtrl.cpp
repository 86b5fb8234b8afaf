/*
 * Fills the name fields, the picture and the company checkbox from the pane's contact, places them
 * for showing or editing, and sends edits back to the contact manager. updateFromContact carries
 * data in; the handlers carry it out through editTarget, which lets nothing pass in showing mode.
 * The layout depends on the mode, on isCompany_ and on which of the two main fields are hidden,
 * and updateFromContact sets the last two. So after a change of mode or contact the fields must be
 * filled first and laid out second.
 */
#include "KvContactEditNamesAndImageViewCtrl.h"

#include <QtCore/QPropertyAnimation>
#include <QtCore/QParallelAnimationGroup>

#include <cmath>

#include "KvKeyViewChain.h"
#include "FontTable.h"
#include "KvCContactManager.h"
#include "KvCDContact.h"
#include "KvCheckbox.h"
#include "KvContactEditPaneCtrl.h"
#include "KvContactFieldEditability.h"
#include "KvImageViewEditable.h"
#include "KvNameTypeAhead.h"
#include "KvTextField.h"
#include "Localization.h"
#include "SVGData.h"

namespace {
// The framed input look and the plain text look of the name fields.
const int kInputLook = 1, kTextLook = 2;
}  // namespace

KvContactEditNamesAndImageViewCtrl::KvContactEditNamesAndImageViewCtrl(const QRectF& frame,
                                                                       QWidget* parent)
    : KvView(frame, parent) {
  initializeGuiElements();
}

void KvContactEditNamesAndImageViewCtrl::initializeGuiElements() {
  // The handler is a member pointer, so one lambda can wire six fields to six different methods.
  // The frame is a placeholder until the first layout.
  auto field = [this](const char* placeholder,
                      void (KvContactEditNamesAndImageViewCtrl::*handler)()) {
    auto* made = new KvTextField(QRectF(0, 0, 100, 22));
    made->setPlaceholder(kvp::tr(placeholder));
    made->setControlType(kInputLook);
    made->cell().setTextColor(KvColor::kavaroContactTextFontColor());
    made->setTargetAction(this, [this, handler](KvTextField&) { (this->*handler)(); });
    addSubview(made);
    return QPointer<KvTextField>(made);
  };
  prefixField_ =
      field("_CONTACT_PREFIX", &KvContactEditNamesAndImageViewCtrl::prefixFieldDidChanged);
  suffixField_ =
      field("_CONTACT_SUFFIX", &KvContactEditNamesAndImageViewCtrl::suffixFieldDidChanged);
  nameField_ =
      field("_CONTACT_FIRST_NAME", &KvContactEditNamesAndImageViewCtrl::firstNameDidChanged);
  lastnameField_ =
      field("_CONTACT_LAST_NAME", &KvContactEditNamesAndImageViewCtrl::lastNameDidChanged);
  companyNameField_ =
      field("_CONTACT_COMPANY_NAME", &KvContactEditNamesAndImageViewCtrl::companyNameDidChanged);
  nicknameField_ =
      field("_CONTACT_NICKNAME", &KvContactEditNamesAndImageViewCtrl::nickNameDidChanged);
  auto* image = new KvImageViewEditable(QRectF(0, 0, 100, 82));
  image->setImageChangingDelegate(this);
  addSubview(image);
  imageView_ = image;
  auto* box = new KvCheckbox(QRectF(0, 0, 100, 22));
  box->setTitle(kvp::tr("_CONTACT_COMPANY"));
  box->setTitleColor(KvColor::kavaroContactTextFontColor());
  box->setTargetAction(this, [this](KvCheckbox&) { isCompanyDidChanged(); });
  addSubview(box);
  companyCheckBox_ = box;
  // This chain covers this view alone; the pane later builds a longer one from keyViews() that
  // runs on into the lists and comments.
  KvKeyViewChain::chain(keyViews());
}

QList<QWidget*> KvContactEditNamesAndImageViewCtrl::keyViews() const {
  // Reading order: prefix, suffix, first name, last name, company, nickname, checkbox.
  return {prefixField_,      suffixField_,   nameField_,      lastnameField_,
          companyNameField_, nicknameField_, companyCheckBox_};
}

// Refills the fields but does not move them: the pane calls its animated layout afterwards, so the
// controls glide from the old arrangement to the new one.
void KvContactEditNamesAndImageViewCtrl::setIsEditMode(bool on) {
  if (on == isEditMode_) return;
  isEditMode_ = on;
  updateFromContact();
}

void KvContactEditNamesAndImageViewCtrl::updateFromContact() {
  KvCDContact* contact = pane_ ? pane_->contact() : nullptr;
  QPointer<KvTextField> fields[] = {prefixField_,   suffixField_,      nameField_,
                                    lastnameField_, companyNameField_, nicknameField_};
  // Without a contact the texts, checkbox and picture are emptied, while visibility, look and
  // editability stay as the last contact left them.
  if (!contact) {
    for (KvTextField* f : fields) f->setText(QString(QLatin1String("")));
    companyCheckBox_->setIsON(false);
    imageView_->setImage(QImage());
    isCompany_ = false;
    return;
  }
  // Kept so that the symbol test further down can notice a contact that turned from person to
  // company or back.
  const bool wasCompany = isCompany_;
  isCompany_ = !contact->is_person();
  if (isEditMode_) {
    // Here the name field holds the first name alone, while in showing mode it holds a composed
    // name. The text therefore has to be set again on every change of mode.
    nameField_->setText(contact->first_name());
    companyNameField_->setText(contact->company_name());
    for (KvTextField* f : fields) {
      f->show();
      kvSetFieldEditable(f, true);
    }
    companyCheckBox_->show();
    nameField_->setControlType(kInputLook);
    companyNameField_->setControlType(kInputLook);
    imageView_->setIsEditable(true);
  } else {
    // Takes the first text that is not empty: with no company name and the nickname "Bo" the line
    // reads "Bo". If all are empty, the localized "without name" text stands in, so the main line
    // is not blank.
    auto firstNonEmpty = [](std::initializer_list<QString> texts) {
      for (const QString& t : texts)
        if (!t.isEmpty()) return t;
      return kvp::tr("_CONTACT_WITHOUT_NAME");
    };
    // The main line stays visible and the other one is hidden when it has no text. The layout
    // reads this hidden state to choose between one and two lines.
    if (isCompany_) {
      companyNameField_->setText(firstNonEmpty({contact->company_name(), contact->nick_name(),
                                                contact->representation_name_with_other_names()}));
      companyNameField_->show();
      const QString full = contact->full_name();
      nameField_->setText(full);
      nameField_->setHidden(full.isEmpty());
    } else {
      nameField_->setText(
          firstNonEmpty({contact->representation_name_no_nickname(), contact->nick_name(),
                         contact->representation_name_with_other_names()}));
      nameField_->show();
      companyNameField_->setText(contact->company_name());
      companyNameField_->setHidden(contact->company_name().isEmpty());
    }
    nameField_->setControlType(kTextLook);
    companyNameField_->setControlType(kTextLook);
    for (KvTextField* f :
         {prefixField_.data(), suffixField_.data(), lastnameField_.data(), nicknameField_.data()})
      f->hide();
    companyCheckBox_->hide();
    imageView_->setIsEditable(false);
    for (KvTextField* f : fields) kvSetFieldEditable(f, false);
  }
  // These fields are filled even while hidden, so they hold the contact's current values in both
  // modes.
  prefixField_->setText(contact->name_prefix());
  suffixField_->setText(contact->name_suffix());
  lastnameField_->setText(contact->last_name());
  nicknameField_->setText(contact->nick_name());
  companyCheckBox_->setIsON(isCompany_);
  const QImage picture = contact->image();
  if (!picture.isNull()) imageView_->setImage(picture);

  const QString symbol = isCompany_ ? QStringLiteral("svg/contact_company.svg")
                                    : QStringLiteral("svg/contact_person.svg");
  const auto* standardName = std::get_if<QString>(&imageView_->standardImageObject());
  const KvColor color = contact->colorObject().value_or(KvColor(0.1, 0.1, 0.1, 1.0));
  // The symbol is set when there is none yet, as after contactChanged, or when the kind of contact
  // flipped. Person to company: wasCompany is false, isCompany_ true and the old name is the
  // person symbol, so the company symbol goes in. A symbol that already matches is left alone.
  if ((std::holds_alternative<std::monostate>(imageView_->standardImageObject()) ||
       wasCompany != isCompany_) &&
      !(standardName && *standardName == symbol)) {
    imageView_->setColor(color);
    imageView_->setStandardImageObject(symbol);
  }
  // Covers a new colour with an unchanged symbol, which the block above passes over. A standard
  // image that is not a symbol name is not touched.
  if (std::holds_alternative<QString>(imageView_->standardImageObject()) &&
      imageView_->color() != color) {
    imageView_->setColor(color);
    if (imageView_->standardImageObjectShown()) {
      // The shown symbol takes the contact's colour.
      imageView_->setStandardImageObject(std::monostate());
      imageView_->setStandardImageObject(symbol);
    }
  }
  // Comes last, when the symbol and its colour are already settled.
  if (picture.isNull()) imageView_->useStandardImageObject();
}

// The pane calls this between taking a new contact and updateFromContact. Emptying the standard
// image makes the symbol test there succeed even if both contacts are of the same kind, and the
// old picture does not linger.
void KvContactEditNamesAndImageViewCtrl::contactChanged() {
  imageView_->setStandardImageObject(std::monostate());
  imageView_->setSvgData(nullptr);
  imageView_->setImage(QImage());
}

void KvContactEditNamesAndImageViewCtrl::initialFirstResponderToFirstNameTextField() {
  KvNameTypeAhead::editName(nameField_);
}

// A mere move needs no layout, since the controls are placed relative to this view.
void KvContactEditNamesAndImageViewCtrl::setFrame(const QRectF& frame) {
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized && !deactivateAutoLayoutOnFrameChange_) layoutSubviewsAnimated(false);
}

// Without the flag, setFrame would put the controls at their final places at once and leave
// nothing to animate. The layout runs even when the size is unchanged, which a change of mode
// relies on.
void KvContactEditNamesAndImageViewCtrl::setFrameAnimated(const QRectF& frame, bool animated) {
  deactivateAutoLayoutOnFrameChange_ = true;
  setFrame(frame);
  deactivateAutoLayoutOnFrameChange_ = false;
  layoutSubviewsAnimated(animated);
}

void KvContactEditNamesAndImageViewCtrl::layoutSubviewsAnimated(bool animated) {
  if (!nameField_) return;
  // Stopping before the end emits no finished signal, so the old end frames are not applied.
  if (animation_) animation_->stop();
  const QRectF b = bounds();
  // The picture column is 100 wide with a gap of 8. At a width of 300 from x 0, X is 8, T is 116
  // and F is 176, so the texts end at 292 and leave a margin of 8.
  const double X = b.x() + 8, Y = b.y() + 8, T = X + 108, F = b.width() - 124;
  QList<std::pair<QWidget*, QRectF>> frames;
  if (!isEditMode_) {
    // Centres the text on the picture, which spans 8 to 90 when Y is 8. One line stands at 38 to
    // 60, two at 23 to 45 and 53 to 75; the middle is 49 in each case.
    const double L = (nameField_->isHidden() || companyNameField_->isHidden()) ? std::floor(Y + 30)
                                                                               : std::floor(Y + 15);
    QRectF first(T, L, F, 22), second(T, L + 30, F, 22);
    const QRectF nameFrame = isCompany_ ? second : first;
    const QRectF companyFrame = isCompany_ ? first : second;
    // The hidden fields wait on the name line, so on entering edit mode they slide out from there
    // into their columns.
    frames = {{nameField_, nameFrame},
              {lastnameField_, nameFrame},
              {prefixField_, nameFrame},
              {suffixField_, nameFrame},
              {companyNameField_, companyFrame},
              {nicknameField_, nameFrame},
              {imageView_, QRectF(X, Y, 100, 82)}};
    companyCheckBox_->setFrame(QRectF(X, Y + 60, 100, 22));
  } else {
    // Two equal columns 8 apart: F of 176 gives C = 80 and, with T at 116, T2 = 204. The picture
    // shrinks to a height of 52 to leave room for the checkbox at Y + 60.
    const double C = std::floor(F / 2 - 8), T2 = T + C + 8;
    frames = {
        {nameField_, QRectF(T, Y + 30, C, 22)},        {lastnameField_, QRectF(T2, Y + 30, C, 22)},
        {prefixField_, QRectF(T, Y, C, 22)},           {suffixField_, QRectF(T2, Y, C, 22)},
        {companyNameField_, QRectF(T, Y + 60, C, 22)}, {nicknameField_, QRectF(T2, Y + 60, C, 22)},
        {imageView_, QRectF(X + 18, Y, 63, 52)}};
    companyCheckBox_->setFrame(QRectF(X, Y + 60, 100, 22));
  }
  if (!animated || !isVisible()) {
    for (const auto& [view, frame] : frames)
      if (auto* v = kvp::ViewInterface::viewOf(view)) v->setFrame(frame);
    return;
  }
  // One animation of 0.25 s; the frames are exact at its end.
  auto* group = new QParallelAnimationGroup(this);
  for (const auto& [view, frame] : frames) {
    // With no start value set, the move begins at the current geometry. That property holds whole
    // pixels, hence the rounding here and the exact frames set at the end.
    auto* move = new QPropertyAnimation(view, "geometry", group);
    move->setDuration(250);
    move->setEndValue(frame.toRect());
  }
  // Guarded pointers, because a view may be deleted while the animation runs.
  QList<std::pair<QPointer<QWidget>, QRectF>> ends;
  for (const auto& [view, frame] : frames) ends << std::make_pair(QPointer<QWidget>(view), frame);
  connect(group, &QAbstractAnimation::finished, this, [ends] {
    for (const auto& [view, frame] : ends)
      if (auto* v = kvp::ViewInterface::viewOf(view.data())) v->setFrame(frame);
  });
  animation_ = group;
  group->start(QAbstractAnimation::DeleteWhenStopped);
}

// The mode test matters because in showing mode the name field may hold a full name or a
// substitute text, which must not be stored as a first name. The pane ends a running edit before
// it switches the mode, so the last text still passes. The out parameters count only when the
// result is true.
bool KvContactEditNamesAndImageViewCtrl::editTarget(KvCContactManager*& manager,
                                                    KvCDContact*& contact) const {
  if (!isEditMode_ || !pane_) return false;
  manager = pane_->contactManager();
  contact = pane_->contact();
  return manager && contact;
}

// Generates one handler per field: it hands the field's current text to the matching manager
// setter, or does nothing when editTarget refuses.
#define KV_NAME_HANDLER(method, field, call)          \
  void KvContactEditNamesAndImageViewCtrl::method() { \
    KvCContactManager* manager = nullptr;             \
    KvCDContact* contact = nullptr;                   \
    if (!editTarget(manager, contact)) return;        \
    manager->call(field->text(), contact);            \
  }
KV_NAME_HANDLER(prefixFieldDidChanged, prefixField_, setNamePrefixForContact)
KV_NAME_HANDLER(suffixFieldDidChanged, suffixField_, setNameSuffixForContact)
KV_NAME_HANDLER(firstNameDidChanged, nameField_, setFirstNameForContact)
KV_NAME_HANDLER(lastNameDidChanged, lastnameField_, setLastNameForContact)
KV_NAME_HANDLER(companyNameDidChanged, companyNameField_, setCompanyNameForContact)
KV_NAME_HANDLER(nickNameDidChanged, nicknameField_, setNicknameForContact)
#undef KV_NAME_HANDLER

void KvContactEditNamesAndImageViewCtrl::isCompanyDidChanged() {
  // The checkbox says company but the contact stores is_person, so the value is negated here and
  // negated back in updateFromContact.
  KvCContactManager* manager = nullptr;
  KvCDContact* contact = nullptr;
  if (!editTarget(manager, contact)) return;
  manager->setIsPersonForContact(!companyCheckBox_->isON(), contact);
}

void KvContactEditNamesAndImageViewCtrl::imageViewDidChangeImage(KvImageViewEditable& /*view*/,
                                                                 const QImage& image) {
  KvCContactManager* manager = nullptr;
  KvCDContact* contact = nullptr;
  if (!editTarget(manager, contact)) return;
  manager->setImageForContact(image, contact);
}
