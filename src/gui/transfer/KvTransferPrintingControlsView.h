#pragma once

#include <QtCore/QStringList>

#include <memory>
#include <optional>

#include "KvView.h"

class KvButton;
class KvLabel;
class KvMenu;
class KvPopUpButton;
class KvTransferPrintingTemplateProtocol;

// The panel of the transfer-printing window that picks the template to print: a country (or the
// user's own templates), a bank of that country and one of its templates, from the built-in
// "TransferTemplates" folder or the user folder, and the button that starts printing. It names
// the chosen package to its delegate, which loads it. A path belongs to a folder when the
// folder's path is a whole-component prefix of it. Listings are sorted by name. Main thread
// only; the delegate is not owned.
class KvTransferPrintingControlsView : public KvView {
 public:
  struct Country {
    QString localizedName;
    QString path;
  };
  struct Bank {
    QString name;
    QString path;
  };

  KvTransferPrintingControlsView(const QRectF& frame, KvTransferPrintingTemplateProtocol* delegate,
                                 QWidget* parent = nullptr);
  ~KvTransferPrintingControlsView() override;

  // Chooses the template to open (the given one, else the last used one, else the default one,
  // else the first of the menus) and names it to the delegate when it is a usable package.
  void openTemplateWithPath(const std::optional<QString>& path);
  // Rebuilds the three menus around the current template.
  void updateSelectedMenus();

  // The menus; `tag` receives the tag to select (−1 for none). The bank and template menus are
  // null when there are none to show (then `tag` is left alone). The caller owns the menu.
  std::unique_ptr<KvMenu> menuForCountries(qint64* tag);
  std::unique_ptr<KvMenu> menuForBanks(qint64* tag);
  std::unique_ptr<KvMenu> menuForTemplates(qint64* tag);

  static bool checkPath(const QString& path);
  // The first template of the first bank of the country of the user's first language (else of
  // "US"); empty when there is none.
  static QString standardPathForCurrentLanguage();

  void selectCountry();
  void selectBank();
  void selectTemplate();
  void printButtonPressed();

  void layoutControls();
  void layoutSubviews() override { layoutControls(); }
  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;

  const QString& pathToTemplate() const { return pathToTemplate_; }
  const QStringList& templatePathsArray() const { return templatePathsArray_; }
  const QList<Country>& countriesArray() const { return countriesArray_; }
  const QList<Bank>& banksArray() const { return banksArray_; }
  KvPopUpButton* countryPopUpButton() const { return countryPopUpButton_; }
  KvPopUpButton* bankPopUpButton() const { return bankPopUpButton_; }
  KvPopUpButton* templatePopUpButton() const { return templatePopUpButton_; }
  KvLabel* countryLabel() const { return countryLabel_; }
  KvLabel* bankLabel() const { return bankLabel_; }
  KvLabel* templateLabel() const { return templateLabel_; }
  KvButton* printButton() const { return printButton_; }

 private:
  // Gives the pop-up the menu, selecting its first item as a platform pop-up does by itself.
  void giveMenu(KvPopUpButton* popUp, std::unique_ptr<KvMenu> menu);
  // The selected item's tag, −1 when nothing in the current menu is selected.
  static qint64 selectedTag(const KvPopUpButton* popUp);
  void announce(const QString& path);

  QStringList templatePathsArray_;
  QList<Country> countriesArray_;
  QList<Bank> banksArray_;
  KvLabel *countryLabel_ = nullptr, *bankLabel_ = nullptr, *templateLabel_ = nullptr;
  KvPopUpButton *countryPopUpButton_ = nullptr, *bankPopUpButton_ = nullptr,
                *templatePopUpButton_ = nullptr;
  KvButton* printButton_ = nullptr;
  QString pathToTemplate_;
  KvTransferPrintingTemplateProtocol* delegate_;
};
