#include "ofx/parse_ofx.h"

#include <algorithm>

#include "base/text.h"

namespace vault_core::ofx {

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// The searched text and its lower-cased copy, the same length and sliced together.
struct Text {
  std::string_view original;
  std::string_view lower;

  Text slice(std::size_t begin, std::size_t end) const {
    return {original.substr(begin, end - begin), lower.substr(begin, end - begin)};
  }
};

std::optional<std::string_view> value_in(Text text, std::string_view tag) {
  std::string open = "<";
  open += tag;
  open += '>';
  auto at = find_ci(text.lower, open, 0);
  if (!at) return std::nullopt;
  std::string_view rest = text.original.substr(*at + open.size());
  // White space (line ends too) before the value: an SGML value may sit on the next line.
  std::size_t pos = 0;
  while (pos < rest.size()) {
    std::size_t start = pos;
    if (!is_white_space(next_char(rest, pos))) {
      pos = start;
      break;
    }
  }
  rest.remove_prefix(pos);
  rest = rest.substr(0, rest.find_first_of("\n\r<"));
  return trim_white_space(rest);
}

// An OFX amount: an optional sign, digits and an optional point. Commas are thousands
// separators and go, except a single decimal comma (one comma, one or two digits after it
// and no point), which OFX allows in place of the point; dropping that one would make the
// amount a hundred times too large.
std::optional<Decimal> read_amount(std::string_view text) {
  std::string number;
  auto comma = text.find(',');
  bool decimal_comma = comma != std::string_view::npos &&
                       text.find(',', comma + 1) == std::string_view::npos &&
                       text.find('.') == std::string_view::npos &&
                       (text.size() - comma - 1 == 1 || text.size() - comma - 1 == 2) &&
                       std::ranges::all_of(text.substr(comma + 1),
                                           [](char c) { return c >= '0' && c <= '9'; });
  for (char c : text) {
    if (c != ',') {
      number += c;
    } else if (decimal_comma) {
      number += '.';
    }
  }
  return Decimal::parse(number);
}

// The next occurrence of one tag, for searches from positions that never move backwards.
class NextTag {
 public:
  NextTag(std::string_view lower, std::string_view tag) : lower_(lower), tag_(tag) {}

  std::optional<std::size_t> at_or_after(std::size_t from) {
    if (searched_ && (!found_ || *found_ >= from)) return found_;
    found_ = find_ci(lower_, tag_, from);
    searched_ = true;
    return found_;
  }

 private:
  std::string_view lower_;
  std::string_view tag_;
  std::optional<std::size_t> found_;
  bool searched_ = false;
};

std::optional<Row> read_block(Text block) {
  auto posted = date(value_in(block, "dtposted"));
  if (!posted) return std::nullopt;
  auto trnamt = value_in(block, "trnamt");
  if (!trnamt) return std::nullopt;
  auto amount = read_amount(*trnamt);
  if (!amount) return std::nullopt;

  Row row;
  row.date = *posted;
  row.amount = *amount;
  for (std::string_view tag : {"name", "memo"}) {
    auto text = value_in(block, tag);
    if (!text || text->empty()) continue;
    if (!row.description.empty()) row.description += ' ';
    row.description += *text;
  }
  auto type = value_in(block, "trntype");
  auto checknum = value_in(block, "checknum");
  row.is_check = (type && to_upper(*type) == "CHECK") || (checknum && !checknum->empty());
  return row;
}

}  // namespace

std::optional<std::size_t> find_ci(std::string_view text, std::string_view needle,
                                   std::size_t from) {
  if (from > text.size()) return std::nullopt;
  if (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80)
    return std::nullopt;
  std::size_t at = text.find(ascii_lower(needle), from);
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

std::optional<std::string> value(std::string_view text, std::string_view tag) {
  std::string lower = ascii_lower(text);
  auto v = value_in({text, lower}, tag);
  if (!v) return std::nullopt;
  return std::string(*v);
}

std::optional<Date> date(std::optional<std::string_view> value) {
  if (!value || value->size() < 8) return std::nullopt;
  int parts[3] = {0, 0, 0};
  const int widths[3] = {4, 2, 2};
  std::size_t pos = 0;
  for (int p = 0; p < 3; ++p) {
    for (int i = 0; i < widths[p]; ++i, ++pos) {
      char c = (*value)[pos];
      if (c < '0' || c > '9') return std::nullopt;
      parts[p] = parts[p] * 10 + (c - '0');
    }
  }
  return make_date(parts[0], parts[1], parts[2]);
}

std::expected<OfxImport, OfxError> parse_ofx(std::string_view bytes) {
  const std::string original = decode_lossy(bytes);
  const std::string lower = ascii_lower(original);
  const Text text{original, lower};

  OfxImport result;
  result.kind = lower.find("<ccstmtrs>") != std::string::npos ||
                        lower.find("<ccacctfrom>") != std::string::npos
                    ? Kind::card
                    : Kind::deposit;

  // Every pass starts strictly later than the one before, so the loop ends, and each tag's
  // search resumes where it stopped: the text is scanned a bounded number of times.
  constexpr std::string_view kOpen = "<stmttrn>", kClose = "</stmttrn>",
                             kListEnd = "</banktranlist>";
  NextTag opens{lower, kOpen}, closes{lower, kClose}, list_ends{lower, kListEnd};
  std::size_t pos = 0;
  while (auto open = opens.at_or_after(pos)) {
    std::size_t begin = *open + kOpen.size();
    auto close = closes.at_or_after(begin);
    auto next = opens.at_or_after(begin);
    auto list_end = list_ends.at_or_after(begin);
    std::size_t end = std::string::npos;
    for (auto found : {close, next, list_end})
      if (found) end = std::min(end, *found);
    if (end == std::string::npos) break;
    pos = close && *close == end ? end + kClose.size() : end;
    if (auto row = read_block(text.slice(begin, end))) result.rows.push_back(std::move(*row));
  }
  if (result.rows.empty()) return std::unexpected(OfxError{});

  if (auto ledger = find_ci(lower, "<ledgerbal>", 0)) {
    if (auto balamt = value_in(text.slice(*ledger, lower.size()), "balamt")) {
      result.closing = read_amount(*balamt);
      if (result.closing && result.kind == Kind::card) result.closing = -*result.closing;
    }
  }
  result.period_start = date(value_in(text, "dtstart"));
  result.period_end = date(value_in(text, "dtend"));
  result.warnings.emplace_back(OFX_WARNING);
  return result;
}

}  // namespace vault_core::ofx
