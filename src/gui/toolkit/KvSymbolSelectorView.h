#pragma once

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtGui/QImage>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "KvColor.h"
#include "KvView.h"

class KvButton;
class KvPopover;
class KvScrollView;
class QThread;
class SVGData;

// The content of the symbol selector: a picture button, an optional delete button and a
// scrolling grid of symbol buttons (section 0 account symbols, 1 category symbols, any other
// none). The icons are rendered on a background thread in the caller's colours (red with green
// borders when none are set) and handed to the main thread one by one with queued calls tagged
// with the showing's generation: a new showing or the view's end cancels the renderer, icons of
// an older showing are dropped, and the destructor joins every renderer before the view goes.
class KvSymbolSelectorView : public KvView {
 public:
  explicit KvSymbolSelectorView(const QRectF& frame, QWidget* parent = nullptr);
  ~KvSymbolSelectorView() override;

  static const QStringList& accountSymbols();
  static const QStringList& categorySymbols();

  unsigned showingSymbols() const { return showingSymbols_; }
  void setShowingSymbols(unsigned section) { showingSymbols_ = section; }
  KvPopover* holdingPopOver() const;
  void setHoldingPopOver(KvPopover* popover);

  // Builds the name list and the symbol buttons for the section and starts the renderer.
  void loadGui();
  // Ignored when either colour is missing or both equal the current ones; recolours the icons
  // already shown.
  void setSymbolColorWithBorderColor(const std::optional<KvColor>& main,
                                     const std::optional<KvColor>& border);
  std::optional<KvColor> symbolColor() const { return symbolColor_; }
  std::optional<KvColor> symbolBorderColor() const { return symbolBorderColor_; }
  void setSymbolAction(std::function<void(const QString& name)> action) {
    symbolAction_ = std::move(action);
  }
  void setPixelImageAction(std::function<void()> action);
  void showDeleteButtonWithAction(std::function<void()> action);
  // A click on the symbol button with this tag.
  void symbolButtonAction(KvButton& sender);
  void layoutSubviews() override;

  const QStringList& symbolFileNames() const { return names_; }
  const QList<QPointer<KvButton>>& symbolButtons() const { return buttons_; }
  KvButton* choosePixelImageButton() const;
  KvButton* deleteButton() const;
  KvScrollView* scrollView() const;
  bool isRendering() const;
  // How many icons of the current showing have reached their buttons.
  int deliveredIcons() const { return delivered_; }
  uint64_t generation() const { return generation_; }

  // Test and benchmark hooks: a call made by the renderer before each icon (on its thread), and
  // switching the renderer off.
  void setRenderHook(std::function<void(int index)> hook) { renderHook_ = std::move(hook); }
  void setRendererEnabled(bool on) { rendererEnabled_ = on; }

 private:
  void buildSymbolFileNames();
  void buildButtons();
  void startGeneratingSVGsOnBackgroundThread();
  void cancelRenderer();
  void deliverIcon(uint64_t generation, int index, const QImage& image,
                   const std::shared_ptr<SVGData>& svg);
  void updateButtonColors();
  static QImage renderIcon(const SVGData& svg, double ratio);

  QStringList names_;
  QList<QPointer<KvButton>> buttons_;
  std::vector<std::shared_ptr<SVGData>> deliveredSvgs_;
  std::function<void(const QString&)> symbolAction_;
  std::function<void()> pixelImageAction_;
  std::function<void()> deleteAction_;
  QPointer<KvButton> deleteButton_;
  QPointer<KvButton> pictureButton_;
  QPointer<KvScrollView> scrollView_;
  std::optional<KvColor> symbolColor_;
  std::optional<KvColor> symbolBorderColor_;
  QPointer<KvPopover> holdingPopOver_;
  unsigned showingSymbols_ = 0;
  uint64_t generation_ = 0;
  int delivered_ = 0;
  std::shared_ptr<std::atomic_bool> cancel_;
  std::unique_ptr<QThread> renderer_;
  std::vector<std::unique_ptr<QThread>> retired_;
  std::function<void(int)> renderHook_;
  bool rendererEnabled_ = true;
};
