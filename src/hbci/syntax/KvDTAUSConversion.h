#pragma once

#include <QtCore/QString>

#include <memory>

// The DTAUS character conversions of banking texts: order segments convert recipient names and
// purposes into the DTAUS repertoire (`stringToDTAUS`), the bank's order lists convert them back
// for display (`dtausToString`). The banking-formats library installs its converter at start-up;
// the least default passes every text unchanged and accepts it (tests install stand-ins).
//
// `installed` may be called from any thread; `install` is meant for start-up (a caller holding
// the old conversion keeps it alive).
class KvDTAUSConversion {
 public:
  KvDTAUSConversion() = default;
  virtual ~KvDTAUSConversion() = default;
  KvDTAUSConversion(const KvDTAUSConversion&) = delete;
  KvDTAUSConversion& operator=(const KvDTAUSConversion&) = delete;

  // A text in the DTAUS repertoire.
  virtual QString toDTAUS(const QString& text) const;
  // A DTAUS text for display.
  virtual QString fromDTAUS(const QString& text) const;
  // Whether the text holds only characters of the DTAUS repertoire; the default accepts all.
  virtual bool isValid(const QString& text) const;

  // The installed conversion's `toDTAUS` and `fromDTAUS`.
  static QString stringToDTAUS(const QString& text) { return installed()->toDTAUS(text); }
  static QString dtausToString(const QString& text) { return installed()->fromDTAUS(text); }
  static bool isValidString(const QString& text) { return installed()->isValid(text); }

  // The installed conversion, or the default one.
  static std::shared_ptr<const KvDTAUSConversion> installed();
  // Replaces the installed conversion; null brings back the default one.
  static void install(std::shared_ptr<const KvDTAUSConversion> conversion);
};
