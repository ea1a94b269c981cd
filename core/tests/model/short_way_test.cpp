// parse_amount and parse_date_prefix read the common forms without the pattern engine; over
// texts built from the pieces those forms are made of (and the pieces that break them), the
// short way must give exactly what the pattern gives.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/strings.h"
#include "model/model.h"

namespace vault_core::model {
namespace {

// Texts of one to five pieces drawn at random (a fixed seed, so a failure repeats).
std::vector<std::string> texts_from(const std::vector<std::string_view>& pieces, int count) {
  std::mt19937 random(20241213);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    std::string text;
    const int n = 1 + static_cast<int>(random() % 5);
    for (int k = 0; k < n; ++k) text += pieces[random() % pieces.size()];
    out.push_back(std::move(text));
  }
  return out;
}

std::string shown(const std::optional<std::pair<Decimal, std::optional<Mark>>>& a) {
  if (!a) return "none";
  if (!a->second) return a->first.to_string();
  return cat(a->first.to_string(), "|", static_cast<int>(*a->second));
}

std::string shown(const std::optional<DatePrefix>& d) {
  if (!d) return "none";
  return format_date(d->date) + "|" + std::to_string(d->count) + (d->year_given ? "|y" : "");
}

TEST(ShortWay, AmountsAgreeWithThePattern) {
  const std::vector<std::string_view> pieces = {
      "-", "$", "0", "1", "12", "123", "1234", "99999999999", ",", ",123", ",12", ",1234", ".",
      ".5", ".50", ".505", " ", "(", ")", " CR", "dr", "+ ", "\xE2\x88\x92", "\xD9\xA3", "\t"};
  for (const std::string& text : texts_from(pieces, 40000))
    ASSERT_EQ(shown(parse_amount(text)), shown(parse_amount_by_pattern(text))) << text;
}

TEST(ShortWay, DatesAgreeWithThePattern) {
  const std::vector<std::string_view> pieces = {
      "1", "12", "123", "2024", "0", "00", "31", "13", "29", "02", "/", "-", "24", " ", "Jan",
      "x", "\xD9\xA3", "\xC2\xA0", ".", "5"};
  for (const std::string& text : texts_from(pieces, 40000)) {
    for (std::optional<std::int32_t> year : {std::optional<std::int32_t>(), std::optional(2023)})
      ASSERT_EQ(shown(parse_date_prefix(text, year)), shown(parse_date_prefix_by_pattern(text, year)))
          << text;
  }
}

}  // namespace
}  // namespace vault_core::model
