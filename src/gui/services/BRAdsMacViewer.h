#pragma once

#include <QtCore/QObject>

#include <memory>

class BRAdsCampaign;
class KvHtmlTextView;
class KvOsxStandardWindow;
class QProgressBar;
class QPushButton;

// The campaign window: the campaign's checked display page in a view that runs no scripts and
// loads nothing from anywhere, an open button that takes the user to the promoted page in the
// browser and a decline button. A link in the page opens in the browser only when the user
// clicks it and only when it is https; the page itself never changes. Closing the window in
// any way discards the campaign for good.
//
// The viewer keeps itself alive while its window is shown. Main thread only.
class BRAdsMacViewer : public QObject, public std::enable_shared_from_this<BRAdsMacViewer> {
  Q_OBJECT

 public:
  explicit BRAdsMacViewer(std::shared_ptr<BRAdsCampaign> campaign);
  ~BRAdsMacViewer() override;

  // Shows the campaign window; the viewer lives until it closes.
  void display();
  void close();
  void openPromotedPage();
  void noThankYou();
  void buildWindowsAndViews();
  void teardownWindowsAndViews();

  KvOsxStandardWindow* window() const { return m_window.get(); }
  KvHtmlTextView* webView() const { return m_webView; }
  QPushButton* showPromotedURLButton() const { return m_showPromotedURLButton; }
  QPushButton* noThanksButton() const { return m_noThanksButton; }
  const std::shared_ptr<BRAdsCampaign>& campaign() const { return m_campaign; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void windowWillClose();
  void layoutSubviews();

  std::shared_ptr<BRAdsCampaign> m_campaign;
  std::unique_ptr<KvOsxStandardWindow> m_window;  // top-level, no parent
  bool m_windowIsVisible = false;
  KvHtmlTextView* m_webView = nullptr;  // children of the window
  QPushButton* m_showPromotedURLButton = nullptr;
  QPushButton* m_noThanksButton = nullptr;
  QProgressBar* m_progressIndicator = nullptr;
  std::shared_ptr<BRAdsMacViewer> m_self;  // set while the window is shown
};
