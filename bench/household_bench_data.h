// Ten years of a household's records, as its banks' and card issuers' CSV exports leave them:
// 600 monthly statements of five accounts (September 2016 to August 2026, about 99,000 rows,
// 5 MB of CSV), made from a fixed seed, so every run measures the same records.
//
// The five accounts each export in their own layout: a checking account (Date, Description,
// Amount, Balance; 03/14/2024), a savings account (Posting Date, Description, Debit, Credit;
// 2024-03-14), two credit cards (one with card number and category columns and unsigned debits
// and credits, the other with purchases as positive amounts and a Type column; 03/14/24) and a
// joint account at a second bank (Date;Payee;Memo;Money Out;Money In, separated by semicolons).
// Salaries, rent, bills, transfers to savings and between the two banks, and each card's
// payment appear on both sides, a few days apart at most. Purchases come from a few hundred
// merchants, each with its own stores, and read as banks print them: store numbers, cities,
// card dates, terminal and reference numbers, so that about 43 % of the descriptions are
// distinct, as in real exports, instead of the few repeated texts of fill_statements.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "library/import.h"
#include "library/profiles.h"
#include "library/statements.h"
#include "vault/vault.h"

namespace vault_core::bench::household {

inline constexpr int kFirstYear = 2016;
inline constexpr int kFirstMonth = 9;
inline constexpr int kMonths = 120;

// A small generator of its own, so the records are the same with every standard library.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  // 0 .. n-1.
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  // lo .. hi, both included.
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }
  bool chance(int percent) { return below(100) < percent; }

 private:
  std::uint64_t state_;
};

struct Account {
  const char* id;
  const char* name;
  const char* last4;
};

// The accounts in the order of their files' names and of the layouts below.
inline constexpr std::array<Account, 5> kAccounts = {{{"checking", "Everyday checking", "4821"},
                                                      {"savings", "Savings", "7730"},
                                                      {"visa", "Visa card", "1187"},
                                                      {"amex", "Rewards card", "3004"},
                                                      {"joint", "Joint account", "5562"}}};

struct File {
  std::string name;  // "checking-2024-03.csv"
  std::string text;
  int account = 0;  // index into kAccounts
};

namespace detail {

struct Merchant {
  const char* name;
  const char* category;
  int stores;     // how many of its stores the household meets
  int low, high;  // the usual amount, in whole currency units
};

// A few hundred merchants: each base name comes in several chains and brands.
inline const std::vector<Merchant>& merchants() {
  static const std::vector<Merchant> all = [] {
    struct Base {
      const char* name;
      const char* category;
      int stores, low, high;
    };
    static constexpr Base kBases[] = {
        {"WHOLE FOODS MKT", "Groceries", 6, 20, 180},   {"TRADER JOE S", "Groceries", 4, 15, 120},
        {"STOP & SHOP", "Groceries", 5, 25, 210},        {"MARKET BASKET", "Groceries", 3, 30, 190},
        {"SHELL OIL", "Gas", 9, 25, 70},                 {"MOBIL", "Gas", 7, 20, 65},
        {"CVS/PHARMACY", "Health", 8, 5, 60},            {"WALGREENS", "Health", 5, 5, 45},
        {"STARBUCKS STORE", "Dining", 14, 4, 16},        {"DUNKIN", "Dining", 12, 3, 12},
        {"CHIPOTLE", "Dining", 5, 11, 35},               {"PANERA BREAD", "Dining", 4, 9, 30},
        {"TARGET", "Shopping", 4, 15, 160},              {"HOME DEPOT", "Home", 3, 10, 400},
        {"LOWES", "Home", 2, 12, 350},                   {"BEST BUY", "Shopping", 2, 20, 600},
        {"COSTCO WHSE", "Groceries", 2, 60, 320},        {"MARSHALLS", "Shopping", 3, 15, 110},
        {"PETCO", "Pets", 2, 12, 90},                    {"AMC THEATRES", "Entertainment", 2, 12, 45},
        {"BARNES & NOBLE", "Shopping", 2, 9, 60},        {"ACE HARDWARE", "Home", 3, 6, 80},
        {"SUBWAY", "Dining", 6, 7, 18},                  {"MCDONALD S", "Dining", 8, 5, 20},
        {"JIFFY LUBE", "Auto", 2, 40, 120},              {"SPEEDWAY", "Gas", 6, 20, 60},
        {"STAPLES", "Shopping", 2, 8, 90},               {"IKEA", "Home", 1, 30, 500},
        {"DICK S SPORTING", "Shopping", 2, 20, 200},     {"GREAT CLIPS", "Personal", 3, 18, 35}};
    static constexpr const char* kChains[] = {"", " EXPRESS", " #2", " OUTLET", " MKT", " CTR",
                                              " PLAZA", " CITY", " NORTH", " SOUTH"};
    std::vector<Merchant> out;
    for (const Base& b : kBases) {
      for (const char* chain : kChains) {
        auto* name = new std::string(std::string(b.name) + chain);  // lives as long as the run
        out.push_back({name->c_str(), b.category, b.stores, b.low, b.high});
      }
    }
    return out;
  }();
  return all;
}

inline constexpr const char* kCities[] = {
    "BOSTON MA",   "CAMBRIDGE MA", "SOMERVILLE MA", "QUINCY MA",    "NEWTON MA",
    "BROOKLINE MA", "WALTHAM MA",  "MEDFORD MA",    "MALDEN MA",    "WOBURN MA",
    "DEDHAM MA",   "NATICK MA",    "BRAINTREE MA",  "SALEM MA",     "LYNN MA",
    "PROVIDENCE RI", "NASHUA NH",  "PORTLAND ME",   "WORCESTER MA", "LOWELL MA"};

inline constexpr const char* kOnline[] = {
    "AMZN MKTP US*",   "AMAZON.COM*",     "UBER *TRIP",      "LYFT *RIDE",     "DOORDASH*",
    "PAYPAL *EBAY",    "GOOGLE *YOUTUBE", "APPLE.COM/BILL",  "ETSY.COM*",      "SQ *CORNER BISTRO",
    "SQ *FARMERS MKT", "TST* OYSTER BAR", "GRUBHUB*",        "INSTACART*",     "WALMART.COM*"};

inline constexpr const char* kReferenceLetters = "ABCDEFGHJKLMNPQRSTUVWXYZ0123456789";

inline std::string reference(Random& r, int length) {
  std::string out;
  for (int i = 0; i < length; ++i) out += kReferenceLetters[r.below(33)];
  return out;
}

inline std::string money(std::int64_t cents, bool thousands) {
  const bool negative = cents < 0;
  std::uint64_t magnitude = static_cast<std::uint64_t>(negative ? -cents : cents);
  std::string whole = std::to_string(magnitude / 100);
  if (thousands)
    for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3) whole.insert(at, ",");
  char tail[8];
  std::snprintf(tail, sizeof tail, ".%02u", static_cast<unsigned>(magnitude % 100));
  return (negative ? "-" : "") + whole + tail;
}

inline std::string quoted(const std::string& field) {
  if (field.find_first_of(",\"") == std::string::npos) return field;
  std::string out = "\"";
  for (char c : field) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

struct Row {
  int day;
  std::string description;
  std::int64_t cents;  // money in positive
  const char* category = "";
};

inline int days_in(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// One purchase as the account's bank prints it: `style` is the account's index.
inline Row purchase(Random& r, int style, int year, int month, int days) {
  const auto& all = merchants();
  Row row;
  row.day = r.between(1, days);
  char date[24];
  std::snprintf(date, sizeof date, "%02d/%02d", month, row.day);
  if (r.chance(13)) {
    // Online: a reference of the seller's in every description.
    row.description = std::string(kOnline[r.below(15)]) + reference(r, r.between(6, 10));
    row.category = "Shopping";
    row.cents = -r.between(500, 15000);
    return row;
  }
  const int which = r.below(static_cast<int>(all.size()));
  const Merchant& m = all[static_cast<std::size_t>(which)];
  // Each store keeps its number and city.
  const int shop = which * 41 + r.below(m.stores);
  const int number = shop * 7919 % 90000 + 1000;
  const char* city = kCities[shop % 20];
  row.category = m.category;
  row.cents = -static_cast<std::int64_t>(r.between(m.low * 100, m.high * 100));
  char text[200];
  switch (style) {
    case 0:  // checking: the card's purchase with the date it was made
      if (r.chance(50))
        std::snprintf(text, sizeof text, "POS PURCHASE %s #%05d %s %s", m.name, number, city, date);
      else
        std::snprintf(text, sizeof text, "DEBIT CARD PURCHASE - %s %s", m.name, city);
      break;
    case 2:  // the first card: store number and city
      std::snprintf(text, sizeof text, "%s #%d %s", m.name, number, city);
      break;
    case 3:  // the second card: terminal numbers now and then
      if (r.chance(30))
        std::snprintf(text, sizeof text, "%s %d %s TRM %04d", m.name, number, city, r.below(10000));
      else
        std::snprintf(text, sizeof text, "%s %s", m.name, city);
      break;
    default:  // the joint account: card digits, and the day as YYMMDD now and then
      if (r.chance(45))
        std::snprintf(text, sizeof text, "CARD 5562 %s %s %02d%02d%02d", m.name, city,
                      year % 100, month, row.day);
      else
        std::snprintf(text, sizeof text, "CARD 5562 %s %s", m.name, city);
  }
  row.description = text;
  return row;
}

inline std::string file_text(int account, int year, int month, std::vector<Row> rows,
                             std::int64_t& balance) {
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.day < b.day; });
  std::string out;
  char date[40];
  switch (account) {
    case 0: out = "Date,Description,Amount,Balance\n"; break;
    case 1: out = "Posting Date,Description,Debit,Credit\n"; break;
    case 2: out = "Transaction Date,Posted Date,Card No.,Description,Category,Debit,Credit\n"; break;
    case 3: out = "Trans Date,Post Date,Description,Amount,Type\n"; break;
    default: out = "Date;Payee;Memo;Money Out;Money In\n";
  }
  for (const Row& row : rows) {
    balance += row.cents;
    const std::string amount = money(row.cents < 0 ? -row.cents : row.cents, false);
    switch (account) {
      case 0:
        std::snprintf(date, sizeof date, "%02d/%02d/%04d", month, row.day, year);
        out += std::string(date) + "," + quoted(row.description) + "," + money(row.cents, false) +
               "," + money(balance, false) + "\n";
        break;
      case 1:
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, row.day);
        out += std::string(date) + "," + quoted(row.description) + "," +
               (row.cents < 0 ? amount : "") + "," + (row.cents < 0 ? "" : amount) + "\n";
        break;
      case 2: {
        std::snprintf(date, sizeof date, "%02d/%02d/%04d", month, row.day, year);
        const std::string posted = date;
        out += posted + "," + posted + ",1187," + quoted(row.description) + "," + row.category +
               "," + (row.cents < 0 ? amount : "") + "," + (row.cents < 0 ? "" : amount) + "\n";
        break;
      }
      case 3:
        std::snprintf(date, sizeof date, "%02d/%02d/%02d", month, row.day, year % 100);
        out += std::string(date) + "," + date + "," + quoted(row.description) + "," +
               money(-row.cents, false) + "," + (row.cents < 0 ? "Sale" : "Payment") + "\n";
        break;
      default:
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, row.day);
        out += std::string(date) + ";" + row.description + ";" +
               (row.cents < 0 ? "POS" : "DEP") + ";" +
               (row.cents < 0 ? money(-row.cents, true) : "") + ";" +
               (row.cents < 0 ? "" : money(row.cents, true)) + "\n";
    }
  }
  return out;
}

}  // namespace detail

// The 600 files, month by month, the five accounts' files of a month together.
inline std::vector<File> statements() {
  using namespace detail;
  Random r(68);
  std::vector<File> files;
  std::array<std::int64_t, 5> balances = {500000, 1200000, 0, 0, 300000};
  std::array<std::int64_t, 2> card_due = {0, 0};  // last month's card spending, paid this month
  int check_number = 1001;
  for (int i = 0; i < kMonths; ++i) {
    const int year = kFirstYear + (kFirstMonth - 1 + i) / 12;
    const int month = (kFirstMonth - 1 + i) % 12 + 1;
    const int days = days_in(year, month);
    std::array<std::vector<Row>, 5> rows;
    auto add = [&](int account, int day, std::string text, std::int64_t cents,
                   const char* category = "") {
      rows[account].push_back({std::min(day, days), std::move(text), cents, category});
    };
    auto ref = [&](int length) { return reference(r, length); };
    const std::int64_t raise = 100 + i / 12 * 3;  // salaries grow 3 % a year

    // Salaries: one twice a month into checking, one monthly into the joint account.
    for (int day : {15, days}) {
      add(0, day, "ACME CORP PAYROLL PPD ID: 9912345678 REF " + ref(9), 285000 * raise / 100);
    }
    add(4, 1, "DIRECT DEP NORTHWIND HEALTH SALARY " + ref(8), 410000 * raise / 100);
    // Rent, from the joint account, and the bills.
    add(4, 1, "ZELLE PAYMENT TO HARBOR PROPERTY MGMT CONF# " + ref(10), -245000 - i / 12 * 5000);
    add(0, r.between(3, 8), "EVERSOURCE ENERGY ONLINE PMT " + ref(11), -r.between(6000, 21000),
        "Utilities");
    add(0, r.between(8, 12), "NATIONAL GRID GAS WEB PAY " + ref(10), -r.between(3000, 16000),
        "Utilities");
    add(0, r.between(10, 14), "VERIZON WIRELESS PAYMENTS " + ref(12), -r.between(11000, 14000));
    add(4, r.between(12, 16), "COMCAST XFINITY AUTOPAY " + ref(8), -r.between(8900, 9900));
    add(4, r.between(18, 22), "GEICO AUTO INSURANCE PREM " + ref(9), -r.between(14000, 16000));
    add(2, r.between(1, 5), "NETFLIX.COM 866-579-7172 CA", -1599, "Entertainment");
    add(3, r.between(5, 9), "SPOTIFY USA 877-778-1161 NY", -1099);
    if (r.chance(40)) add(0, r.between(1, days), "CHECK " + std::to_string(check_number++), -r.between(2000, 60000));
    // Transfers: checking to savings and back now and then; checking to the joint account.
    const std::int64_t saved = r.between(20000, 80000);
    const int save_day = r.between(16, 20);
    add(0, save_day, "ONLINE TRANSFER TO SAVINGS XXXXXX7730 REF #IB" + ref(8), -saved);
    add(1, save_day, "ONLINE TRANSFER FROM CHECKING XXXXXX4821 REF #IB" + ref(8), saved);
    if (r.chance(25)) {
      const std::int64_t back = r.between(10000, 50000);
      const int day = r.between(2, 27);
      add(1, day, "ONLINE TRANSFER TO CHECKING XXXXXX4821 REF #IB" + ref(8), -back);
      add(0, day, "ONLINE TRANSFER FROM SAVINGS XXXXXX7730 REF #IB" + ref(8), back);
    }
    add(1, days, "INTEREST PAYMENT", balances[1] / 2400);
    const std::int64_t shared = r.between(50000, 120000);
    const int share_day = r.between(2, 6);
    add(0, share_day, "EXTERNAL TRANSFER TO SECOND BANK JOINT WEB ID " + ref(10), -shared);
    add(4, share_day + 1, "ACH CREDIT FIRST BANK TRANSFER " + ref(10), shared);
    // Each card's last statement paid in full, from checking and from the joint account.
    for (int card = 0; card < 2; ++card) {
      if (card_due[card] == 0) continue;
      const int day = r.between(20, 25);
      const int from = card == 0 ? 0 : 4;
      add(from, day, std::string(card == 0 ? "VISA CARD AUTOPAY PAYMENT " : "AMEX EPAYMENT ACH PMT ") + ref(10),
          -card_due[card]);
      add(card + 2, day + 2, card == 0 ? "PAYMENT THANK YOU - WEB" : "AUTOPAY PAYMENT RECEIVED - THANK YOU",
          card_due[card]);
    }
    // Purchases: most on the cards, some by debit card; ATM cash from checking.
    for (auto [account, count] : {std::pair{0, 160}, std::pair{1, 10}, std::pair{2, 275},
                                   std::pair{3, 222}, std::pair{4, 140}}) {
      for (int k = 0; k < count; ++k) {
        if (account == 1) {
          if (r.chance(50)) add(1, r.between(1, days), "WITHDRAWAL AT BRANCH 0042 " + ref(6), -r.between(5000, 30000));
          continue;
        }
        if (account == 0 && r.chance(6)) {
          add(0, r.between(1, days), "ATM WITHDRAWAL 00" + std::to_string(r.between(1000, 9999)) +
                                         " MAIN ST " + kCities[r.below(20)], -r.between(2, 20) * 1000);
          continue;
        }
        rows[account].push_back(purchase(r, account, year, month, days));
      }
    }
    for (int card = 0; card < 2; ++card) {
      std::int64_t spent = 0;
      for (const Row& row : rows[card + 2])
        if (row.cents < 0) spent -= row.cents;
      card_due[card] = spent;
    }
    for (int a = 0; a < 5; ++a) {
      char name[40];
      std::snprintf(name, sizeof name, "%s-%04d-%02d.csv", kAccounts[a].id, year, month);
      const std::int64_t before = balances[a];
      files.push_back({name, file_text(a, year, month, std::move(rows[a]), balances[a]), a});
      if (a >= 2) balances[a] = before;  // a card's balance is paid off
    }
  }
  return files;
}

// The size of the rows as CSV: the files' bytes.
inline std::size_t csv_bytes(const std::vector<File>& files) {
  std::size_t total = 0;
  for (const File& f : files) total += f.text.size();
  return total;
}

// Imports the files into the records one by one, as the user would, then makes the household's
// profile and its five accounts and assigns every statement to its account. Answers the
// statements' ids in file order.
inline std::vector<std::string> fill(vault::Vault& vault, const std::vector<File>& files,
                                     bool assign = true) {
  std::vector<std::string> ids;
  for (const File& f : files) {
    auto imported = library::import(vault, f.name, as_bytes(f.text));
    if (!imported || imported->size() != 1) std::abort();
    ids.push_back(imported->front().id);
  }
  profiles::Profile home;
  home.id = "home";
  home.label = "Home";
  if (!library::upsert_profile(vault, home)) std::abort();
  for (const Account& a : kAccounts) {
    profiles::Account account;
    account.id = a.id;
    account.name = a.name;
    account.profile = "home";
    account.last4 = a.last4;
    if (!library::upsert_account(vault, account)) std::abort();
  }
  if (assign)
    for (std::size_t i = 0; i < files.size(); ++i)
      if (!library::assign_statement(vault, ids[i], kAccounts[files[i].account].id)) std::abort();
  return ids;
}

}  // namespace vault_core::bench::household
