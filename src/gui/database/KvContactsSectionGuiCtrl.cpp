/*
 * Builds and runs both sides of the contacts section: the organizer with search field, list and
 * function bar, and the content side with one pane and an edit button. User actions go from the
 * widgets through the data source, which knows the selection, to the open database's contact
 * manager. Questions and errors go out through present(), and their buttons call back into the
 * section. A merge runs in its own object, held in merge_ until it reports its end. Each side is
 * loaded and unloaded on its own, while the data source lives as long as the section.
 */
#include "KvContactsSectionGuiCtrl.h"

#include <cmath>

#include "BreloraStats.h"
#include "FontTable.h"
#include "KvAlert.h"
#include "KvButton.h"
#include "KvCAddressBookPerson.h"
#include "KvCContactManager.h"
#include "KvCContactMergeManager.h"
#include "KvCDContact.h"
#include "KvCOpenDatabaseManager.h"
#include "KvContactDatasourceCtrlInterface.h"
#include "KvContactsPaneServices.h"
#include "KvError.h"
#include "KvFunctionBar.h"
#include "KvFunctionBarButton.h"
#include "KvHelper.h"
#include "KvOsxScroller.h"
#include "KvOsxTableView.h"
#include "KvSearchField.h"
#include "KvTableView.h"
#include "KvView.h"
#include "KvVisualEffectView.h"
#include "Localization.h"
#include "SVGData.h"

namespace {

// Gives null when no SVG of that name is found; only a loaded one is tinted.
std::shared_ptr<SVGData> contactBarIcon(const char* name) {
  std::shared_ptr<SVGData> svg = SVGData::svgNamed(QStringLiteral("svg/") + QLatin1String(name));
  if (svg) svg->setMainColor(KvColor::kavaroContactLabelFontColor().systemColor());
  return svg;
}

// Drops the address-book rows and keeps the order: contact A, person P, contact B gives A, B.
QList<KvCDContact*> databaseContactsOf(const QList<KvContactElement>& elements) {
  QList<KvCDContact*> contacts;
  for (const KvContactElement& element : elements)
    if (element.contact) contacts << element.contact;
  return contacts;
}

}  // namespace

// The data source exists before any view does, so the manager can be set and the selection read on
// an unloaded section. It gets this pointer while the constructor is still running, so it may
// store it but not yet use the section.
KvContactsSectionGuiCtrl::KvContactsSectionGuiCtrl(KvOpenDatabaseGuiCtrl* openDBGuiCtrl)
    : openDBGuiCtrl_(openDBGuiCtrl),
      datasource_(KvContactsPaneServices::installed()->newDataSource(this)) {}

KvContactsSectionGuiCtrl::~KvContactsSectionGuiCtrl() {
  // The merge goes first, as it reports back to this section. Both unload calls still use the pane
  // and the data source, so these two are released last; the pane freed here is the placeholder
  // that unloading the content side leaves behind.
  merge_.reset();
  unloadContentGuiElements();
  unloadOrganizerGuiElements();
  pane_.reset();
  datasource_.reset();
}

// ---- Section contract --------------------------------------------------------------------

void KvContactsSectionGuiCtrl::setOpenDatabaseManager(KvCOpenDatabaseManager* manager) {
  // Setting the same manager again leaves the data source alone; null takes its contact manager
  // away.
  if (manager == manager_) return;
  manager_ = manager;
  if (datasource_) datasource_->setContactManager(manager ? manager->contactManager() : nullptr);
}

void KvContactsSectionGuiCtrl::loadOrganizerGuiElements() {
  if (organizerGuiIsLoaded_) return;
  // A nominal size that the autoresizing masks stretch later. With H = 300 the search bar takes 0
  // to 32, the list 32 to 264 (300 - 68 high) and the function bar 264 to 300.
  const double W = 300, H = 300;
  auto* container = new KvVisualEffectView(QRectF(0, 0, W, H));
  container->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  organizerContainer_ = container;
  const KvColor background = KvColor::kavaroContactBackgroundColor().colorWithNewAlpha(0.5);

  if (!table_) {
    auto* listBackground = new KvView(QRectF(0, 32, W, H - 68));
    listBackground->setBackgroundColor(background);
    listBackground->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
    container->addSubview(listBackground);
    auto* table = new KvTableView(listBackground->bounds());
    table->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
    table->setScrollerBackgroundColor(KvColor::clearColor());
    if (KvOsxScroller* scroller = table->verticalScroller())
      scroller->setBorderColor(KvColor::kavaroContactBorderColor().colorWithNewAlpha(0.4));
    listBackground->addSubview(table);
    table_ = table;
    if (datasource_) datasource_->setTableView(table);
  }

  auto* searchBar = new KvView(QRectF(0, 0, W, 32));
  searchBar->setAutoresizingMask(kvp::ViewWidthSizable);
  // The field follows the bar's width (a narrow sidebar on a small screen): see
  // viewFrameDidChangeFrame.
  searchBar->setViewDelegate(this);
  searchBar_ = searchBar;
  searchBar->setBackgroundColor(background);
  const QRectF inset = searchBar->bounds().adjusted(4, 4, -4, -4);
  // Centres the 22-high controls in the bar: the inset is 24 high from y 4, so y0 is (24 - 22) / 2
  // + 4 = 5.
  const double y0 = std::round((inset.height() - 22) / 2 + inset.y());
  auto* field = new KvSearchField(searchBar);
  field->setGeometry(QRectF(inset.x(), y0, inset.width(), 22).toRect());
  // textEdited comes only from the user's typing, not from setText(). So the cancel button appears
  // with the first edit, and cancelSearching() can empty the field without coming back through
  // here.
  connect(field, &QLineEdit::textEdited, this, [this] {
    searchFieldDidBeginEditing();
    searchFieldTextDidChange();
  });
  connect(field, &QLineEdit::editingFinished, this, [this] { searchFieldDidEndEditing(); });
  searchField_ = field;
  auto* cancel = new KvButton(QRectF(0, 0, 60, 22));
  cancel->setText(kvp::tr("_CANCEL"));
  // The width follows the translated title: one 43.2 wide gives ceil(59.2) = 60, which puts the
  // button at x = 4 + 292 - 60 = 236 in a bar 300 wide.
  const double width = std::ceil(cancel->sizeOfString(cancel->text()).width() + 16);
  cancel->setFrame(QRectF(std::floor(inset.x() + inset.width() - width), y0, width, 22));
  cancel->setControlType(1);
  cancel->setBackgroundButtonColor(
      KvColor::kavaroContactBackgroundColor().highlightWithLevel(0.075));
  cancel->setTitleColor(KvColor::kavaroContactTextFontColor());
  cancel->setActionForTarget(QStringLiteral("cancelSearching:"), this,
                             [this](const QVariant&) { cancelSearching(); });
  searchBar->addSubview(cancel);
  cancelButton_ = cancel;
  // Needs both the field and the button, and returns early without them, so it comes after both
  // are set. It also widens the field over the hidden button's place.
  searchBarCancelButtonVisible(false);
  container->addSubview(searchBar);

  auto* bar = new KvFunctionBar(QRectF(0, H - 36, W, 36));
  bar->setBarStyle(4);
  bar->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewMinYMargin);
  addButton_ = bar->addLeftBarButtonWithSVGData(contactBarIcon("add.svg"), this,
                                                QStringLiteral("addContact:"),
                                                [this](const QVariant&) { addContact(); });
  removeButton_ = bar->addLeftBarButtonWithSVGData(
      contactBarIcon("delete.svg"), this, QStringLiteral("deleteSelectedContacts:"),
      [this](const QVariant&) { deleteSelectedContacts(); });
  if (addButton_) addButton_->setToolTip(kvp::tr("ADD_NEW_CONTACT", "KvTooltipsLocalizable"));
  if (removeButton_)
    removeButton_->setToolTip(kvp::tr("DELETE_SELECTED_CONTACTS", "KvTooltipsLocalizable"));
  container->addSubview(bar);
  bar_ = bar;
  updateFunctionBar();
  organizerGuiIsLoaded_ = true;
}

void KvContactsSectionGuiCtrl::unloadOrganizerGuiElements() {
  if (!organizerGuiIsLoaded_) return;
  // The data source keeps the table without owning it, so it must let go before the container
  // deletes the table.
  if (datasource_) datasource_->setTableView(nullptr);
  // A field losing the focus while it is torn down can emit editingFinished, which would run
  // searchFieldDidEndEditing() on a half-deleted organizer.
  if (searchField_) searchField_->disconnect(this);
  delete organizerContainer_.data();
  organizerGuiIsLoaded_ = false;
}

QWidget* KvContactsSectionGuiCtrl::currentOrganizerView() { return organizerContainer_; }

std::optional<KvColor> KvContactsSectionGuiCtrl::sectionBorderColor() {
  return KvColor::kavaroContactBorderColor();
}

void KvContactsSectionGuiCtrl::loadContentGuiElements() {
  if (contentGuiIsLoaded_) return;
  auto* container = new KvView(QRectF(0, 0, 300, 300));
  container->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  container->setBackgroundColor(
      KvColor::colorWithName(QStringLiteral("kavaroContactContentBackgroundColor2")));
  contentContainer_ = container;
  // A pane set before loading was only stored, and is kept here; the placeholder is made just when
  // there is none.
  if (!pane_) pane_ = KvContactsPaneServices::installed()->newNoSelectionPane();
  // The bar is no child of the content container: currentContentBarView() hands it out separately,
  // and unloading deletes it separately.
  auto* bar = new KvView(QRectF(0, 0, 300, 30));
  bar->setViewDelegate(this);
  bar->setCanMoveWindow(true);
  contentBar_ = bar;
  if (!editButton_) {
    auto* edit = new KvButton(QRectF(0, 0, 60, 28));
    edit->setButtonStyle(1);
    edit->setTitleColor(KvColor::kavaroWinTitleBarFontColor());
    edit->setFont(kvp::FontTable::boldSystemFont(12));
    edit->setAutoresizingMask(kvp::ViewMinXMargin | kvp::ViewHeightSizable);
    edit->setActionForTarget(QStringLiteral("editButtonAction:"), this,
                             [this](const QVariant&) { editButtonAction(); });
    edit->setText(kvp::tr("_EDIT"));
    bar->addSubview(edit);
    editButton_ = edit;
    layoutEditButton();
  }
  contentGuiIsLoaded_ = true;
  // Comes last because it needs the container and also shows or hides the edit button to suit the
  // pane.
  putPaneIntoContainer();
}

void KvContactsSectionGuiCtrl::unloadContentGuiElements() {
  if (!contentGuiIsLoaded_) return;
  // The pane owns its view, but the container is its parent. Without taking it out first, deleting
  // the container would delete the view under the pane.
  if (pane_ && pane_->contentView()) {
    pane_->contentViewWillRemoveFromContactsSectionGuiCtrl(this);
    pane_->contentView()->hide();
    pane_->contentView()->setParent(nullptr);
    pane_->contentViewDidRemoveFromContactsSectionGuiCtrl(this);
  }
  delete contentContainer_.data();
  contentGuiIsLoaded_ = false;
  // The loaded flag is already false, so this only swaps the old pane for a fresh placeholder and
  // touches no container. A pane therefore does not survive an unload.
  setContactContentViewCtrl(nullptr);
  delete contentBar_.data();
}

void KvContactsSectionGuiCtrl::fireFirstResponderActionsBeforeUnload() {
  if (contentContainer_ && KvView::firstResponderOfView(contentContainer_))
    KvView::finishFirstResponderOfView(contentContainer_);
}

QWidget* KvContactsSectionGuiCtrl::currentContentView() { return contentContainer_; }
QWidget* KvContactsSectionGuiCtrl::currentContentBarView() { return contentBar_; }

// ---- Panes ----------------------------------------------------------------------------------

void KvContactsSectionGuiCtrl::setContactContentViewCtrl(
    std::unique_ptr<KvContactContentViewCtrlProtocol> pane) {
  if (pane && pane.get() == pane_.get()) return;
  // The old view leaves the container before the assignment below destroys its pane. While the
  // content side is not loaded there is nothing to take out.
  if (contentGuiIsLoaded_ && pane_ && pane_->contentView()) {
    pane_->contentViewWillRemoveFromContactsSectionGuiCtrl(this);
    pane_->contentView()->hide();
    pane_->contentView()->setParent(nullptr);
    pane_->contentViewDidRemoveFromContactsSectionGuiCtrl(this);
  }
  // Null stands for the placeholder. The assignment destroys the previous pane, so code called
  // from within that pane must not use it after this call.
  pane_ = pane ? std::move(pane) : KvContactsPaneServices::installed()->newNoSelectionPane();
  if (contentGuiIsLoaded_) putPaneIntoContainer();
}

void KvContactsSectionGuiCtrl::putPaneIntoContainer() {
  if (!pane_ || !contentContainer_) return;
  pane_->contentViewWillMoveToContactsSectionGuiCtrl(this);
  if (QWidget* view = pane_->contentView()) {
    // Only a view that implements ViewInterface gets a frame and a resizing mask here; another
    // kind of widget is added without them.
    if (auto* platformView = dynamic_cast<kvp::ViewInterface*>(view)) {
      platformView->setFrame(contentContainer_->bounds());
      platformView->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
    }
    contentContainer_->addSubview(view);
    // Needed because setParent() hides a widget, and a view removed earlier was hidden explicitly
    // as well.
    view->show();
  }
  pane_->contentViewDidMoveToContactsSectionGuiCtrl(this);
  if (editButton_) editButton_->setHidden(!pane_->isEditPane());
}

QList<KvContactElement> KvContactsSectionGuiCtrl::currentSelectedContacts() const {
  return datasource_ ? datasource_->currentSelectedContacts() : QList<KvContactElement>();
}

// An object that is not a contact reaches the data source as null. Whether a row was found is not
// reported to the caller.
void KvContactsSectionGuiCtrl::selectContact(kvp::ManagedObject* contact) {
  if (datasource_) datasource_->selectContact(dynamic_cast<KvCDContact*>(contact));
}

// Shows the remove button only when the selection is not empty and holds database contacts alone:
// two contacts show it, a contact with an address-book person hides it. The selection is read at
// the time of the call, so this must run again after it changes.
void KvContactsSectionGuiCtrl::updateFunctionBar() {
  const QList<KvContactElement> selection = currentSelectedContacts();
  bool onlyContacts = !selection.isEmpty();
  for (const KvContactElement& element : selection)
    if (!element.contact) onlyContacts = false;
  if (removeButton_) removeButton_->setHidden(!onlyContacts);
}

void KvContactsSectionGuiCtrl::setEditContactButtonTitle(const QString& title) {
  // Only a null string is ignored; an empty but non-null title is set.
  if (!editButton_ || title.isNull()) return;
  editButton_->setText(title);
  layoutEditButton();
}

void KvContactsSectionGuiCtrl::layoutEditButton() {
  if (!editButton_ || !contentBar_) return;
  const QRectF bar = contentBar_->bounds();
  const double width = editButton_->neededSize().width();
  // Right-aligned and 2 lower than the bar: in a bar of 300 by 30, a button that needs 48 stands
  // at x = 252 and is 28 high.
  editButton_->setFrame(QRectF(bar.x() + bar.width() - width, bar.y(), width, bar.height() - 2));
}

// Both bars report here, so the view is told apart by its address. For the search bar the button's
// present visibility is passed back in: nothing is shown or hidden, only the frames are worked out
// anew.
void KvContactsSectionGuiCtrl::viewFrameDidChangeFrame(KvView& view, const QRectF& /*frame*/) {
  if (&view == contentBar_.data()) layoutEditButton();
  if (&view == searchBar_.data() && cancelButton_)
    searchBarCancelButtonVisible(!cancelButton_->isHidden());
}

void KvContactsSectionGuiCtrl::editButtonAction() {
  if (pane_ && pane_->isEditPane()) pane_->setIsEditMode(!pane_->isEditMode());
}

// ---- Search ---------------------------------------------------------------------------------

void KvContactsSectionGuiCtrl::searchFieldDidBeginEditing() { searchBarCancelButtonVisible(true); }

void KvContactsSectionGuiCtrl::searchFieldTextDidChange() {
  if (datasource_) datasource_->setSearchString(searchField_ ? searchField_->text() : QString());
}

// With text left in the field the list is still filtered, so the cancel button stays as the way
// out.
void KvContactsSectionGuiCtrl::searchFieldDidEndEditing() {
  if (searchField_ && searchField_->text().isEmpty()) searchBarCancelButtonVisible(false);
}

void KvContactsSectionGuiCtrl::cancelSearching() {
  if (searchField_) {
    // Emptied before the focus goes: leaving the field can call searchFieldDidEndEditing(), which
    // then finds no text. As setText() emits no textEdited, the data source is told separately
    // below.
    searchField_->setText(QString());
    if (searchField_->hasFocus()) searchField_->clearFocus();
  }
  if (cancelButton_) searchBarCancelButtonVisible(false);
  if (datasource_) datasource_->setSearchString(QString());
}

void KvContactsSectionGuiCtrl::searchBarCancelButtonVisible(bool visible) {
  if (!searchField_ || !cancelButton_) return;
  cancelButton_->setHidden(!visible);
  // The button stands at the bar's right inset, the field from the left inset up to it.
  QRectF button = cancelButton_->frame();
  // The button moves first, since the field's width is measured from it.
  if (searchBar_) {
    const QRectF inset = searchBar_->bounds().adjusted(4, 4, -4, -4);
    button.moveLeft(std::floor(inset.x() + inset.width() - button.width()));
    cancelButton_->setFrame(button);
  }
  QRect field = searchField_->geometry();
  // In a bar 300 wide with a button of 60 at x = 236 and the field at x = 4, the field gets 236 -
  // 4 - 4 = 228 beside a visible button and 236 + 60 - 4 = 292 over a hidden one.
  const double width =
      visible ? button.x() - field.x() - 4 : button.x() + button.width() - field.x();
  field.setWidth(int(width));
  searchField_->setGeometry(field);
}

// ---- Adding and deleting -----------------------------------------------------------------

void KvContactsSectionGuiCtrl::addContact() {
  if (!manager_) return;
  // An edit still open in the window has to end first; if it cannot, no contact is added.
  if (!KvView::finishTextEditingInWindowOf(addButton())) return;
  // A filtered list might not show the new contact, and selectContact() below would then find no
  // row.
  if (datasource_ && datasource_->searchIsActive()) cancelSearching();
  BreloraStats::sharedStats().incrementCounterForStatsKey(QStringLiteral("cont_add_manual"));
  KvCContactManagerInterface* contacts = manager_->contactManager();
  KvCDContact* contact = contacts ? contacts->addNewContact() : nullptr;
  if (!contact) return;
  selectContact(contact);
  // Looks at the pane in place after the selection, and only an edit pane is switched to editing.
  if (pane_ && pane_->isEditPane()) pane_->setToEditableModeAndSelectFirstTextField();
}

void KvContactsSectionGuiCtrl::present(const KvErrorPtr& error) const {
  // Accepts a null error, so askToDeleteContact() can pass on the null question it gets for a null
  // contact.
  if (manager_ && error) manager_->presentError(error);
}

void KvContactsSectionGuiCtrl::deleteSelectedContacts() {
  const QList<KvContactElement> selection = currentSelectedContacts();
  if (selection.isEmpty()) return;
  // A single contact gets the question with its name and picture; a single address-book person is
  // not asked about at all.
  if (selection.size() == 1) {
    if (selection.first().contact) askToDeleteContact(selection.first().contact);
    return;
  }
  // In a mixed selection the address-book persons are left out: two contacts and one person ask
  // about, and delete, the two contacts.
  const QList<KvCDContact*> contacts = databaseContactsOf(selection);
  if (contacts.isEmpty()) return;
  KvErrorPtr question = KvError::questionWithInfoText(kvp::tr("_CONTACTS_DELETE_QUESTION"),
                                                      kvp::tr("_CONTACT_DELETE_QUESTION_DESC"));
  // The button keeps the list as it was when the question was put, so a selection changed
  // meanwhile does not alter what is deleted.
  question->addButtonWithNameTargetActionParameterObject(
      kvp::tr("_DELETE"), this,
      [contacts](QObject* target, const QVariant&) {
        if (auto* section = dynamic_cast<KvContactsSectionGuiCtrl*>(target))
          section->deleteContactsWithoutQuestion(contacts);
      },
      QVariant(), KvErrorButtonDefinition::Destructive);
  question->addCancelButton();
  present(question);
}

KvErrorPtr KvContactsSectionGuiCtrl::deleteQuestionForContact(KvCDContact* contact) const {
  if (!contact) return nullptr;
  // The first name that is not empty wins: the full or company name, then the representation name,
  // then a translated text for a contact without a name.
  QString name = contact->is_person() ? contact->full_name() : contact->company_name();
  if (name.isEmpty()) name = contact->representation_name_with_other_names();
  if (name.isEmpty()) name = kvp::tr("_CONTACT_WITHOUT_NAME");
  KvErrorPtr question = KvError::questionWithInfoText(kvp::tr("_CONTACT_DELETE_QUESTION").arg(name),
                                                      kvp::tr("_CONTACT_DELETE_QUESTION_DESC"));
  QImage image = contact->image();
  // Without a picture of its own the contact gets the person or company icon in its own colour, or
  // near black if it has none, drawn for the window's pixel ratio (1.0 without a window).
  if (image.isNull()) {
    const QString svgName = contact->is_person() ? QStringLiteral("svg/contact_person.svg")
                                                 : QStringLiteral("svg/contact_company.svg");
    if (std::shared_ptr<SVGData> svg = SVGData::svgNamed(svgName)) {
      const KvColor color = contact->colorObject().value_or(KvColor(0.1, 0.1, 0.1, 1.0));
      svg->setMainColor(color.systemColor());
      const QWidget* window = organizerContainer_ ? organizerContainer_->window() : nullptr;
      image = KvHelper::helper()->convertSVGDataToImageOfSizeScaleFactorForiOS(
          svg.get(), QSizeF(128, 128), window ? window->devicePixelRatioF() : 1.0);
    }
  }
  if (!image.isNull()) question->setImage(image);
  // Building the question changes nothing, so the method is const, but the button needs a
  // non-const target to delete through later.
  question->addButtonWithNameTargetActionParameterObject(
      kvp::tr("_DELETE"), const_cast<KvContactsSectionGuiCtrl*>(this),
      [contact](QObject* target, const QVariant&) {
        if (auto* section = dynamic_cast<KvContactsSectionGuiCtrl*>(target))
          section->deleteContactWithoutQuestion(contact);
      },
      QVariant(), KvErrorButtonDefinition::Destructive);
  question->addCancelButton();
  return question;
}

void KvContactsSectionGuiCtrl::askToDeleteContact(KvCDContact* contact) {
  present(deleteQuestionForContact(contact));
}

void KvContactsSectionGuiCtrl::deleteContactWithoutQuestion(KvCDContact* contact) {
  if (!contact) return;
  BreloraStats::sharedStats().incrementCounterForStatsKey(QStringLiteral("cont_delete_manual"));
  // The selection holds plain pointers to contacts, so it is cleared before the contact goes.
  if (datasource_) datasource_->deselectAllRows();
  // The deletion needs the concrete manager class; without a manager, or with another
  // implementation of the interface, the cast gives null and nothing is deleted.
  if (auto* contacts =
          dynamic_cast<KvCContactManager*>(manager_ ? manager_->contactManager() : nullptr))
    contacts->deleteContact(contact);
}

// Clears the selection once for the whole list, then counts and deletes one by one. Null entries
// are skipped uncounted: three entries with one null count two.
void KvContactsSectionGuiCtrl::deleteContactsWithoutQuestion(const QList<KvCDContact*>& list) {
  if (datasource_) datasource_->deselectAllRows();
  auto* contacts =
      dynamic_cast<KvCContactManager*>(manager_ ? manager_->contactManager() : nullptr);
  for (KvCDContact* contact : list) {
    if (!contact) continue;
    BreloraStats::sharedStats().incrementCounterForStatsKey(QStringLiteral("cont_delete_manual"));
    if (contacts) contacts->deleteContact(contact);
  }
}

void KvContactsSectionGuiCtrl::convertABContactToNormalContact(const KvCAddressBookPerson* person) {
  BreloraStats::sharedStats().incrementCounterForStatsKey(QStringLiteral("cont_add_ab_manual"));
  if (!person) return;
  auto* contacts =
      dynamic_cast<KvCContactManager*>(manager_ ? manager_->contactManager() : nullptr);
  KvCDContact* contact =
      contacts ? contacts->createNewContactFromAddressbookContact(person) : nullptr;
  // Address-book persons are listed only during a search, so the search ends first. The reload
  // then lets the list pick up the new contact before it is selected.
  cancelSearching();
  if (datasource_) datasource_->reloadData();
  if (contact) selectContact(contact);
}

// ---- Merging --------------------------------------------------------------------------------

void KvContactsSectionGuiCtrl::mergeSelectedContacts(bool ask) {
  const QList<KvContactElement> selection = currentSelectedContacts();
  if (selection.size() < 2) {
    present(
        KvError::informationWithTitleDescription(kvp::tr("_CONTACTS_MERGE_TO_FEW_CONTACTS"),
                                                 kvp::tr("_CONTACTS_MERGE_TO_FEW_CONTACTS_DESC")));
    return;
  }
  // A single address-book person stops the whole merge with a message, unlike deletion, which just
  // leaves such rows out.
  for (const KvContactElement& element : selection)
    if (!element.contact) {
      present(KvError::informationWithTitleDescription(
          kvp::tr("_CONTACTS_MERGE_FOUND_AB_CONTACT"),
          kvp::tr("_CONTACTS_MERGE_FOUND_AB_CONTACT_DESC")));
      return;
    }
  if (!ask) return mergeContacts(selection);
  KvErrorPtr question =
      KvError::questionWithInfoText(kvp::tr("_CONTACTS_MERGE"), kvp::tr("_CONTACTS_MERGE_DESC"));
  // The button carries the checked selection with it, so the merge takes these contacts even if
  // others are selected by then.
  question->addButtonWithNameTargetActionParameterObject(
      kvp::tr("_MERGE_GUI_BUTTONTITLE_MERGE"), this,
      [selection](QObject* target, const QVariant&) {
        if (auto* section = dynamic_cast<KvContactsSectionGuiCtrl*>(target))
          section->mergeContacts(selection);
      },
      QVariant(), KvErrorButtonDefinition::Destructive);
  question->addCancelButton();
  present(question);
}

void KvContactsSectionGuiCtrl::mergeContacts(const QList<KvContactElement>& contacts) {
  // One merge at a time: merge_ stays set until mergeFinished(), and a request made before that is
  // ignored.
  if (contacts.size() < 2 || merge_ || !manager_) return;
  QList<kvp::ManagedObject*> objects;
  for (const KvContactElement& element : contacts) {
    // Checked again because this method does not rely on the checks in mergeSelectedContacts();
    // one row without a contact calls off the merge.
    if (!element.contact) return;
    objects << element.contact;
  }
  BreloraStats::sharedStats().incrementCounterForStatsKey(QStringLiteral("cont_merge_manual"));
  // Stored before it starts, because the callbacks compare their sender with merge_ and would
  // ignore a merge not yet stored. The merge may finish within startMerge() and empty merge_, so
  // nothing may use merge_ after that call.
  merge_ = std::make_unique<KvCContactMergeManager>(objects, manager_, this);
  merge_->startMerge();
}

void KvContactsSectionGuiCtrl::solveConflictTypeAndValuesForMergeManager(
    int type, const QVariantList& values, KvCContactMergeManager* merge) {
  if (!merge || merge != merge_.get()) return;
  // Two or more values need the user's choice, and the sheet answers through
  // solveConflictWithTypeWithIndex() or cancelMergeFromMergeSheet(). A single value leaves nothing
  // to choose, so index 0 is taken at once.
  if (values.size() > 1) {
    QWidget* window = organizerContainer_ ? organizerContainer_->window() : nullptr;
    KvContactsPaneServices::installed()->openMergeSheet(type, values, window, this);
  } else if (values.size() == 1) {
    merge->solveConflictWithTypeWithIndex(type, 0);
  }
}

void KvContactsSectionGuiCtrl::solveConflictWithTypeWithIndex(qint32 type, quint64 index) {
  // An answer that arrives after the merge has ended finds merge_ empty and does nothing.
  if (merge_) merge_->solveConflictWithTypeWithIndex(type, qsizetype(index));
}

void KvContactsSectionGuiCtrl::cancelMergeFromMergeSheet() {
  // Only passes the request on; merge_ itself is released in mergeFinished().
  if (merge_) merge_->cancelMerge();
}

void KvContactsSectionGuiCtrl::mergeFinished(KvCContactMergeManager* merge) {
  if (!merge || merge != merge_.get()) return;
  // merge_ is emptied before anything else happens, so further callbacks from this merge are
  // ignored and a new one can start. After an error the search and the selection stay as they are.
  std::unique_ptr<KvCContactMergeManager> finished = std::move(merge_);
  if (!finished->errorOccured()) {
    cancelSearching();
    if (KvCDContact* contact = finished->mergedContact()) selectContact(contact);
  }
  // The merge may still be on the stack: it goes on the next turn.
  std::shared_ptr<KvCContactMergeManager> keep(finished.release());
  // The queued call holds the last reference and frees the merge when it has run. Should the
  // section go first, Qt drops the pending call and the merge with it.
  QMetaObject::invokeMethod(
      this, [keep] {}, Qt::QueuedConnection);
}

// ---- Parts ----------------------------------------------------------------------------------

KvSearchField* KvContactsSectionGuiCtrl::contactSearchField() const { return searchField_; }
// These widgets belong to the views made by the load methods, so a pointer from here must not be
// kept past the unload of its side.
KvButton* KvContactsSectionGuiCtrl::cancelSearchButton() const { return cancelButton_; }
KvTableView* KvContactsSectionGuiCtrl::contactsTableView() const { return table_; }
KvFunctionBar* KvContactsSectionGuiCtrl::contactListFunctionBar() const { return bar_; }
KvFunctionBarButton* KvContactsSectionGuiCtrl::addButton() const { return addButton_; }
KvFunctionBarButton* KvContactsSectionGuiCtrl::removeButton() const { return removeButton_; }
KvButton* KvContactsSectionGuiCtrl::editContactButton() const { return editButton_; }
KvView* KvContactsSectionGuiCtrl::contentBarView() const { return contentBar_; }
