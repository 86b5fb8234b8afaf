/*
 * Shows one address-book person in a pane and hands that person to the contacts section for
 * import. The controls exist only between the section's "will move" and "did remove" calls, while
 * view_ is made once in the constructor. The person and the controls may arrive in either order:
 * both paths end in updateFromABContact, which does nothing until the controls are there.
 */
#include "KvContactABImportViewCtrl.h"

#include <cmath>

#include "FontTable.h"
#include "KvButton.h"
#include "KvCAddressBookPerson.h"
#include "KvColor.h"
#include "KvContactPaneView.h"
#include "KvContactsSectionGuiCtrl.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "Localization.h"
#include "SVGData.h"

KvContactABImportViewCtrl::KvContactABImportViewCtrl(const QRectF& frame) {
  view_ = new KvContactPaneView(frame);
  view_->setBackgroundColor(KvColor::kavaroContactContentBackgroundColor2());
  view_->setLayoutFunction([this] { layoutSubviews(); });
}

KvContactABImportViewCtrl::~KvContactABImportViewCtrl() {
  unloadGui();
  // The guarded pointer is null if a Qt parent has already deleted the view, and deleting null
  // does nothing.
  delete view_.data();
}

QWidget* KvContactABImportViewCtrl::contentView() { return view_; }

void KvContactABImportViewCtrl::setABContactWithContactsSectionGuiCtrl(
    std::shared_ptr<const KvCAddressBookPerson> person, KvContactsSectionGuiCtrl* section) {
  person_ = std::move(person);
  section_ = section;
  updateFromABContact();
}

void KvContactABImportViewCtrl::contentViewWillMoveToContactsSectionGuiCtrl(
    KvContactsSectionGuiCtrl* /*section*/) {
  if (guiIsLoaded_ || !view_) return;
  const QRectF b = view_->bounds();
  auto* button = new KvButton(b);
  button->setText(kvp::tr("_CONTACT_IMPORT"));
  button->setActionForTarget(QStringLiteral("importContact:"), view_,
                             [this](const QVariant&) { importContact(); });
  view_->addSubview(button);
  importButton_ = button;
  auto label = [this, &b](double size, bool bold) {
    auto* made = new KvLabel(b);
    made->setFont(bold ? kvp::FontTable::boldSystemFont(size) : kvp::FontTable::systemFont(size));
    made->setTextColor(KvColor::kavaroContactTextFontColor());
    made->setLineBreakMode(4);
    view_->addSubview(made);
    return made;
  };
  firstNameField_ = label(15, true);
  lastNameField_ = label(15, false);
  auto* image = new KvImageView(b);
  view_->addSubview(image);
  imageView_ = image;
  // Must be set before the two calls below, as both return at once while it is false.
  guiIsLoaded_ = true;
  layoutSubviews();
  updateFromABContact();
}

void KvContactABImportViewCtrl::contentViewDidRemoveFromContactsSectionGuiCtrl(
    KvContactsSectionGuiCtrl* /*section*/) {
  unloadGui();
}

void KvContactABImportViewCtrl::unloadGui() {
  if (!guiIsLoaded_) return;
  // Deleting the widgets also clears the guarded pointers, so the accessors answer null until the
  // next load.
  delete importButton_.data();
  delete firstNameField_.data();
  delete lastNameField_.data();
  delete imageView_.data();
  guiIsLoaded_ = false;
}

void KvContactABImportViewCtrl::updateFromABContact() {
  if (!guiIsLoaded_) return;
  const bool shown = bool(person_);
  for (QWidget* control :
       std::initializer_list<QWidget*>{imageView_, importButton_, firstNameField_, lastNameField_})
    control->setHidden(!shown);
  if (!person_) return;
  const QImage image = person_->image();
  if (!image.isNull()) {
    imageView_->setImage(image);
  } else {
    std::shared_ptr<SVGData> svg =
        SVGData::svgNamed(person_->is_company_contact() ? QStringLiteral("svg/contact_company.svg")
                                                        : QStringLiteral("svg/contact_person.svg"));
    if (svg) svg->setMainColor(KvColor::kavaroContactTextFontColor().systemColor());
    // Without a symbol an empty image is set, or the picture of the person shown before would
    // remain.
    if (svg)
      imageView_->setSvgData(svg);
    else
      imageView_->setImage(QImage());
  }
  const QString first = person_->first_name(), last = person_->last_name();
  if (person_->is_company_contact()) {
    firstNameField_->setText(person_->company_name());
    // For a company the second line names its contact person: "Eva" and "Adler" give "Eva Adler",
    // one name alone stands without a space, and with neither the text is null.
    QString second;
    if (!first.isNull() && !last.isNull())
      second = first + QLatin1Char(' ') + last;
    else if (!last.isNull())
      second = last;
    else if (!first.isNull())
      second = first;
    lastNameField_->setText(second);
  } else {
    firstNameField_->setText(first);
    lastNameField_->setText(last);
  }
}

void KvContactABImportViewCtrl::importContact() {
  if (!section_ || !person_) return;
  // The import replaces this pane: it runs once the button's click is over.
  std::shared_ptr<const KvCAddressBookPerson> person = person_;
  // The queued call works on its own copies and never touches this controller, which may be gone
  // by then. The shared pointer keeps the person alive, and the guarded pointer turns null if the
  // section is destroyed first.
  QPointer<KvContactsSectionGuiCtrl> section(section_);
  QMetaObject::invokeMethod(
      section_,
      [section, person] {
        if (section) section->convertABContactToNormalContact(person.get());
      },
      Qt::QueuedConnection);
}

void KvContactABImportViewCtrl::layoutSubviews() {
  if (!guiIsLoaded_ || !view_) return;
  const QRectF b = view_->bounds();
  // Centres a block of 400 by 130. In a pane of 600 by 400 at the origin X is 100 and Y is 135:
  // the picture takes 88, a gap 20 and the button 22, together 130. The names start 108 to the
  // right, and 108 + 292 again makes 400.
  const double X = std::round((b.width() - 400) / 2 + b.x());
  const double Y = std::round((b.height() - 130) / 2 + b.y());
  imageView_->setFrame(QRectF(X, Y, 88, 88));
  firstNameField_->setFrame(QRectF(X + 108, std::round(Y + 22), 292, 18));
  lastNameField_->setFrame(QRectF(X + 108, std::round(Y + 22) + 26, 292, 18));
  importButton_->setFrame(QRectF(X, Y + 108, 400, 22));
}
