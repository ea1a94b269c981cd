#include "readers/ofx/parse_ofx.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/text.h"

namespace vault_core::readers::ofx {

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

// The value that starts at `begin` (just after its tag): white space (line ends too) is
// skipped, since an SGML value may sit on the next line; the value runs to the end of its
// line or the next "<", trimmed.
std::string_view value_at(std::string_view text, std::size_t begin) {
  std::string_view rest = text.substr(begin);
  std::size_t pos = 0;
  // ASCII white space is passed byte by byte; anything beyond ASCII is decoded.
  while (pos < rest.size() && (rest[pos] == ' ' || (rest[pos] >= '\t' && rest[pos] <= '\r'))) ++pos;
  while (pos < rest.size() && static_cast<unsigned char>(rest[pos]) >= 0x80) {
    std::size_t start = pos;
    if (!is_white_space(next_char(rest, pos))) {
      pos = start;
      break;
    }
  }
  std::size_t end = pos;
  while (end < rest.size() && rest[end] != '\n' && rest[end] != '\r' && rest[end] != '<') ++end;
  return trim_white_space(rest.substr(pos, end - pos));
}

std::optional<std::string_view> value_in(Text text, std::string_view tag) {
  std::string open = "<";
  open += tag;
  open += '>';
  auto at = find_ci(text.lower, open, 0);
  if (!at) return std::nullopt;
  return value_at(text.original, *at + open.size());
}

// "1.234,56": one to three digits, groups of three after each ".", then a decimal comma and
// its digits, with an optional sign in front. Nothing for any other text.
std::optional<Decimal> read_dot_grouped(std::string_view text) {
  std::string number;
  std::size_t pos = 0;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) number += text[pos++];
  auto digits = [&](std::size_t from) {
    std::size_t end = from;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    return end - from;
  };
  std::size_t lead = digits(pos);
  if (lead < 1 || lead > 3) return std::nullopt;
  number += text.substr(pos, lead);
  pos += lead;
  std::size_t groups = 0;
  while (pos < text.size() && text[pos] == '.') {
    if (digits(pos + 1) != 3) return std::nullopt;
    number += text.substr(pos + 1, 3);
    pos += 4;
    ++groups;
  }
  if (groups == 0 || pos >= text.size() || text[pos] != ',') return std::nullopt;
  std::size_t fraction = digits(pos + 1);
  if (fraction == 0 || pos + 1 + fraction != text.size()) return std::nullopt;
  number += '.';
  number += text.substr(pos + 1);
  return Decimal::parse(number);
}

// An OFX amount: an optional sign, digits and an optional point. Commas are thousands
// separators and go, except a single decimal comma (one comma, one or two digits after it
// and no point), which OFX allows in place of the point; dropping that one would make the
// amount a hundred times too large. A comma after a point means points group the digits and
// the comma is the decimal one ("1.234,56"); such a text is read in that form or not at all,
// since dropping its comma would read it a thousand times too small.
std::optional<Decimal> read_amount(std::string_view text) {
  // Without a comma the text is read as it stands.
  if (text.find(',') == std::string_view::npos) return Decimal::parse(text);
  auto last_point = text.rfind('.');
  auto last_comma = text.rfind(',');
  if (last_point != std::string_view::npos && last_comma != std::string_view::npos &&
      last_comma > last_point)
    return read_dot_grouped(text);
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

// The elements a transaction block is read from, and where each first opens in a block, noted
// as the statement's one pass over its tags meets them.
enum Field { dtposted, trnamt, name, memo, trntype, checknum, kFieldCount };
constexpr std::string_view kFieldTags[kFieldCount] = {"dtposted", "trnamt", "name",
                                                      "memo",     "trntype", "checknum"};

struct BlockFields {
  Text block;
  std::array<std::optional<std::size_t>, kFieldCount> value_begin;

  // Notes the tag that opens at `lt` (a "<" of the block's lower-cased text) when it is one
  // of the fields and the first of its name.
  void note_tag(std::size_t lt) {
    const std::string_view rest = block.lower.substr(lt + 1);
    for (int f = 0; f < kFieldCount; ++f) {
      const std::string_view tag = kFieldTags[f];
      if (value_begin[f] || rest.size() <= tag.size() || rest[0] != tag[0] ||
          !rest.starts_with(tag) || rest[tag.size()] != '>')
        continue;
      value_begin[f] = lt + 1 + tag.size() + 1;
    }
  }

  std::optional<std::string_view> operator[](Field f) const {
    if (!value_begin[f]) return std::nullopt;
    return value_at(block.original, *value_begin[f]);
  }
};

std::optional<Row> read_block(const BlockFields& block) {
  auto posted = date(block[dtposted]);
  if (!posted) return std::nullopt;
  auto amount_text = block[trnamt];
  if (!amount_text) return std::nullopt;
  auto amount = read_amount(*amount_text);
  if (!amount) return std::nullopt;

  Row row;
  row.date = *posted;
  row.amount = *amount;
  for (Field f : {name, memo}) {
    auto part = block[f];
    if (!part || part->empty()) continue;
    if (!row.description.empty()) row.description += ' ';
    row.description += *part;
  }
  auto type = block[trntype];
  auto number = block[checknum];
  // Only ASCII letters upper-case to C, H, E and K, so an ASCII comparison is the full one.
  auto is_check_word = [](std::string_view t) {
    return t.size() == 5 && std::ranges::equal(t, std::string_view("check"), [](char a, char b) {
             return ascii_lower(a) == b;
           });
  };
  row.is_check = (type && is_check_word(*type)) || (number && !number->empty());
  return row;
}

// Where each statement response of a download opens ("<STMTRS>" for a bank account,
// "<CCSTMTRS>" for a card), in file order.
std::vector<std::size_t> statement_starts(std::string_view lower) {
  std::vector<std::size_t> starts;
  for (std::string_view tag : {std::string_view("<stmtrs>"), std::string_view("<ccstmtrs>")}) {
    for (auto pos = find_ci(lower, tag, 0); pos; pos = find_ci(lower, tag, *pos + tag.size()))
      starts.push_back(*pos);
  }
  std::ranges::sort(starts);
  return starts;
}

// One statement from its part of the download; nothing when no block yields a row. Every
// search stays inside `text`, so one account's balance or period never leaks into another's.
std::optional<OfxImport> read_statement(Text text) {
  OfxImport result;
  result.kind = find_ci(text.lower, "<ccstmtrs>", 0) || find_ci(text.lower, "<ccacctfrom>", 0)
                    ? Kind::card
                    : Kind::deposit;

  // One pass over the tags. A transaction block runs from its "<STMTTRN>" to the first
  // "</STMTTRN>", "<STMTTRN>" or "</BANKTRANLIST>" after it; a block that nothing ends is not
  // read. Inside a block, the first tag of each field's name gives that field; a value ends at
  // the next "<" at the latest, so it never runs past its block.
  constexpr std::string_view kOpen = "<stmttrn>", kClose = "</stmttrn>",
                             kListEnd = "</banktranlist>";
  const std::string_view lower = text.lower;
  std::optional<BlockFields> block;
  for (std::size_t lt = lower.find('<'); lt != std::string_view::npos;) {
    const std::string_view at = lower.substr(lt);
    const char first = at.size() > 1 ? at[1] : '\0';
    const bool open = first == 's' && at.starts_with(kOpen);
    if (block && (open || (first == '/' && (at.starts_with(kClose) || at.starts_with(kListEnd))))) {
      if (auto row = read_block(*block)) result.rows.push_back(std::move(*row));
      block.reset();
    }
    std::size_t next = lt + 1;
    if (open) {
      block.emplace(BlockFields{text, {}});
      next = lt + kOpen.size();
    } else if (block) {
      block->note_tag(lt);
    }
    lt = lower.find('<', next);
  }
  if (result.rows.empty()) return std::nullopt;

  if (auto ledger = find_ci(text.lower, "<ledgerbal>", 0)) {
    if (auto balamt = value_in(text.slice(*ledger, text.lower.size()), "balamt")) {
      result.closing = read_amount(*balamt);
      if (result.closing && result.kind == Kind::card) result.closing = -*result.closing;
    }
  }
  result.period_start = date(value_in(text, "dtstart"));
  result.period_end = date(value_in(text, "dtend"));
  result.warnings.emplace_back(OFX_WARNING);
  return result;
}

}  // namespace

std::optional<std::size_t> find_ci(std::string_view text, std::string_view needle,
                                   std::size_t from) {
  if (from > text.size()) return std::nullopt;
  if (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80)
    return std::nullopt;
  const std::string lowered = ascii_lower(needle);
  if (lowered.empty()) return from;
  // memmem skips through the text instead of stopping at every "<" as a plain find does.
  const void* at = memmem(text.data() + from, text.size() - from, lowered.data(), lowered.size());
  if (at == nullptr) return std::nullopt;
  return static_cast<std::size_t>(static_cast<const char*>(at) - text.data());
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

std::expected<std::vector<OfxImport>, OfxError> parse_ofx(std::string_view bytes) {
  const std::string original = is_valid_utf8(bytes) ? std::string(bytes) : decode_lossy(bytes);
  const std::string lower = ascii_lower(original);
  const Text text{original, lower};

  std::vector<OfxImport> statements;
  const std::vector<std::size_t> starts = statement_starts(lower);
  if (starts.size() <= 1) {
    if (auto one = read_statement(text)) statements.push_back(std::move(*one));
  } else {
    for (std::size_t i = 0; i < starts.size(); ++i) {
      // Whatever stands before the first response goes with it, so no row is lost.
      std::size_t begin = i == 0 ? 0 : starts[i];
      std::size_t end = i + 1 < starts.size() ? starts[i + 1] : lower.size();
      if (auto one = read_statement(text.slice(begin, end))) statements.push_back(std::move(*one));
    }
  }
  if (statements.empty()) return std::unexpected(OfxError{});
  return statements;
}

std::expected<std::vector<model::Statement>, OfxError> read_ofx(std::string_view bytes) {
  auto found = parse_ofx(bytes);
  if (!found) return std::unexpected(found.error());
  std::vector<model::Statement> out;
  for (auto& block : *found) {
    model::Statement s =
        csv::rows_statement(block.rows, std::move(block.warnings), block.kind, false);
    s.closing = block.closing;
    if (block.period_start) s.period_start = block.period_start;
    if (block.period_end) s.period_end = block.period_end;
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace vault_core::readers::ofx
