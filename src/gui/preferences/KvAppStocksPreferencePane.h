#pragma once

#include <QtCore/QPointer>

#include "KvAppPreferencePane.h"

class KvLabel;
class KvMenuItem;
class KvPopUpButton;
class KvTextField;

// The stocks pane: what the organizer shows on a stock's row (current rate, total value of the
// holding, profit or loss), and the address of the quote service that sends exchange rates and
// stock prices (https only; none by default). Main thread only.
class KvAppStocksPreferencePane : public KvAppPreferencePane {
 public:
  KvAppStocksPreferencePane();
  ~KvAppStocksPreferencePane() override;

  static QString identifier() { return QStringLiteral("StocksPreferencePane"); }

  void update() override;
  // Stores the item's tag and announces it.
  void stockIndicationChanged(KvMenuItem& sender);
  // Stores the field's address (an empty one removes the service); an address that is not
  // https with a host is refused with a note beneath the field and nothing changes.
  void quoteServiceAddressChanged(KvTextField& sender);
  // The content height at `width`: the note beneath the address field takes the lines it needs.
  double neededHeightForWidth(double width) const;

  KvPopUpButton* stocksIndicationPopUpButton() const;
  KvTextField* quoteServiceTextField() const;
  KvLabel* quoteServiceNoteLabel() const;

 protected:
  void loadControls(KvView& content) override;
  void forgetControls() override;

 private:
  double noteHeightForWidth(double width) const;
  // Sizes the note to its text and the pane to the note.
  void layoutNote();

  QPointer<KvLabel> stocksIndicationLabel_;
  QPointer<KvPopUpButton> stocksIndicationPopUpButton_;
  QPointer<KvLabel> quoteServiceLabel_;
  QPointer<KvTextField> quoteServiceTextField_;
  QPointer<KvLabel> quoteServiceNoteLabel_;
};
