#pragma once

#include "KvView.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>

class KvLabel;

// The file line of the OFX import sheet: its character encoding, header format, header version
// and OFX version, as far as the file names them. Main thread only.
class KvImportOFXFileInformationView : public KvView {
 public:
  explicit KvImportOFXFileInformationView(const QRectF& frame = QRectF(),
                                          QWidget* parent = nullptr);
  ~KvImportOFXFileInformationView() override;

  // Takes "FileEncoding", "FileFormat", "FileHeaderVersion" and "FileOFXVersion", each when
  // present, and writes the line again; an empty dictionary changes nothing.
  void updateGuiWithInformation(const QVariantMap& information);
  // "Encoding: …; Format: …; Type: …; Version: …", each piece only when known; every piece but
  // the version ends in "; ".
  void updateFileInformationString();

  KvLabel* ofxFileInformationLabel() const;
  KvLabel* ofxFileInformationDetailLabel() const;

  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;
  void layoutSubviews() override;
  std::optional<double> neededHeight() const override;
  std::optional<double> neededHeightForWidth(double width) const override;

 private:
  QPointer<KvLabel> ofxFileInformationLabel_;
  QPointer<KvLabel> ofxFileInformationDetailLabel_;
  QString encoding_;
  QString format_;
  quint64 headerVersion_ = 0;
  quint64 ofxVersion_ = 0;
};
