#pragma once

#include "KvFinancesContentCtrl.h"
#include "KvNibLoadingPaneController.h"
#include "KvOsxSmartCardFBZView.h"
#include "KvOsxSmartCardGeldKarteView.h"
#include "KvOsxSmartCardUseabilityView.h"
#include "KvTitleLabel.h"
#include "KvView.h"

#include <QtCore/QPointer>

#include <functional>
#include <memory>

class KvHBCICard;
class KvSmartCard;
class KvSmartCardReader;

// The finances section's pane for a selected card reader: the card's name (or that there is
// none), its details, the wrong PIN entries it still allows, its electronic purse and a notice
// when online banking cannot use it. It keeps its reader (shared, so a reader the chip-card
// controller dropped stays shown until the section hands over another) and shows it again on
// every chip-card status change for as long as it lives. Everything read from the card is outside
// input: a value that does not read leaves its line out. Main thread only.
class KvOsxSmartCardDetailGuiCtrl : public KvNibLoadingPaneController,
                                    public KvFinancesContentCtrl {
 public:
  // Finds the shared reader behind a reader the section names by address; null when unknown.
  using ReaderLookup = std::function<std::shared_ptr<KvSmartCardReader>(const KvSmartCardReader*)>;

  // Builds the views and shows `reader` (may be null). Without `lookup`, readers named by address
  // are looked up among the shared chip-card controller's.
  explicit KvOsxSmartCardDetailGuiCtrl(std::shared_ptr<KvSmartCardReader> reader,
                                       ReaderLookup lookup = {});
  ~KvOsxSmartCardDetailGuiCtrl() override;
  KvOsxSmartCardDetailGuiCtrl(const KvOsxSmartCardDetailGuiCtrl&) = delete;
  KvOsxSmartCardDetailGuiCtrl& operator=(const KvOsxSmartCardDetailGuiCtrl&) = delete;

  Kind kind() const override { return Kind::SmartCardDetail; }
  KvContentControllerProtocol* contentController() override { return this; }
  QWidget* contentView() override { return KvNibLoadingPaneController::contentView(); }
  void loadNib() override;
  void unloadNib() override;

  const std::shared_ptr<KvSmartCardReader>& reader() const { return reader_; }
  // Another reader is kept and shown; the same one changes nothing.
  void setReader(const std::shared_ptr<KvSmartCardReader>& reader);
  // The section's call: the reader through the lookup (an unknown one shows as no reader).
  void setReader(KvSmartCardReader* reader) override;

  void updateReaderAndCard();
  void updateLayout();
  // 0: the card's name only; 1: the card's details.
  int layoutMode() const { return layoutMode_; }

  KvTitleLabel* cardNameLabel() const { return cardNameLabel_; }
  KvTitleLabel* infoLabel() const { return infoLabel_; }
  KvOsxSmartCardFBZView* fbzView() const { return fbzView_; }
  KvOsxSmartCardGeldKarteView* geldkarteView() const { return geldkarteView_; }
  KvOsxSmartCardUseabilityView* notUsableView() const { return notUsableView_; }

  // The details of a banking card, one line each, for the values it has.
  static QString cardDetailsText(const KvHBCICard& card);
  // "yyMMdd" written as a short date; the text itself when it does not read.
  static QString activationDateText(const QString& text);
  // "YYMM" written as month name and year; empty when it is not four digits of a real month.
  static QString expirationDateText(const QString& text);

 private:
  void showPurseOfCard(const KvSmartCard* card);

  std::shared_ptr<KvSmartCardReader> reader_;
  ReaderLookup lookup_;
  int layoutMode_ = 0;
  QPointer<KvView> view_;  // owned while built
  QPointer<KvTitleLabel> cardNameLabel_;
  QPointer<KvTitleLabel> infoLabel_;
  QPointer<KvOsxSmartCardFBZView> fbzView_;
  QPointer<KvOsxSmartCardGeldKarteView> geldkarteView_;
  QPointer<KvOsxSmartCardUseabilityView> notUsableView_;
  bool hasPurse_ = false;
};
