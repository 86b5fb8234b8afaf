/*
 * Lets the user replace or remove a picture by click, key, clipboard or drop, and falls back to a
 * standard picture when none is left. New bitmaps arrive through updateImageWithImage, chosen
 * symbols through symbolSelectedWithName; both change the picture, tell the delegate and then
 * refresh the buttons. standardShown_ records whether the standard is on display, which decides
 * what the delegate hears and whether deleting is offered. The plain setters setImage and
 * setSvgData do not tell the delegate.
 */
#include "KvImageViewEditable.h"

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QDrag>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>

#include "FirstResponder.h"
#include "KeyCode.h"
#include "KvAlert.h"
#include "KvButton.h"
#include "KvImagePicker.h"
#include "KvImageViewEditableDelegateProtocol.h"
#include "KvSymbolSelectorPopOver.h"
#include "Localization.h"
#include "SVGData.h"

KvImageViewEditable::KvImageViewEditable(const QRectF& frame, QWidget* parent)
    : KvImageView(frame, parent),
      color_(KvColor::colorWithName(QStringLiteral("kavaroOrganizerStdSymbolColor"))) {
  setAcceptDrops(true);
  setFocusPolicy(Qt::ClickFocus);
  buttonsView_ = new QWidget(this);
  buttonsView_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  buttonsView_->setAttribute(Qt::WA_NoSystemBackground);
  editButton_ = new KvButton(QRectF(0, 0, 15, 15), buttonsView_);
  editButton_->setSvgNamed(QStringLiteral("svg/add_circle.svg"));
  editButton_->setButtonStyle(5);
  deleteButton_ = new KvButton(QRectF(0, 0, 15, 15), buttonsView_);
  deleteButton_->setSvgNamed(QStringLiteral("svg/delete_circle.svg"));
  deleteButton_->setButtonStyle(5);
  editButton_->hide();
  deleteButton_->hide();
  // The buttons show under the mouse alone: Tab reaches the picture, never them (a stop that
  // vanishes once the mouse leaves would strand the focus, and left in the chain where the
  // picture was made they would come before the controls made after it).
  editButton_->setFocusPolicy(Qt::NoFocus);
  deleteButton_->setFocusPolicy(Qt::NoFocus);
  QObject::connect(editButton_, &QPushButton::clicked, this, [this] { chooseImageForImageView(); });
  QObject::connect(deleteButton_, &QPushButton::clicked, this, [this] { deleteImage(); });
  // While the base constructor runs, virtual calls do not reach this override, so the buttons get
  // their first layout here.
  layoutSubviews();
}

KvImageViewEditable::~KvImageViewEditable() {
  if (selector_) {
    // The delegate is removed before closing so that the popover cannot call back into a view that
    // is being destroyed.
    selector_->setDelegate(nullptr);
    selector_->close();
  }
}

KvButton* KvImageViewEditable::editButton() const { return editButton_; }
KvButton* KvImageViewEditable::deleteButton() const { return deleteButton_; }

void KvImageViewEditable::layoutSubviews() {
  KvImageView::layoutSubviews();
  if (!buttonsView_) return;
  buttonsView_->setGeometry(rect());
  // Both buttons at the visual top: (W − 17, H − 17) and (2, H − 17) counted from the bottom.
  const QRectF b = bounds();
  editButton_->setGeometry(
      convertToWidget(QRectF(b.width() - 17, b.height() - 17, 15, 15)).toRect());
  deleteButton_->setGeometry(convertToWidget(QRectF(2, b.height() - 17, 15, 15)).toRect());
  // An icon view created later is stacked above its older siblings and would cover the buttons and
  // take their clicks.
  buttonsView_->raise();
}

void KvImageViewEditable::setIsEditable(bool editable) {
  editable_ = editable;
  if (editable) {
    // Only a bitmap hides the edit button here; an icon counts as no image. The delete button
    // waits until the mouse enters.
    editButton_->setVisible(image().isNull());
  } else {
    editButton_->hide();
    deleteButton_->hide();
  }
}

void KvImageViewEditable::setImage(const QImage& newImage) {
  KvImageView::setImage(newImage);
  // While the standard is being put in place, the code doing so looks after standardShown_ itself.
  if (settingStandard_) return;
  // The flag has to be cleared first, because useStandardImageObject returns at once while it is
  // set.
  standardShown_ = false;
  if (newImage.isNull() && !std::holds_alternative<std::monostate>(standard_))
    useStandardImageObject();
}

void KvImageViewEditable::setSvgData(std::shared_ptr<SVGData> svgData) {
  // Noted before the pointer is moved from, since it cannot be tested afterwards.
  const bool none = !svgData;
  KvImageView::setSvgData(std::move(svgData));
  if (buttonsView_) buttonsView_->raise();
  if (settingStandard_) return;
  standardShown_ = false;
  if (none && !std::holds_alternative<std::monostate>(standard_)) useStandardImageObject();
}

void KvImageViewEditable::useStandardImageObject() {
  if (standardShown_ || std::holds_alternative<std::monostate>(standard_)) return;
  settingStandard_ = true;
  if (const auto* name = std::get_if<QString>(&standard_)) {
    auto svg = SVGData::svgNamed(*name);
    if (svg) svg->setMainColor(color_.systemColor());
    // The base setters are called by name here and below: the overrides treat their argument as a
    // replacement for the standard.
    KvImageView::setSvgData(svg);
    if (buttonsView_) buttonsView_->raise();
  } else if (const auto* picture = std::get_if<QImage>(&standard_)) {
    KvImageView::setImage(*picture);
  }
  settingStandard_ = false;
  standardShown_ = true;
}

void KvImageViewEditable::setStandardImageObject(const StandardObject& object) {
  const StandardObject previous = standard_;
  const bool wasShown = standardShown_;
  standard_ = object;
  if (std::holds_alternative<std::monostate>(object)) {
    // Removing the standard clears the view only if the standard was on display; a picture of the
    // user's own stays.
    if (wasShown) {
      settingStandard_ = true;
      KvImageView::setImage(QImage());
      KvImageView::setSvgData(nullptr);
      settingStandard_ = false;
    }
    standardShown_ = false;
    return;
  }
  // A new standard appears at once in an empty view or in place of the old standard. Over the
  // user's own picture it is only stored, and it appears when that picture is removed.
  const bool nothingShown = image().isNull() && !svgData();
  if (nothingShown || wasShown) {
    // Without this reset an old standard still on display would make the next call do nothing.
    standardShown_ = false;
    useStandardImageObject();
  }
}

void KvImageViewEditable::tellStandardOrImage() {
  if (!delegate_) return;
  // A standard is reported in the form it was set, by name or as a bitmap, so the delegate can
  // tell a named symbol from picture data.
  if (standardShown_) {
    if (const auto* name = std::get_if<QString>(&standard_)) {
      delegate_->imageViewDidChangeImageToSVGNamed(*this, *name);
    } else if (const auto* picture = std::get_if<QImage>(&standard_)) {
      delegate_->imageViewDidChangeImage(*this, *picture);
    }
  } else {
    delegate_->imageViewDidChangeImage(*this, image());
  }
}

void KvImageViewEditable::updateImageWithImage(const QImage& newImage) {
  // The picture is set first because a null image may bring the standard back, and both following
  // calls depend on standardShown_. With a named standard, a null image therefore reports that
  // name to the delegate.
  setImage(newImage);
  tellStandardOrImage();
  updateVisibilityOfButtons();
}

void KvImageViewEditable::deleteCurrentImageObject() {
  // Either setter falls back to the standard by itself when there is one, so only the kind now on
  // display has to be cleared.
  if (!image().isNull()) {
    setImage(QImage());
  } else {
    setSvgData(nullptr);
  }
  // With no standard to fall back to, the delegate receives a null image as the sign that the
  // picture is gone.
  if (std::holds_alternative<std::monostate>(standard_)) {
    if (delegate_) delegate_->imageViewDidChangeImage(*this, QImage());
  } else {
    tellStandardOrImage();
  }
  updateVisibilityOfButtons();
}

void KvImageViewEditable::deleteImage() {
  // The alert is held in a member so that it outlives this call; a later request replaces it.
  alert_ = std::make_unique<KvAlert>(kvp::tr("_DELETE_IMAGE"), kvp::tr("_DELETE_IMAGE_DESCRIPTION"),
                                     true);
  alert_->setRoleOfButton(alert_->okButton(), KvErrorButtonDefinition::Destructive);
  alert_->setResultHandler([this](int result) {
    // Only result 0 deletes; with other results the picture stays.
    if (result == 0) deleteCurrentImageObject();
  });
  alert_->showForWindow(kvp::FirstResponder::windowOf(this));
}

void KvImageViewEditable::symbolSelectedWithName(const QString& name) {
  // Only a null name is refused; an empty one that is not null goes on.
  if (name.isNull()) return;
  std::optional<QColor> main;
  std::optional<QColor> border;
  std::shared_ptr<SVGData> current = svgData();
  // The new symbol takes over the colours of the icon on display. When a bitmap is shown, a named
  // standard in the view's own colour serves as the model instead.
  if (!current) {
    if (const auto* standardName = std::get_if<QString>(&standard_)) {
      current = SVGData::svgNamed(*standardName);
      if (current) current->setMainColor(color_.systemColor());
    }
  }
  if (current) {
    main = current->mainColor();
    border = current->borderColor();
  }
  auto chosen = SVGData::svgNamed(name);
  if (chosen && main && main->isValid()) chosen->setMainColor(*main);
  if (chosen && border && border->isValid()) chosen->setBorderColor(*border);
  // This goes through the override, so standardShown_ is up to date before the buttons are
  // refreshed below.
  setSvgData(chosen);
  if (delegate_) delegate_->imageViewDidChangeImageToSVGNamed(*this, name);
  updateVisibilityOfButtons();
}

void KvImageViewEditable::chooseImageForImageView() {
  // The buttons are set as if the mouse had left; the next enterEvent brings them back.
  mouseIn_ = false;
  updateVisibilityOfButtons();
  if (selector_) {
    // The old selector loses its delegate first, so closing it does not lead back into
    // popoverDidClose while it is being replaced.
    selector_->setDelegate(nullptr);
    selector_->close();
    selector_.reset();
  }
  // Destroying the picker also disposes of a file dialog it still has open.
  picker_.reset();
  if (!activateSymbolSelector_) {
    showImagePicker();
    return;
  }
  selector_ = std::make_shared<KvSymbolSelectorPopOver>(section_);
  selector_->setDelegate(this);
  selector_->setSymbolColor(KvColor::colorWithName(QStringLiteral("kavaroOrganizerStdSymbolColor")),
                            KvColor::clearColor());
  // The selector ends in one of two ways: a symbol name is applied directly, or the request for a
  // bitmap leads on to the file dialog.
  selector_->setSymbolAction([this](const QString& name) { symbolSelectedWithName(name); });
  selector_->setBitmapAction([this] { showImagePicker(); });
  selector_->showAtPositionOfViewWithArrowDirectionAnimated(bounds(), this, 1, true);
}

void KvImageViewEditable::showImagePicker() {
  if (selector_) {
    // This may run inside the selector's own click: a shown popover outlives this reference.
    selector_->setDelegate(nullptr);
    selector_->close();
    selector_.reset();
  }
  // The picker must live as long as its dialog, whose finished handler uses it, so it is kept in a
  // member.
  picker_ = std::make_unique<KvImagePicker>();
  picker_->showFromCallingViewWithDelegate(this, this, true);
}

void KvImageViewEditable::popoverDidClose(KvPopover& popover) {
  // The comparison keeps a popover that was already replaced from clearing its successor.
  if (&popover == selector_.get()) selector_.reset();
}

void KvImageViewEditable::imagePickerDidEndPickingWithMedia(KvImagePicker&, const QImage& picked) {
  updateImageWithImage(picked);
}

void KvImageViewEditable::imagePickerDidCancelPicking(KvImagePicker&) {}

void KvImageViewEditable::updateVisibilityOfButtons() {
  if (!editable_) {
    editButton_->hide();
    deleteButton_->hide();
  } else if (mouseIn_) {
    editButton_->show();
    // A standard cannot be deleted, only replaced, so its delete button stays hidden even under
    // the mouse.
    deleteButton_->setVisible(!standardShown_);
  } else {
    // Without the mouse the edit button remains as an invitation while there is no bitmap, which
    // includes an icon on display.
    editButton_->setVisible(image().isNull());
    deleteButton_->hide();
  }
}

void KvImageViewEditable::enterEvent(QEnterEvent* event) {
  KvImageView::enterEvent(event);
  mouseIn_ = true;
  updateVisibilityOfButtons();
}

void KvImageViewEditable::leaveEvent(QEvent* event) {
  KvImageView::leaveEvent(event);
  mouseIn_ = false;
  updateVisibilityOfButtons();
}

void KvImageViewEditable::mousePressEvent(QMouseEvent* event) {
  if (!editable_) return;
  setFocus(Qt::MouseFocusReason);
  // The focus frame is painted in drawRect and needs a repaint to appear.
  update();
  KvImageView::mousePressEvent(event);
}

void KvImageViewEditable::mouseReleaseEvent(QMouseEvent* event) {
  KvImageView::mouseReleaseEvent(event);
  // The button must be released inside the view, so a press can be called off by moving away. The
  // position is in widget coordinates and is therefore checked against rect(), not bounds().
  if (!editable_ || event->button() != Qt::LeftButton ||
      !rect().contains(event->position().toPoint()))
    return;
  chooseImageForImageView();
}

void KvImageViewEditable::keyPressEvent(QKeyEvent* event) {
  const int code = kvp::keyCode(*event);
  // These keys act on a bitmap only and go through the confirmation in deleteImage; with an icon
  // on display the event is passed on below.
  if ((code == 51 || code == 117) && !image().isNull()) {
    deleteImage();
    return;
  }
  if (event->matches(QKeySequence::Paste) && editable_) {
    paste();
    return;
  }
  // Ignoring the event lets the parent widget handle keys that are not used here.
  event->ignore();
}

void KvImageViewEditable::paste() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return;
  const QImage pasted = KvImagePicker::imageFromMimeData(*data);
  // Clipboard content without a usable image leaves the picture as it is.
  if (!pasted.isNull()) updateImageWithImage(pasted);
}

void KvImageViewEditable::dragEnterEvent(QDragEnterEvent* event) {
  // The image is decoded when the drag enters, so the view accepts only what it could really show.
  const QImage dragged =
      editable_ ? KvImagePicker::imageFromMimeData(*event->mimeData()) : QImage();
  if (dragged.isNull() || !(event->possibleActions() & Qt::CopyAction)) {
    event->ignore();
    return;
  }
  // The action is fixed to copying so that the source does not remove its original.
  // acceptProposedAction would set the proposed action again, hence the plain accept().
  event->setDropAction(Qt::CopyAction);
  event->accept();
  highlightDraggingZone_ = true;
  update();
}

void KvImageViewEditable::dragLeaveEvent(QDragLeaveEvent* event) {
  highlightDraggingZone_ = false;
  update();
  KvImageView::dragLeaveEvent(event);
}

void KvImageViewEditable::dropEvent(QDropEvent* event) {
  // A drop is not followed by a leave event, so the highlight has to be cleared here, before the
  // early returns.
  highlightDraggingZone_ = false;
  update();
  // A drag that began in this view would only replace the picture with itself.
  if (event->source() == this) return;
  const QImage dropped = KvImagePicker::imageFromMimeData(*event->mimeData());
  if (dropped.isNull()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  updateImageWithImage(dropped);
}

void KvImageViewEditable::drawRect(QPainter& painter, const QRectF& dirty) {
  // The picture is painted first so that both frames lie on top of it.
  KvImageView::drawRect(painter, dirty);
  if (hasFocus() && isActiveWindow()) {
    painter.setPen(QPen(KvColor::kavaroFocusColor().systemColor(), 2));
    // The inset of 1 keeps the whole 2-point line inside the view, since half of a pen's width
    // falls on either side of the rectangle.
    painter.drawRect(bounds().adjusted(1, 1, -1, -1));
  }
  if (highlightDraggingZone_) {
    painter.setPen(QPen(Qt::gray, 5));
    // Drawn on the bounds themselves, the 5-point line shows only its inner half.
    painter.drawRect(bounds());
  }
}
