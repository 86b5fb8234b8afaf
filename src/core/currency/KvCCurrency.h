#pragma once

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <atomic>
#include <mutex>

// A currency as the registry knows it: ISO 4217 letter code and number, display names, the
// symbol shown in amount texts and the number of subunits per unit.
//
// Every property may be read from any thread while another thread sets it: the texts are
// guarded by the object's own lock (a reader gets a whole text, old or new), the numbers are
// atomic. Copying is switched off: the registry hands out one shared object per code.
class KvCCurrency {
 public:
  // Selects the constructor that takes the names as given.
  struct NamesAsGiven {};
  // The names as given (no localisation), division 100.
  KvCCurrency(NamesAsGiven, const QString& isoCode, quint64 isoNum, const QString& name,
              const QString& subunitName, const QString& symbol);

  // initWithIsoCode:IsoNum:FallbackName:FallbackSubunitName:Symbol:Division: the names are the
  // localised texts of "<CODE>_NAME" and "<CODE>_SUBUNIT_NAME" in the table "KvCCurrencies",
  // else the fallbacks.
  KvCCurrency(const QString& isoCode, quint64 isoNum, const QString& fallbackName,
              const QString& fallbackSubunitName, const QString& symbol, quint64 division = 100);
  KvCCurrency(const KvCCurrency&) = delete;
  KvCCurrency& operator=(const KvCCurrency&) = delete;

  QString iso_code() const;
  void setIso_code(const QString& isoCode);
  quint64 iso_num() const { return m_isoNum.load(std::memory_order_relaxed); }
  void setIso_num(quint64 isoNum) { m_isoNum.store(isoNum, std::memory_order_relaxed); }
  QString name() const;
  void setName(const QString& name);
  QString subunit_name() const;
  void setSubunit_name(const QString& subunitName);
  QString symbol() const;
  void setSymbol(const QString& symbol);
  quint64 subunit_division() const { return m_division.load(std::memory_order_relaxed); }
  void setSubunit_division(quint64 division) {
    m_division.store(division, std::memory_order_relaxed);
  }

  // The same object, or equal letter codes.
  bool isEqualToCurrency(const KvCCurrency& other) const;

  // "ISO: <code>/<number> Name: <name> Subunit: <subunit name> Symbol <symbol>".
  QString description() const;
  // Writes the description to the log.
  void print() const;

 private:
  mutable std::mutex m_mutex;
  QString m_isoCode;
  QString m_name;
  QString m_subunitName;
  QString m_symbol;
  std::atomic<quint64> m_isoNum;
  std::atomic<quint64> m_division;
};
