/*
 * Narrows a choice of transfer template in three steps, country, bank and template, and names the
 * picked package to the delegate. Each menu is filled from the folder chosen in the one before, so
 * the order is fixed: menuForBanks reads the country pop-up, menuForTemplates reads the country
 * and bank pop-ups. Item tags lead back into countriesArray_, banksArray_ and templatePathsArray_,
 * so an array and its menu have to be rebuilt together. pathToTemplate_ steers the preselection:
 * an item whose folder contains that path is selected, and when none matches, the select methods
 * move on to the first template on offer.
 */
#include "KvTransferPrintingControlsView.h"

#include "Bundle.h"
#include "FontTable.h"
#include "KvButton.h"
#include "KvCCountryManager.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvTransferPrintingTemplateProtocol.h"
#include "KvTransferTemplateKeys.h"
#include "KvTransferTemplateStore.h"
#include "Localization.h"
#include "UserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <cmath>

namespace K = KvTransferTemplateKeys;

namespace {

QString text(const char* key) {
  return kvp::Localization::localizedStringOrEmpty(QString::fromUtf8(key),
                                                   QStringLiteral("KvCoreLocalizable"));
}

// The entries of a folder by name; none when it cannot be listed.
std::optional<QFileInfoList> listing(const QString& folder) {
  const QDir dir(folder);
  // An empty path has to be turned away first, because QDir takes it as the current directory and
  // would list that. A readable folder without entries gives an empty list, which callers can tell
  // from a folder that could not be listed.
  if (folder.isEmpty() || !dir.exists() || !dir.isReadable()) return std::nullopt;
  return dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

// Whether the path lies in the folder (or is it), compared on whole path components: "Alpha"
// does not contain ".../Alpha Two/…".
bool isPathPrefix(const QString& folder, const QString& path) {
  if (folder.isEmpty() || path.isEmpty()) return false;
  // Cleaning drops a trailing slash, so the one added below ends a whole component. With "/T/A/"
  // as the folder, "/T/A" and "/T/A/x" match while "/T/AB/x" does not. The path itself is compared
  // as given.
  const QString clean = QDir::cleanPath(folder);
  return path == clean || path.startsWith(clean + QLatin1Char('/'));
}

// Goes by the name alone. At least one character must stand before the dot, so an entry named just
// "." plus the extension is not a package, and menuForTemplates never ends up with an empty title.
bool isPackage(const QFileInfo& entry) {
  return entry.fileName().endsWith(QLatin1Char('.') + K::kPackageExtension) &&
         entry.fileName().size() > K::kPackageExtension.size() + 1;
}

KvLabel* makeLabel(QWidget* parent, const QString& title) {
  auto* label = new KvLabel(QRectF(), parent);  // owned by the view tree
  label->setFlipped(true);
  label->setFont(kvp::FontTable::systemFont(9));
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setText(title);
  return label;
}

}  // namespace

// The order of the last three calls matters. openTemplateWithPath settles pathToTemplate_ and may
// already name a template to the delegate, so the delegate must be able to take that call while
// this view is still being constructed. updateSelectedMenus then builds the menus around the path,
// because openTemplateWithPath returns before touching them when the stored path is usable.
KvTransferPrintingControlsView::KvTransferPrintingControlsView(
    const QRectF& frame, KvTransferPrintingTemplateProtocol* delegate, QWidget* parent)
    : KvView(frame, parent), delegate_(delegate) {
  countryLabel_ = makeLabel(this, text("_TEMPLATE_COUNTRY_USER"));
  bankLabel_ = makeLabel(this, text("_TEMPLATE_BANK"));
  templateLabel_ = makeLabel(this, text("_TEMPLATE"));
  countryPopUpButton_ = new KvPopUpButton(QRectF(), this);  // owned by the view tree
  bankPopUpButton_ = new KvPopUpButton(QRectF(), this);
  templatePopUpButton_ = new KvPopUpButton(QRectF(), this);
  printButton_ = new KvButton(QRectF(), this);
  printButton_->setControlType(0);
  printButton_->setText(text("_PRINT"));
  printButton_->setActionForTarget(QStringLiteral("printButtonPressed:"), this,
                                   [this](const QVariant&) { printButtonPressed(); });
  layoutControls();
  openTemplateWithPath(std::nullopt);
  updateSelectedMenus();
}

KvTransferPrintingControlsView::~KvTransferPrintingControlsView() = default;

// ---- Menus ------------------------------------------------------------------------------------

std::unique_ptr<KvMenu> KvTransferPrintingControlsView::menuForCountries(qint64* tag) {
  auto menu = std::make_unique<KvMenu>();
  qint64 select = -1;
  const QString userFolder = KvTransferTemplateStore::pathOfCustomTemplatesFolder();
  if (const std::optional<QFileInfoList> user = listing(userFolder)) {
    if (isPathPrefix(userFolder, pathToTemplate_)) select = 0;
    // The user's own templates get an entry, with tag 0 and a separator below it, when their
    // folder holds at least one package.
    if (std::any_of(user->begin(), user->end(), isPackage)) {
      auto* item = new KvMenuItem(text("_TEMPLATE_USER_DEFINED"));
      item->setTag(0);
      item->setActionForTarget(QStringLiteral("selectCountry:"), this, [this](KvMenuItem& chosen) {
        // The pop-up must show the chosen item before selectCountry runs, since the menus that
        // follow are derived from the pop-up's selected tag and not from the item passed here.
        countryPopUpButton_->selectItem(&chosen);
        selectCountry();
      });
      menu->addItem(item);
      menu->addSeparator();
    }
  }
  if (const std::optional<QFileInfoList> countries =
          listing(KvTransferTemplateStore::builtInTemplatesFolder())) {
    countriesArray_.clear();
    for (const QFileInfo& entry : *countries) {
      const std::shared_ptr<KvCCountry> country =
          KvCCountryManager::sharedCountryForIsoCode(entry.fileName());
      // A folder that names no known country is listed under its own name.
      countriesArray_.append({country ? country->name() : entry.fileName(), entry.filePath()});
    }
    // Sorted after the names are translated, because the listing's order follows the folder names.
    // The tags are given out after the sort, so they match the final positions.
    std::stable_sort(countriesArray_.begin(), countriesArray_.end(),
                     [](const Country& a, const Country& b) {
                       return a.localizedName.localeAwareCompare(b.localizedName) < 0;
                     });
    for (qsizetype i = 0; i < countriesArray_.size(); ++i) {
      auto* item = new KvMenuItem(countriesArray_[i].localizedName);
      // Shifted by one to keep 0 for the user's templates: the country at index 2 has tag 3, and
      // menuForBanks turns that back with country - 1.
      item->setTag(i + 1);
      item->setActionForTarget(QStringLiteral("selectCountry:"), this, [this](KvMenuItem& chosen) {
        countryPopUpButton_->selectItem(&chosen);
        selectCountry();
      });
      menu->addItem(item);
      if (isPathPrefix(countriesArray_[i].path, pathToTemplate_)) select = i + 1;
    }
  }
  if (tag) *tag = select;
  return menu;
}

std::unique_ptr<KvMenu> KvTransferPrintingControlsView::menuForBanks(qint64* tag) {
  banksArray_.clear();
  const qint64 country = selectedTag(countryPopUpButton_);
  // The user's own templates have no banks. The null menu makes the callers hide the bank pop-up
  // and its label, and banksArray_ has been emptied by then.
  if (country == 0) return nullptr;
  auto menu = std::make_unique<KvMenu>();
  qint64 select = -1;
  std::optional<QFileInfoList> banks;
  if (country >= 1 && country <= countriesArray_.size())
    banks = listing(countriesArray_[country - 1].path);
  // With no country selected (tag -1) or a folder that cannot be listed, the result is an empty
  // menu and not null, so the bank pop-up stays visible without entries.
  if (!banks) {
    if (tag) *tag = select;
    return menu;
  }
  std::optional<Bank> standards;
  for (const QFileInfo& entry : *banks) {
    // The standards folder is held back from the sort and put in front of the banks afterwards,
    // which also makes it the default choice, as giveMenu selects index 0.
    if (!standards && entry.fileName() == K::kStandardsFolderName)
      standards = Bank{entry.fileName(), entry.filePath()};
    else
      banksArray_.append({entry.fileName(), entry.filePath()});
  }
  // Banks compare by plain character code, unlike the countries: "Zeta" comes before "alpha",
  // because capitals have the lower codes.
  std::stable_sort(banksArray_.begin(), banksArray_.end(),
                   [](const Bank& a, const Bank& b) { return a.name < b.name; });
  if (standards) banksArray_.prepend(*standards);
  for (qsizetype i = 0; i < banksArray_.size(); ++i) {
    auto* item = new KvMenuItem(banksArray_[i].name);
    item->setTag(i);
    item->setActionForTarget(QStringLiteral("selectBank:"), this, [this](KvMenuItem& chosen) {
      bankPopUpButton_->selectItem(&chosen);
      selectBank();
    });
    menu->addItem(item);
    if (isPathPrefix(banksArray_[i].path, pathToTemplate_)) select = i;
  }
  if (tag) *tag = select;
  return menu;
}

std::unique_ptr<KvMenu> KvTransferPrintingControlsView::menuForTemplates(qint64* tag) {
  templatePathsArray_.clear();
  QString folder;
  // For tag 0 the templates come straight from the user folder and the bank pop-up is not
  // consulted, as it may still hold the menu of an earlier country. Otherwise a bank tag outside
  // banksArray_ leaves the folder empty, listing then yields nothing, and the method returns null.
  if (selectedTag(countryPopUpButton_) == 0) {
    folder = KvTransferTemplateStore::pathOfCustomTemplatesFolder();
  } else {
    const qint64 bank = selectedTag(bankPopUpButton_);
    if (bank >= 0 && bank < banksArray_.size()) folder = banksArray_[bank].path;
  }
  if (const std::optional<QFileInfoList> entries = listing(folder)) {
    for (const QFileInfo& entry : *entries) {
      if (isPackage(entry)) templatePathsArray_.append(entry.filePath());
    }
  }
  if (templatePathsArray_.isEmpty()) return nullptr;
  auto menu = std::make_unique<KvMenu>();
  qint64 select = -1;
  for (qsizetype i = 0; i < templatePathsArray_.size(); ++i) {
    const QString name = QFileInfo(templatePathsArray_[i]).fileName();
    // Cuts the dot and the extension off the title: with an extension of 3 characters, a name of
    // 10 characters keeps its first 6. isPackage has made sure that something remains.
    auto* item = new KvMenuItem(name.left(name.size() - K::kPackageExtension.size() - 1));
    item->setTag(i);
    item->setActionForTarget(QStringLiteral("selectTemplate:"), this, [this](KvMenuItem& chosen) {
      templatePopUpButton_->selectItem(&chosen);
      selectTemplate();
    });
    menu->addItem(item);
    // A package is itself the chosen path, so here it is the equality case of isPathPrefix that
    // normally matches.
    if (isPathPrefix(templatePathsArray_[i], pathToTemplate_)) select = i;
  }
  if (tag) *tag = select;
  return menu;
}

void KvTransferPrintingControlsView::giveMenu(KvPopUpButton* popUp, std::unique_ptr<KvMenu> menu) {
  popUp->setMenu(menu.release());  // the pop-up owns it
  // Something is selected from the start, so that selectedTag has an answer for the next menu even
  // when no item matches the current template. Callers with a matching tag select it afterwards.
  popUp->selectItemAtIndex(0);
}

qint64 KvTransferPrintingControlsView::selectedTag(const KvPopUpButton* popUp) {
  if (!popUp || !popUp->menu()) return -1;
  KvMenuItem* item = popUp->selectedItem();
  const std::vector<KvMenuItem*> items = popUp->menu()->items();
  // The item is looked up by pointer before its tag is read, so one that is not in the pop-up's
  // present menu counts as no selection.
  if (!item || std::find(items.begin(), items.end(), item) == items.end()) return -1;
  return item->tag();
}

// Shows the state without changing it: pathToTemplate_ stays as it is and the delegate is not
// called. Each pop-up must have its menu and selection before the next menu is built, since that
// one is derived from it.
void KvTransferPrintingControlsView::updateSelectedMenus() {
  qint64 tag = -1;
  giveMenu(countryPopUpButton_, menuForCountries(&tag));
  if (tag >= 0) countryPopUpButton_->selectItemWithTag(tag);

  tag = -1;
  if (std::unique_ptr<KvMenu> banks = menuForBanks(&tag)) {
    giveMenu(bankPopUpButton_, std::move(banks));
    if (tag >= 0) bankPopUpButton_->selectItemWithTag(tag);
    bankPopUpButton_->setHidden(false);
    bankLabel_->setHidden(false);
  } else {
    bankPopUpButton_->setHidden(true);
    bankLabel_->setHidden(true);
  }

  tag = -1;
  if (std::unique_ptr<KvMenu> templates = menuForTemplates(&tag)) {
    giveMenu(templatePopUpButton_, std::move(templates));
    if (tag >= 0) templatePopUpButton_->selectItemWithTag(tag);
    templatePopUpButton_->setHidden(false);
    templateLabel_->setHidden(false);
  } else {
    templatePopUpButton_->setHidden(true);
    templateLabel_->setHidden(true);
  }
}

// ---- Choosing ---------------------------------------------------------------------------------

void KvTransferPrintingControlsView::announce(const QString& path) {
  if (delegate_) delegate_->transferTemplateDidChangeToTemplateAtPath(path);
}

// Picking the country the current template lies in brings its bank and template back without a
// call to the delegate. If the bank or the template has no match, reset is set and the first
// template of the new list becomes the current one.
void KvTransferPrintingControlsView::selectCountry() {
  bool reset = false;
  qint64 tag = -1;
  if (std::unique_ptr<KvMenu> banks = menuForBanks(&tag)) {
    giveMenu(bankPopUpButton_, std::move(banks));
    if (tag >= 0) {
      bankPopUpButton_->selectItemWithTag(tag);
    } else {
      bankPopUpButton_->selectItemAtIndex(0);
      reset = true;
    }
    bankPopUpButton_->setHidden(false);
    bankLabel_->setHidden(false);
  } else {
    bankPopUpButton_->setHidden(true);
    bankLabel_->setHidden(true);
  }
  tag = -1;
  std::unique_ptr<KvMenu> templates = menuForTemplates(&tag);
  // Without templates here, the current path stays in force and the delegate hears nothing, even
  // if reset has been set.
  if (!templates) {
    templatePopUpButton_->setHidden(true);
    templateLabel_->setHidden(true);
    return;
  }
  giveMenu(templatePopUpButton_, std::move(templates));
  if (tag >= 0) {
    templatePopUpButton_->selectItemWithTag(tag);
  } else {
    templatePopUpButton_->selectItemAtIndex(0);
    reset = true;
  }
  templatePopUpButton_->setHidden(false);
  templateLabel_->setHidden(false);
  if (reset && !templatePathsArray_.isEmpty()) {
    // Stored before the call, so a delegate that asks for pathToTemplate() meanwhile gets the new
    // path.
    pathToTemplate_ = templatePathsArray_.constFirst();
    announce(pathToTemplate_);
  }
}

// Works like the second half of selectCountry: a bank that contains the current template keeps it,
// any other bank with templates switches to its first one, and an empty bank leaves the current
// path alone.
void KvTransferPrintingControlsView::selectBank() {
  qint64 tag = -1;
  std::unique_ptr<KvMenu> templates = menuForTemplates(&tag);
  if (!templates) {
    templatePopUpButton_->setHidden(true);
    return;
  }
  giveMenu(templatePopUpButton_, std::move(templates));
  if (tag >= 0) {
    templatePopUpButton_->selectItemWithTag(tag);
    templatePopUpButton_->setHidden(false);
    return;
  }
  templatePopUpButton_->selectItemAtIndex(0);
  templatePopUpButton_->setHidden(false);
  if (!templatePathsArray_.isEmpty()) {
    pathToTemplate_ = templatePathsArray_.constFirst();
    announce(pathToTemplate_);
  }
}

void KvTransferPrintingControlsView::selectTemplate() {
  const qint64 tag = selectedTag(templatePopUpButton_);
  // selectedTag gives -1 when nothing is selected, which must not be used as an index.
  if (tag < 0 || tag >= templatePathsArray_.size()) return;
  pathToTemplate_ = templatePathsArray_[tag];
  announce(pathToTemplate_);
}

void KvTransferPrintingControlsView::printButtonPressed() {
  if (delegate_) delegate_->transferTemplateShouldShowInPrintDialogueWithSender(printButton_);
}

bool KvTransferPrintingControlsView::checkPath(const QString& path) {
  return KvTransferTemplateStore::checkPath(path);
}

QString KvTransferPrintingControlsView::standardPathForCurrentLanguage() {
  const QStringList languages = kvp::Bundle::preferredLocalizations();
  if (languages.isEmpty()) return QString();
  // Country folders are compared with the language code in capitals: "de" finds a folder "DE". A
  // code without a folder of that name, such as "EN" where there is none, leaves the "US" folder
  // set below.
  const QString language = languages.constFirst().toUpper();
  const std::optional<QFileInfoList> countries =
      listing(KvTransferTemplateStore::builtInTemplatesFolder());
  if (!countries) return QString();
  QString countryFolder =
      QDir(KvTransferTemplateStore::builtInTemplatesFolder()).filePath(QStringLiteral("US"));
  for (const QFileInfo& entry : *countries) {
    if (entry.fileName() == language) countryFolder = entry.filePath();
  }
  const std::optional<QFileInfoList> banks = listing(countryFolder);
  if (!banks || banks->isEmpty()) return QString();
  // Takes the first bank by plain listing order, without the standards folder being moved to the
  // front as in menuForBanks. The first entry is not tested for being a package either, so callers
  // pass the result through checkPath, as openTemplateWithPath does.
  const std::optional<QFileInfoList> templates = listing(banks->constFirst().filePath());
  if (!templates || templates->isEmpty()) return QString();
  return templates->constFirst().filePath();
}

// Tries the candidates in turn and stops at the first that passes checkPath. Without a delegate
// none is accepted, and the call only rebuilds the menus.
void KvTransferPrintingControlsView::openTemplateWithPath(const std::optional<QString>& given) {
  QString path = given.value_or(kvp::UserDefaults::standardUserDefaults().stringForKey(
      KvTransferTemplateStore::lastUsedTemplatePathKey()));
  if (checkPath(path) && delegate_) {
    announce(path);
    pathToTemplate_ = path;
    return;
  }
  // Needed before the last fallback, which takes its candidate from templatePathsArray_, and that
  // list is filled while the menus are built.
  updateSelectedMenus();
  // The language default is for the case that no path is known at all. An empty string passed in
  // counts as that too, just like an empty stored value.
  if (path.isEmpty()) {
    path = standardPathForCurrentLanguage();
    if (checkPath(path) && delegate_) {
      announce(path);
      pathToTemplate_ = path;
      return;
    }
  }
  // A stored path that has become unusable falls back to the first template of the menus.
  if (!templatePathsArray_.isEmpty() && checkPath(templatePathsArray_.constFirst()) && delegate_)
    announce(templatePathsArray_.constFirst());
}

// ---- Layout -----------------------------------------------------------------------------------

void KvTransferPrintingControlsView::layoutControls() {
  const QRectF b = bounds();
  const double W = b.width(), H = b.height();
  const bool wide = W > 320;
  // Above a width of 320 the panel has two columns: for W = 500, c is 240 - 5 = 235, so they span
  // 10 to 245 and 250 to 485. Up to 320 there is one column of fixed width 300, with the bank and
  // template rows moved down.
  const double c = wide ? double(std::ceil(float((W - 20) * 0.5))) - 5 : 300;
  countryLabel_->setFrame(QRectF(10, 5, c, 12));
  countryPopUpButton_->setFrame(QRectF(10, 19, c, 24));
  if (wide) {
    bankLabel_->setFrame(QRectF(15 + c, 5, c, 12));
    bankPopUpButton_->setFrame(QRectF(15 + c, 19, c, 24));
    templateLabel_->setFrame(QRectF(10, 48, c, 12));
    templatePopUpButton_->setFrame(QRectF(10, 62, c, 24));
  } else {
    bankLabel_->setFrame(QRectF(10, 48, 300, 12));
    bankPopUpButton_->setFrame(QRectF(10, 62, 300, 24));
    templateLabel_->setFrame(QRectF(10, 91, 300, 12));
    templatePopUpButton_->setFrame(QRectF(10, 105, 300, 24));
  }
  const double buttonWidth = printButton_->neededWidth();
  // The button keeps 10 units from the right and bottom edges. In a panel of 500 by 200 at origin
  // 0, a button 80 wide sits at x = 410 and y = 166.
  printButton_->setFrame(
      QRectF(b.x() + W - 10 - buttonWidth, b.y() + H - 10 - 24, buttonWidth, 24));
}

void KvTransferPrintingControlsView::setFrame(const QRectF& frame) {
  // The old size must be read before the base class changes it. A mere move needs no new layout,
  // since the controls are placed relative to this view.
  const QSizeF old = this->frame().size();
  KvView::setFrame(frame);
  if (old != frame.size()) layoutSubviews();
}

void KvTransferPrintingControlsView::setFrameSize(const QSizeF& size) {
  const QSizeF old = frame().size();
  KvView::setFrameSize(size);
  if (old != size) layoutSubviews();
}
