#pragma once

#include "KvCFileVersionsInterface.h"
#include "KvView.h"

#include <QtCore/QPointer>

#include <functional>
#include <optional>

class KvLabel;

// A row of the file-version list: "<computer> (<name>)" over the version's modification date
// (medium date and time, system time zone). Without a version: "-" and an empty date; without
// computer and name: "???". Main thread only.
class KvFileVersionCell : public KvView {
 public:
  // Turns a version's file name into the name shown (the readable part of a package name).
  using NameOfVersion = std::function<QString(const QString& localizedName)>;

  explicit KvFileVersionCell(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvFileVersionCell() override;

  void setNameOfVersion(NameOfVersion name) { nameOfVersion_ = std::move(name); }
  void setFileVersionObj(const std::optional<KvCFileVersionsInterface::Version>& version);
  const std::optional<KvCFileVersionsInterface::Version>& fileVersionObj() const {
    return version_;
  }
  void setFrame(const QRectF& frame) override;
  void layoutSubviews() override;

  KvLabel* deviceNameLabel() const;
  KvLabel* modificationDateLabel() const;

 private:
  void updateFromFileVersionObject();

  QPointer<KvLabel> deviceNameLabel_;
  QPointer<KvLabel> modificationDateLabel_;
  std::optional<KvCFileVersionsInterface::Version> version_;
  NameOfVersion nameOfVersion_;
};
