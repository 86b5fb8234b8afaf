#pragma once

#include <string_view>

// What an amount field reads from typed text under five locales: a grouping separator counts
// only with exactly three digits after it, a "." or "," that cannot group is the decimal
// separator, and anything else makes the whole input invalid (never a number dropped or a
// separator skipped). Shared by the formatter's tests and the tests of every amount field. Its
// currency words are Swiss: a field of an account reads them as in a franc account, which
// reads them as a reader that knows no currency does.
namespace kvtest {

inline constexpr int kAmountInputLocaleCount = 5;
inline constexpr const char* kAmountInputLocales[kAmountInputLocaleCount] = {"C", "en_US", "de_DE",
                                                                             "fr_FR", "de_CH"};

struct AmountInputCase {
  const char* in;
  // The value read under each locale of kAmountInputLocales, as Decimal::toString writes it;
  // "none" when the input is refused.
  const char* read[kAmountInputLocaleCount];
};

inline constexpr AmountInputCase kAmountInputCases[] = {
    {"61,75", {"61.75", "61.75", "61.75", "61.75", "61.75"}},
    {"61.75", {"61.75", "61.75", "61.75", "61.75", "61.75"}},
    {"0.5", {"0.5", "0.5", "0.5", "0.5", "0.5"}},
    {"0,5", {"0.5", "0.5", "0.5", "0.5", "0.5"}},
    {"-61,75", {"-61.75", "-61.75", "-61.75", "-61.75", "-61.75"}},
    {"61 75", {"none", "none", "none", "none", "none"}},
    {"61'75", {"none", "none", "none", "none", "none"}},
    {"61\u00A075", {"none", "none", "none", "none", "none"}},
    {"61x75", {"none", "none", "none", "none", "none"}},
    {"1,234", {"1234", "1234", "1.234", "1.234", "1.234"}},
    {"1.234", {"1.234", "1.234", "1234", "1.234", "1.234"}},
    {"1 234,56", {"1234.56", "1234.56", "1234.56", "1234.56", "1234.56"}},
    {"1\u202F234,5", {"1234.5", "1234.5", "1234.5", "1234.5", "1234.5"}},
    {"1\u00A0234,5", {"1234.5", "1234.5", "1234.5", "1234.5", "1234.5"}},
    {"1'234.50", {"1234.5", "1234.5", "1234.5", "1234.5", "1234.5"}},
    {"1\u2019234.50", {"1234.5", "1234.5", "1234.5", "1234.5", "1234.5"}},
    {"1'2345", {"none", "none", "none", "none", "none"}},
    {"1.234,56", {"none", "none", "1234.56", "none", "none"}},
    {"1,234.56", {"1234.56", "1234.56", "none", "none", "none"}},
    {"12,50 \u20AC", {"12.5", "12.5", "12.5", "12.5", "12.5"}},
    {"CHF 12.50", {"12.5", "12.5", "12.5", "12.5", "12.5"}},
    // Currency words with their own point, as Swiss texts write them: the point is the word's.
    {"Fr. 12.50", {"12.5", "12.5", "12.5", "12.5", "12.5"}},
    {"12.50 Fr.", {"12.5", "12.5", "12.5", "12.5", "12.5"}},
    {"Fr.12.50", {"12.5", "12.5", "12.5", "12.5", "12.5"}},
    {"SFr. 1'234.50", {"1234.5", "1234.5", "1234.5", "1234.5", "1234.5"}},
    {"fr. 7,30", {"7.3", "7.3", "7.3", "7.3", "7.3"}},
    // The words of a hundredth part read a whole number in hundredths, never at its value; a
    // decimal part or a second currency beside them is refused (KvCAmountCharacters).
    {"Rp. 5", {"0.05", "0.05", "0.05", "0.05", "0.05"}},
    {"12 Rp", {"0.12", "0.12", "0.12", "0.12", "0.12"}},
    {"Rp. -12", {"-0.12", "-0.12", "-0.12", "-0.12", "-0.12"}},
    {"50 ct", {"0.5", "0.5", "0.5", "0.5", "0.5"}},
    {"7\u00A2", {"0.07", "0.07", "0.07", "0.07", "0.07"}},
    {"12.50 Rp", {"none", "none", "none", "none", "none"}},
    {"Fr 12 Rp", {"none", "none", "none", "none", "none"}},
    {"Fr. 12 + 50 Rp", {"12.5", "12.5", "12.5", "12.5", "12.5"}},
    {"(5) Rp", {"none", "none", "none", "none", "none"}},
    {"21'Rp.008", {"none", "none", "none", "none", "none"}},
    {"21\u02BCRp.008", {"none", "none", "none", "none", "none"}},
    {"-Fr. 12.50", {"-12.5", "-12.5", "-12.5", "-12.5", "-12.5"}},
    {"Fr. -12.50", {"-12.5", "-12.5", "-12.5", "-12.5", "-12.5"}},
    {"-12.50 Fr.", {"-12.5", "-12.5", "-12.5", "-12.5", "-12.5"}},
    {"Fr. 12.50 + Fr. 3", {"15.5", "15.5", "15.5", "15.5", "15.5"}},
    {"Fr.", {"none", "none", "none", "none", "none"}},
    {"Fr. .", {"none", "none", "none", "none", "none"}},
    {"Fr. 12.50.", {"none", "none", "none", "none", "none"}},
    // A sign beside a currency sign or code, or after blanks, is the number's sign.
    {"-\u20AC5", {"-5", "-5", "-5", "-5", "-5"}},
    {"-EUR 12,50", {"-12.5", "-12.5", "-12.5", "-12.5", "-12.5"}},
    {"EUR -12,50", {"-12.5", "-12.5", "-12.5", "-12.5", "-12.5"}},
    {"\u20AC -5", {"-5", "-5", "-5", "-5", "-5"}},
    {" -5", {"-5", "-5", "-5", "-5", "-5"}},
    {"- 5", {"-5", "-5", "-5", "-5", "-5"}},
    {"-5 \u20AC", {"-5", "-5", "-5", "-5", "-5"}},
    {"+\u20AC5", {"5", "5", "5", "5", "5"}},
    {"--5", {"none", "none", "none", "none", "none"}},
    {"-\u20AC", {"none", "none", "none", "none", "none"}},
    // A typeset minus or dash, pasted from a statement, is the minus; a typeset apostrophe groups.
    {"\u22123,20", {"-3.2", "-3.2", "-3.2", "-3.2", "-3.2"}},
    {"\u2212\u20AC5", {"-5", "-5", "-5", "-5", "-5"}},
    {"EUR \u201312,50", {"-12.5", "-12.5", "-12.5", "-12.5", "-12.5"}},
    {"\u20125", {"-5", "-5", "-5", "-5", "-5"}},
    {"1\u02BC234.50", {"1234.5", "1234.5", "1234.5", "1234.5", "1234.5"}},
    {"\u2212\u22125", {"none", "none", "none", "none", "none"}},
    {"100+2,5", {"102.5", "102.5", "102.5", "102.5", "102.5"}},
    {"100+2,+5)", {"none", "none", "none", "none", "none"}},
    {"1+5)*2", {"none", "none", "none", "none", "none"}},
    {"100+61 75", {"none", "none", "none", "none", "none"}},
    {"(1+2)*2", {"6", "6", "6", "6", "6"}},
    {"2(0.5+0,5)", {"2", "2", "2", "2", "2"}},
};

// Whether the input is an expression rather than one number.
inline bool isArithmetic(const AmountInputCase& row) {
  return std::string_view(row.in).find_first_of("+()*") != std::string_view::npos;
}

// The currency of the account a field test types `row` into: a field reads money in its
// account's currency and refuses another currency's sign, so a row with the euro's sign or code
// lands in euros and every other row in francs, whose words the table uses.
inline const char* amountInputCurrencyOf(const AmountInputCase& row) {
  const std::string_view in(row.in);
  return in.find("\u20AC") != std::string_view::npos || in.find("EUR") != std::string_view::npos
             ? "EUR"
             : "CHF";
}

// What a field of an account in amountInputCurrencyOf(row) reads under locale `i`: the table's
// reading, refused where it has more decimals than the account's currency (francs and euros
// have two): "1.234" in a franc account is no amount of francs, never 1.23 of them.
inline const char* amountInputReadInAccount(const AmountInputCase& row, int i) {
  const std::string_view read(row.read[i]);
  const auto point = read.find('.');
  if (point != std::string_view::npos && read.size() - point - 1 > 2) return "none";
  return row.read[i];
}

}  // namespace kvtest
