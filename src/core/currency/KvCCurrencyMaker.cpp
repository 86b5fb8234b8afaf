/*
 * Makes currency objects from one constant table and answers from a second one how amounts of each
 * currency are written. Both tables are searched from the top by exact letter code, so callers
 * pass upper case. Each creation call builds new objects, whose constructor replaces the table's
 * names by localised ones where there are some. Nothing is cached here, and sharing one object per
 * code is left to the caller.
 */
#include "KvCCurrencyMaker.h"

#include <iterator>

namespace {

// Plain pointers and numbers let the whole table be a compile-time constant; Qt strings are made
// only when a row becomes a currency.
struct CurrencyRow {
  // ASCII in upper case, since it is compared and converted as Latin-1.
  const char* isoCode;
  // Written without the leading zeros of ISO 4217: the Australian dollar's 036 is 36 here. With
  // the zero, C++ would read an octal number, 30.
  quint64 isoNum;
  const char* fallbackName;  // UTF-8
  // Names one part in the sense of the division below. The Omani rial has 1000 baisa but a
  // division of 100, so its part is "10 Baisa".
  const char* fallbackSubunitName;
  // Not unique: "$" stands for USD and COP, "¥" for JPY and CNY, "kr" for NOK and EEK. A symbol
  // alone therefore does not identify a row.
  const char* symbol;
  // Independent of minorUnitDigits in the second table, and neither may be derived from the other:
  // JPY has 100 here and 0 digits there, OMR 100 and 3, IQD 1000 and 3.
  quint64 division;
};

// Numbers are ISO 4217 (obsolete codes kept: stored data may still name them); names and
// symbols are the program's own. Every division is 100, also where ISO gives another number of
// decimals, except IQD.
constexpr CurrencyRow kCurrencyRows[] = {
    {"EUR", 978, "Euro", "Cent", "€", 100},
    {"USD", 840, "US Dollar", "Cent", "$", 100},
    {"GBP", 826, "Pound Sterling", "Pence", "£", 100},
    {"JPY", 392, "Yen", "Sen", "¥", 100},
    {"CHF", 756, "Swiss Franc", "Rappen", "CHF", 100},
    {"AUD", 36, "Australian Dollar", "Cent", "$A", 100},
    {"SEK", 752, "Swedish Krona", "Öre", "Skr", 100},
    {"NOK", 578, "Norwegian Krone", "Øre", "kr", 100},
    {"DKK", 208, "Danish Krone", "Øre", "dkr", 100},
    {"ISK", 352, "Icelandic Króna", "Aurar", "Kr", 100},
    {"RUB", 643, "Russian Ruble", "Kopek", "R", 100},
    {"UAH", 980, "Ukranian Hryvnia", "Kopiyka", "₴", 100},
    {"MDL", 498, "Moldovan Leu", "Bani", "MDL", 100},
    {"PLN", 985, "Polish Złoty", "Grosz", "zł", 100},
    {"CZK", 203, "Czech Koruna", "Haléřů", "Kč", 100},
    {"RON", 946, "Romanian Leu", "Bani", "L", 100},
    {"BGN", 975, "Bulgarian Lev", "Stotinki", "лв", 100},
    {"TRY", 949, "Turkish Lira", "Kuruş", "YTL", 100},
    {"HRK", 191, "Croatian Kuna", "Lipa", "kn", 100},
    {"BAM", 977, "Bosnia and Herzegovina Konvertibilna Marka", "Fening", "KM", 100},
    {"RSD", 941, "Serbian Dinar", "Para", "Din.", 100},
    {"MKD", 807, "Macedonian Denar", "Deni", "MKD", 100},
    {"CAD", 124, "Canadian Dollar", "Cent", "C$", 100},
    {"MXN", 484, "Mexican Peso", "Centavos", "Mex$", 100},
    {"ARS", 32, "Argentinian Peso", "Centavos", "arg$", 100},
    {"BOB", 68, "Bolivian Boliviano", "Centavos", "Bs", 100},
    {"BRL", 986, "Brazilian Real", "Centavos", "R$", 100},
    {"CLP", 152, "Chilean Peso", "Centavos", "chil$", 100},
    {"COP", 170, "Colombian Peso", "Centavos", "$", 100},
    {"PYG", 600, "Paraguayan Guaraní", "Céntimos", "₲", 100},
    {"PEN", 604, "Peruvian Nuevo Sol", "Céntimos", "S", 100},
    {"UYU", 858, "Uruguayan Peso", "Centésimos", "$U", 100},
    {"VEF", 937, "Venezuelan Bolívar", "Céntimos", "Bs.", 100},
    {"GYD", 328, "Guyanese Dollar", "Cent", "G$", 100},
    {"CNY", 156, "Chinese Renminbi (Yuán)", "Fēn", "¥", 100},
    {"KPW", 408, "North Korean Won", "Chon", "₩", 100},
    {"KRW", 410, "South Korean Won", "Jeon", "₩", 100},
    {"INR", 356, "Indian Rupee", "Paisa", "iR", 100},
    {"IDR", 360, "Indonesian Rupiah", "Sen", "Rp", 100},
    {"PHP", 608, "Philippine Peso", "Sentimo", "₱", 100},
    {"THB", 764, "Thai Baht", "Satang", "฿", 100},
    {"VND", 704, "Vietnamese Đồng", "Xu", "₫", 100},
    {"IRR", 364, "Iranian Rial", "Dinars", "Rl.", 100},
    {"ILS", 376, "Israeli New Shekel", "Agora", "₪", 100},
    {"SAR", 682, "Saudi Riyal", "Halala", "SR", 100},
    {"SYP", 760, "Syrian Pound", "Piaster", "SYP", 100},
    {"AED", 784, "United Arab Emirates Dirham", "Fils", "Dh", 100},
    {"EGP", 818, "Egyptian Pound", "Piaster", "LE", 100},
    {"ZAR", 710, "South African Rand", "Cent", "R", 100},
    {"MAD", 504, "Moroccan Dirham", "Santim", "Dh", 100},
    {"DZD", 12, "Algerian Dinar", "Santeem", "DA", 100},
    {"TWD", 901, "New Taiwan Dollar", "Fen", "NT$", 100},
    {"SGD", 702, "Singapore Dollar", "Cent", "S$", 100},
    {"NZD", 554, "New Zealand Dollar", "Cent", "NZ$", 100},
    {"HKD", 344, "Hong Kong Dollar", "Cent", "HK$", 100},
    {"GEL", 981, "Georgian Lari", "Tetri", "GEL", 100},
    {"GEK", 268, "Georgian Kupon Larit", "-", "GEK", 100},
    {"EEK", 233, "Estonian Kroon", "Senti", "kr", 100},
    {"LTL", 440, "Lithuanian Litas", "Centas", "Lt", 100},
    {"LVL", 428, "Latvian Lats", "Santīms", "Ls", 100},
    {"LKR", 144, "Sri Lankan Rupee", "Cent", "Rs.", 100},
    {"HUF", 348, "Hungarian Forint", "Fillér", "Ft", 100},
    {"QAR", 634, "Qatari Riyal", "Dirham", "QR", 100},
    {"MYR", 458, "Malaysian Ringgit", "Sen", "RM", 100},
    {"GTQ", 320, "Guatemalan Quetzal", "Centavos", "Q", 100},
    {"PAB", 590, "Panamanian Balboa", "Centésimo", "PAB", 100},
    {"CRC", 188, "Costa Rican Colón", "Céntimo", "₡", 100},
    {"NIO", 558, "Nicaraguan Córdoba", "Centavo", "C$", 100},
    {"STD", 678, "São Tomé and Príncipe Dobra", "Cêntimo", "Db", 100},
    {"JMD", 388, "Jamaican Dollar", "Cent", "J$", 100},
    {"XAF", 950, "Central African CFA Franc", "Centime", "F", 100},
    {"HNL", 340, "Honduran Lempira", "Centavos", "L", 100},
    {"MZM", 508, "Mozambican Metical", "Centavo", "MTn", 100},
    {"CUP", 192, "Cuban Peso", "Centavos", "Cub$", 100},
    {"DOP", 214, "Dominican Peso", "Centavos", "RD$", 100},
    {"TJS", 972, "Tajikistani Somoni", "Diram", "TJS", 100},
    {"KZT", 398, "Kazakhstani Tenge", "Tïyn", "〒", 100},
    {"MNT", 496, "Mongolian Tögrög", "Möngö", "₮", 100},
    {"GHS", 936, "Ghanaian Cedi (Third)", "Pesewa", "GH₵", 100},
    {"GHC", 288, "Ghanaian Cedi (Second)", "Pesewa", "GHC", 100},
    {"OMR", 512, "Omani Rial", "10 Baisa", "RO", 100},
    {"KES", 404, "Kenyan Shilling", "Cent", "K.Sh.", 100},
    {"BYR", 974, "Belarusian Ruble", "Kapejek", "Br", 100},
    {"KGS", 417, "Kyrgyzstani Som", "Tyjyn", "K.S.", 100},
    {"ANG", 532, "Antillean Guilder", "Cent", "NAƒ", 100},
    {"MOP", 446, "Macanese Pataca", "Avos", "MOP$", 100},
    {"LBP", 422, "Lebanese Pound", "Piastre", "L£", 100},
    {"AZN", 944, "Azerbaijani Manat", "Qəpik", "m", 100},
    {"XPF", 953, "CFP Franc", "Centime", "F", 100},
    {"AOA", 973, "Angolan Kwanza", "Cêntimo", "Kz", 100},
    {"JOD", 400, "Jordanian Dinar", "Piastre", "JD", 100},
    {"UGX", 800, "Ugandan Shilling", "Cent", "USh", 100},
    {"XCD", 951, "East Caribbean Dollar", "Cent", "EC$", 100},
    {"MUR", 480, "Mauritian Rupee", "Cent", "Re", 100},
    {"TZS", 834, "Tanzanian Shilling", "Cent", "TSh", 100},
    {"KYD", 136, "Cayman Islands Dollar", "Cent", "CI$", 100},
    {"AMD", 51, "Armenian Dram", "Luma", "d.", 100},
    {"NGN", 566, "Nigerian Naira", "Kobo", "₦", 100},
    {"ALL", 8, "Albanian Lek", "Qindarkë", "Lek", 100},
    {"AWG", 533, "Aruban Florin", "Cent", "Afl.", 100},
    {"AFN", 971, "Afghan afghani", "Puls", "؋", 100},
    {"IQD", 368, "Iraqi Dinar", "Fils", "ID", 1000},
};
// A new currency needs this count raised and a row in kAmountFormsRows as well, or the build
// stops.
static_assert(std::size(kCurrencyRows) == 102);

// The code is plain ASCII, but names and symbols such as "Polish Złoty" or "₴" are UTF-8 and would
// be garbled if read as Latin-1.
std::shared_ptr<KvCCurrency> makeCurrency(const CurrencyRow& row) {
  return std::make_shared<KvCCurrency>(
      QString::fromLatin1(row.isoCode), row.isoNum, QString::fromUtf8(row.fallbackName),
      QString::fromUtf8(row.fallbackSubunitName), QString::fromUtf8(row.symbol), row.division);
}

// How each currency's amounts are written: its ISO 4217 minor unit (obsolete codes: the minor
// unit they had), the signs used for it in its own country beside its symbol (blank-separated,
// each as written), and lakh grouping. One row per row of kCurrencyRows, in the same order.
struct AmountFormsRow {
  // The key amountFormsOf searches by; the position of a row plays no part in the look-up.
  const char* isoCode;
  // From 0 (JPY, KRW) to 3 (OMR, JOD, IQD) in this table. The value -1 is kept for codes that are
  // not in it.
  int minorUnitDigits;
  // The blank is the separator, so a single form cannot contain one; an empty text means no
  // further signs. Forms may repeat between rows: "Rs" belongs to INR, LKR and MUR.
  const char* localForms;  // UTF-8
  // True for INR alone.
  bool lakhGroups;
};

constexpr AmountFormsRow kAmountFormsRows[] = {
    {"EUR", 2, "", false},
    {"USD", 2, "US$", false},
    {"GBP", 2, "", false},
    {"JPY", 0, "円 ￥ JP¥", false},
    {"CHF", 2, "Fr. SFr.", false},
    {"AUD", 2, "A$ AU$", false},
    {"SEK", 2, "kr", false},
    {"NOK", 2, "", false},
    {"DKK", 2, "kr kr.", false},
    {"ISK", 0, "kr", false},
    {"RUB", 2, "₽ руб. руб р.", false},
    {"UAH", 2, "грн", false},
    {"MDL", 2, "", false},
    {"PLN", 2, "", false},
    {"CZK", 2, "", false},
    {"RON", 2, "lei", false},
    {"BGN", 2, "лв.", false},
    {"TRY", 2, "₺ TL", false},
    {"HRK", 2, "", false},
    {"BAM", 2, "", false},
    {"RSD", 2, "дин. din.", false},
    {"MKD", 2, "ден", false},
    {"CAD", 2, "CA$", false},
    {"MXN", 2, "MX$", false},
    {"ARS", 2, "", false},
    {"BOB", 2, "$b Bs.", false},
    {"BRL", 2, "", false},
    {"CLP", 0, "", false},
    {"COP", 2, "", false},
    {"PYG", 0, "Gs.", false},
    {"PEN", 2, "S/ S/.", false},
    {"UYU", 2, "", false},
    {"VEF", 2, "", false},
    {"GYD", 2, "", false},
    {"CNY", 2, "元 CN¥ RMB", false},
    {"KPW", 2, "", false},
    {"KRW", 0, "원", false},
    {"INR", 2, "₹ Rs. Rs", true},
    {"IDR", 2, "", false},
    {"PHP", 2, "", false},
    {"THB", 2, "", false},
    {"VND", 0, "đ", false},
    {"IRR", 2, "", false},
    {"ILS", 2, "NIS", false},
    {"SAR", 2, "", false},
    {"SYP", 2, "", false},
    {"AED", 2, "", false},
    {"EGP", 2, "E£ £E", false},
    {"ZAR", 2, "", false},
    {"MAD", 2, "", false},
    {"DZD", 2, "", false},
    {"TWD", 2, "", false},
    {"SGD", 2, "", false},
    {"NZD", 2, "", false},
    {"HKD", 2, "", false},
    {"GEL", 2, "", false},
    {"GEK", 2, "", false},
    {"EEK", 2, "", false},
    {"LTL", 2, "", false},
    {"LVL", 2, "", false},
    {"LKR", 2, "Rs", false},
    {"HUF", 2, "", false},
    {"QAR", 2, "", false},
    {"MYR", 2, "", false},
    {"GTQ", 2, "", false},
    {"PAB", 2, "", false},
    {"CRC", 2, "", false},
    {"NIO", 2, "", false},
    {"STD", 2, "", false},
    {"JMD", 2, "", false},
    {"XAF", 0, "FCFA", false},
    {"HNL", 2, "", false},
    {"MZM", 2, "", false},
    {"CUP", 2, "", false},
    {"DOP", 2, "", false},
    {"TJS", 2, "", false},
    {"KZT", 2, "₸", false},
    {"MNT", 2, "", false},
    {"GHS", 2, "", false},
    {"GHC", 2, "", false},
    {"OMR", 3, "", false},
    {"KES", 2, "Ksh", false},
    {"BYR", 0, "", false},
    {"KGS", 2, "", false},
    {"ANG", 2, "", false},
    {"MOP", 2, "", false},
    {"LBP", 2, "", false},
    {"AZN", 2, "₼", false},
    {"XPF", 0, "", false},
    {"AOA", 2, "", false},
    {"JOD", 3, "", false},
    {"UGX", 0, "", false},
    {"XCD", 2, "", false},
    {"MUR", 2, "Rs", false},
    {"TZS", 2, "", false},
    {"KYD", 2, "", false},
    {"AMD", 2, "֏", false},
    {"NGN", 2, "", false},
    {"ALL", 2, "", false},
    {"AWG", 2, "", false},
    {"AFN", 2, "", false},
    {"IQD", 3, "", false},
};
// Compares the number of rows only. That both tables name the same codes in the same order has to
// be kept by hand when a row is added or moved.
static_assert(std::size(kAmountFormsRows) == std::size(kCurrencyRows));

}  // namespace

KvCCurrencyMaker::AmountForms KvCCurrencyMaker::amountFormsOf(const QString& isoCode) {
  for (const AmountFormsRow& row : kAmountFormsRows) {
    // The comparison is case-sensitive: "INR" finds its row, "inr" runs through the table and ends
    // at the default answer.
    if (isoCode != QLatin1StringView(row.isoCode)) continue;
    AmountForms forms;
    forms.minorUnitDigits = row.minorUnitDigits;
    // "S/ S/." becomes the two forms "S/" and "S/.". Splitting an empty text would give one empty
    // string; skipping empty parts gives an empty list instead, so no currency gets an empty sign
    // as a mark.
    forms.localForms = QString::fromUtf8(row.localForms).split(u' ', Qt::SkipEmptyParts);
    forms.lakhGroups = row.lakhGroups;
    return forms;
  }
  // The default members carry the -1, which lets a caller tell an unknown code from a currency
  // without decimals such as the yen, whose answer is 0.
  return {};
}

// Each successful call makes another object, so two calls for "EUR" return different pointers with
// equal codes.
std::shared_ptr<KvCCurrency> KvCCurrencyMaker::createCurrency(const QString& isoCode) {
  for (const CurrencyRow& row : kCurrencyRows)
    if (isoCode == QLatin1StringView(row.isoCode)) return makeCurrency(row);
  return nullptr;
}

// Costs 102 new objects and two name look-ups for each of them per call, so code that needs the
// currencies often should keep the result. The order is that of the table, starting with EUR.
std::vector<std::shared_ptr<KvCCurrency>> KvCCurrencyMaker::createAllCurrencies() {
  std::vector<std::shared_ptr<KvCCurrency>> all;
  all.reserve(std::size(kCurrencyRows));
  for (const CurrencyRow& row : kCurrencyRows) all.push_back(makeCurrency(row));
  return all;
}
