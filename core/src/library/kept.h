// Kept: what the reads of one open records folder have worked out, kept between requests while
// the records stay unlocked, so that a request does not decrypt, parse and classify every
// stored statement again when nothing it rests on has changed.
//
// What is kept, and what it rests on (the kinds of the objects it is read from):
//   the single records (profiles, budget, merchant_rules, splits)   their own kind
//   the stored statements, their rows included                     "statement"
//   the statement summaries                                        "statement"
//   the counted rows (counted_rows.h)                              "statement", "profiles"
//   the budget inputs                                              all of the above
//   the classified lines (lines.h)                                 all of the above
//   the recurring bills (budget_figures.h)                         all of the above
//   answers the caller files under its own keys                    anything in the records
//
// Reads are handed the Kept: the library's readers take what they read from as a Reading
// (reading.h), the vault together with the Kept that answers for it, and answer from the Kept,
// filling it on first use; handed the vault alone (as tools, tests and writes hand it) they
// read afresh, as they always did. Both give the same values: the kept ones are the values a
// fresh read gave, handed out as copies or as shared read-only values.
//
// The lock that guards it: a Kept does no locking of its own. The service's Kept of the open
// records is guarded by the service's one mutex (Service::mutex_, service/src/service.h): the
// service hands it to a read only while it holds that mutex (Service::with_kept, read_kept),
// and calls every member function with it held, but for a worker's own Kept (the one it fills
// for a run), which the worker hands to its own reads alone and which only it touches until it
// gives its values over under that mutex (share_missing, take_missing, release_shared). The
// values themselves are never changed while shared, so a request and the worker may read the
// same one at once.
//
// A write says what it changed with changed(kinds) (a write that changes an object of a kind
// also drops every kept answer), and reads the vault alone, never a Kept, so that it and what
// it reads back see the records themselves. Dropping a value wipes its text and amounts first,
// as does destroying the Kept: nothing of the records stays readable in freed memory. The
// classified lines and the counted rows point into the stored statements and hold them (budget
// inputs corrected from the counted rows hold those): each is wiped by whichever lets go of it
// last, the lines' and the rows' own texts and amounts by the lines and the rows.
#pragma once

#include <expected>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/json.h"
#include "base/wipe.h"
#include "budget/bills.h"
#include "library/counted_rows.h"
#include "library/error.h"
#include "library/line.h"
#include "library/statement_models.h"
#include "library/stored_statement.h"
#include "vault/object_kind.h"
#include "vault/vault.h"

namespace vault_core::library {

class Kept {
 public:
  Kept() = default;
  Kept(const Kept&) = delete;
  Kept& operator=(const Kept&) = delete;
  ~Kept();

  // Drops, and wipes, what rests on objects of these kinds, and every kept answer.
  void changed(std::initializer_list<vault::ObjectKind> kinds);
  // Drops and wipes everything.
  void clear();

  // A single record of `kind` as kept, or nullptr.
  template <class Record>
  const Record* record(vault::ObjectKind kind) const {
    auto it = records_.find(kind);
    return it == records_.end() ? nullptr : static_cast<const Record*>(it->second.value.get());
  }
  template <class Record>
  void keep_record(vault::ObjectKind kind, const Record& value);

  // The values below, worked out by `make` on first use.
  using Models = std::shared_ptr<const StoredModels>;
  std::expected<Models, LibraryError> models(
      const std::function<std::expected<StoredModels, LibraryError>()>& make);
  std::expected<std::vector<Summary>, LibraryError> summaries(
      const std::function<std::expected<std::vector<Summary>, LibraryError>()>& make);
  using Counted = std::shared_ptr<const CountedRows>;
  std::expected<Counted, LibraryError> counted(
      const std::function<std::expected<CountedRows, LibraryError>()>& make);
  // The inputs may share the counted rows' memory (a pointer into them).
  using Inputs = std::shared_ptr<const BudgetInputs>;
  std::expected<Inputs, LibraryError> inputs(
      const std::function<std::expected<Inputs, LibraryError>()>& make);

  // The lines hold what they point at (the models among it) and wipe their own texts.
  using Lines = std::shared_ptr<const std::vector<Line>>;
  std::expected<Lines, LibraryError> lines(
      const std::function<std::expected<Lines, LibraryError>()>& make);

  using Bills = std::shared_ptr<const std::vector<budget::Bill>>;
  std::expected<Bills, LibraryError> bills(
      const std::function<std::expected<std::vector<budget::Bill>, LibraryError>()>& make);

  // Work ahead on another thread (over a Vault::reader of the same records) fills a Kept of
  // its own that starts from this one's values: lend gives `to` (empty) this one's values as
  // shared read-only ones, take_missing takes from `from` every value this one lacks, and
  // release_shared lets go of every value someone else holds too, so that what `from` keeps
  // is its own, wiped when it is dropped, and may be dropped away from the caller's lock.
  // Each is called under the lock that guards this Kept, and a kept value is never changed
  // while it is shared, so both threads may read it at the same time.
  // share_missing, between the steps of such work, gives this one every value it lacks that
  // `from` has made so far, as shared read-only values that `from` keeps using (and moves its
  // answers over).
  void lend(Kept& to) const;
  void share_missing(Kept& from);
  void take_missing(Kept& from);
  void release_shared();

  // A caller's answer filed under `key`; nullptr when none is kept.
  const json::Value* answer(const std::string& key) const;
  void keep_answer(std::string key, json::Value value);

 private:
  void take_answers(Kept& from);
  struct Held {
    std::shared_ptr<void> value;
    void (*wipe)(void*) = nullptr;
  };
  std::map<vault::ObjectKind, Held> records_;
  std::shared_ptr<StoredModels> models_;
  // Shared with the work ahead as the other values are; wiped by its last holder.
  std::shared_ptr<const std::vector<Summary>> summaries_;
  std::shared_ptr<CountedRows> counted_;
  Inputs inputs_;
  Lines lines_;
  std::shared_ptr<std::vector<budget::Bill>> bills_;
  std::map<std::string, json::Value> answers_;
};

// Overwrites the text and amounts of a value that is about to be dropped (texts and JSON values
// with the base wipe).
using vault_core::wipe;
void wipe(StoredModels& models);
void wipe(BudgetInputs& inputs);
void wipe(CountedRows& counted);
void wipe(std::vector<model::Transaction>& rows);
// Wipes a working copy of rows when the scope that holds it ends, on every way out of it.
struct WipedRows {
  std::vector<model::Transaction>& rows;
  ~WipedRows() { wipe(rows); }
};
void wipe(std::vector<model::Statement>& statements);
void wipe(std::vector<Summary>& summaries);
void wipe(std::vector<budget::Bill>& bills);
void wipe(Decimal& amount);

// Values with a JSON form (the profiles document, the plan, the merchant rules, the splits, the
// bills, and what they hold), and lists, optional values, maps and tuples of them: every text
// and amount, found through the record's fields. Map keys are left as they are (they are ids
// and months).
template <class T>
void wipe_value(T& value) {
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, Decimal> ||
                std::is_same_v<T, json::Value>) {
    wipe(value);
  } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, Date>) {
    // Flags, counts, kinds and dates: nothing of them is kept in memory elsewhere.
  } else if constexpr (requires { value.has_value(); *value; value.reset(); }) {
    if (value.has_value()) wipe_value(*value);
  } else if constexpr (requires { typename T::key_type; }) {
    if constexpr (requires { typename T::mapped_type; })
      for (auto& entry : value) wipe_value(entry.second);
  } else if constexpr (requires { value.begin(); value.clear(); }) {
    for (auto& element : value) wipe_value(element);
  } else if constexpr (requires { value.first; value.second; }) {
    wipe_value(value.first);
    wipe_value(value.second);
  } else if constexpr (requires { std::tuple_size<T>::value; }) {
    std::apply([](auto&... element) { (wipe_value(element), ...); }, value);
  } else {
    // A record: its json_record must be visible here, else its fields could not be found.
    std::apply([&](const auto&... field) { (wipe_value(value.*(field.member)), ...); },
               json_record(static_cast<const T*>(nullptr)).fields);
  }
}

template <class Record>
void Kept::keep_record(vault::ObjectKind kind, const Record& value) {
  Held held;
  held.value = std::make_shared<Record>(value);
  held.wipe = [](void* p) { wipe_value(*static_cast<Record*>(p)); };
  records_.insert_or_assign(kind, std::move(held));
}

}  // namespace vault_core::library
