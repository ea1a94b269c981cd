#include "library/kept.h"

#include <utility>

#include "budget/outlook_json.h"

namespace vault_core::library {

namespace {

void wipe_transaction(model::Transaction& t) {
  for (std::string* text : {&t.description, &t.section, &t.bank_category, &t.kind, &t.category,
                            &t.label, &t.basis, &t.row_id})
    wipe(*text);
  wipe(t.amount);
}

void wipe_statement(model::Statement& s) {
  for (model::Transaction& t : s.transactions) wipe_transaction(t);
  wipe_value(s.warnings);
  wipe(s.account);
  for (std::optional<Decimal>* amount :
       {&s.opening, &s.closing, &s.interest_charged, &s.fees_charged, &s.purchase_apr})
    wipe_value(*amount);
}

// Wipes a value once nothing else holds it: a request that still holds a shared value (none
// does between requests) leaves it to be freed unwiped rather than changed under it.
template <class T>
void drop(std::shared_ptr<T>& value) {
  if (value && value.use_count() == 1) wipe(*value);
  value.reset();
}

}  // namespace

void wipe(Decimal& amount) {
  Decimal zero;
  wipe(&amount, sizeof amount);
  amount = zero;
}

void wipe(StoredModels& models) {
  wipe_value(models.ids);
  for (StoredStatement& s : models.stored) wipe_value(s);
}

void wipe(BudgetInputs& inputs) {
  for (model::Statement& s : inputs.statements) wipe_statement(s);
  // The rows' texts are views: their owners wipe them.
  for (model::CountedRow& row : inputs.transactions) wipe(row.amount);
}

// Whoever lets go of the inputs last wipes them (they may outlive the Kept that made them, held
// by inputs corrected from them or by a request).
BudgetInputs::~BudgetInputs() { wipe(*this); }

CountedRows::~CountedRows() { wipe_value(ids); }

void wipe(std::vector<model::Transaction>& rows) {
  for (model::Transaction& t : rows) wipe_transaction(t);
}

void wipe(std::vector<model::Statement>& statements) {
  for (model::Statement& s : statements) wipe_statement(s);
}

void wipe(CountedRows& counted) {
  wipe_value(counted.ids);
  wipe(counted.rows);
}

void wipe(std::vector<Summary>& summaries) { wipe_value(summaries); }

void wipe(std::vector<budget::Bill>& bills) { wipe_value(bills); }

Kept::~Kept() { clear(); }

void Kept::changed(std::initializer_list<vault::ObjectKind> kinds) {
  // The budget inputs rest on every kind a write of the records changes. They go first: when
  // they are the counted rows themselves, those are wiped once the counted rows go too.
  if (kinds.size() > 0 && inputs_) {
    // Every kept value was made as a changeable one; only what is handed out is read-only.
    if (inputs_.use_count() == 1) wipe(const_cast<BudgetInputs&>(*inputs_));
    inputs_.reset();
  }
  if (kinds.size() > 0) {
    // The lines point into the models: they go first, and the models are wiped by their
    // last holder, whichever that is.
    lines_.reset();
    drop(bills_);
  }
  using vault::ObjectKind;
  for (ObjectKind kind : kinds) {
    if (kind == ObjectKind::statement) {
      models_.reset();
      summaries_.reset();
    }
    if (kind == ObjectKind::statement || kind == ObjectKind::profiles) drop(counted_);
    if (auto it = records_.find(kind); it != records_.end()) {
      if (it->second.value.use_count() == 1) it->second.wipe(it->second.value.get());
      records_.erase(it);
    }
  }
  for (auto& [key, value] : answers_) wipe(value);
  answers_.clear();
}

void Kept::clear() {
  changed({vault::ObjectKind::statement});  // also the budget inputs and the answers
  for (auto& [kind, held] : records_)
    if (held.value.use_count() == 1) held.wipe(held.value.get());
  records_.clear();
}

namespace {

// The value kept in `slot`, made by `make` and kept there first when there is none.
template <class T, class Make>
std::expected<std::shared_ptr<const T>, LibraryError> kept_or_made(std::shared_ptr<T>& slot,
                                                                    const Make& make) {
  if (!slot) {
    auto made = make();
    if (!made) return std::unexpected(std::move(made.error()));
    slot = std::make_shared<T>(std::move(*made));
  }
  return std::shared_ptr<const T>(slot);
}

}  // namespace

std::expected<Kept::Models, LibraryError> Kept::models(
    const std::function<std::expected<StoredModels, LibraryError>()>& make) {
  if (!models_) {
    auto made = make();
    if (!made) return std::unexpected(std::move(made.error()));
    // Wiped by whoever lets go of them last: the lines made from them hold them too.
    models_ = std::shared_ptr<StoredModels>(new StoredModels(std::move(*made)),
                                            [](StoredModels* models) {
                                              wipe(*models);
                                              delete models;
                                            });
  }
  return Models(models_);
}

std::expected<std::vector<Summary>, LibraryError> Kept::summaries(
    const std::function<std::expected<std::vector<Summary>, LibraryError>()>& make) {
  if (!summaries_) {
    auto made = make();
    if (!made) return made;
    summaries_ = std::shared_ptr<std::vector<Summary>>(
        new std::vector<Summary>(std::move(*made)), [](std::vector<Summary>* summaries) {
          wipe(*summaries);
          delete summaries;
        });
  }
  return *summaries_;
}

std::expected<Kept::Counted, LibraryError> Kept::counted(
    const std::function<std::expected<CountedRows, LibraryError>()>& make) {
  return kept_or_made(counted_, make);
}

std::expected<Kept::Inputs, LibraryError> Kept::inputs(
    const std::function<std::expected<Inputs, LibraryError>()>& make) {
  if (!inputs_) {
    auto made = make();
    if (!made) return made;
    inputs_ = std::move(*made);
  }
  return inputs_;
}

std::expected<Kept::Lines, LibraryError> Kept::lines(
    const std::function<std::expected<Lines, LibraryError>()>& make) {
  if (!lines_) {
    auto made = make();
    if (!made) return made;
    lines_ = std::move(*made);
  }
  return lines_;
}

std::expected<Kept::Bills, LibraryError> Kept::bills(
    const std::function<std::expected<std::vector<budget::Bill>, LibraryError>()>& make) {
  return kept_or_made(bills_, make);
}

void Kept::lend(Kept& to) const {
  to.records_ = records_;
  to.models_ = models_;
  to.summaries_ = summaries_;
  to.counted_ = counted_;
  to.inputs_ = inputs_;
  to.lines_ = lines_;
  to.bills_ = bills_;
}

namespace {

template <class T>
void take(std::shared_ptr<T>& mine, std::shared_ptr<T>& theirs) {
  if (!mine) mine = std::move(theirs);
}

template <class A, class B>
bool same_owner(const std::shared_ptr<A>& a, const std::shared_ptr<B>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

template <class T>
void let_go_if_shared(std::shared_ptr<T>& value) {
  if (value.use_count() > 1) value.reset();
}

}  // namespace

// Moves over `from`'s answers this one lacks.
void Kept::take_answers(Kept& from) {
  for (auto& [key, value] : from.answers_)
    if (!answers_.contains(key)) answers_.emplace(key, std::move(value));
  for (auto& [key, value] : from.answers_) wipe(value);
  from.answers_.clear();
}

void Kept::share_missing(Kept& from) {
  for (const auto& [kind, held] : from.records_) records_.try_emplace(kind, held);
  if (!models_) models_ = from.models_;
  if (!summaries_) summaries_ = from.summaries_;
  const bool on_other_rows = from.counted_ && counted_ && from.counted_ != counted_ &&
                             same_owner(from.inputs_, from.counted_);
  if (!counted_) counted_ = from.counted_;
  if (!inputs_ && !on_other_rows) inputs_ = from.inputs_;
  if (!lines_) lines_ = from.lines_;
  if (!bills_) bills_ = from.bills_;
  take_answers(from);
}

void Kept::take_missing(Kept& from) {
  take_answers(from);
  for (auto& [kind, held] : from.records_) records_.try_emplace(kind, std::move(held));
  std::erase_if(from.records_, [](const auto& entry) { return !entry.second.value; });
  take(models_, from.models_);
  take(summaries_, from.summaries_);
  // Inputs that are `from`'s own counted rows come along only with them: inputs over other
  // counted rows would leave those rows' ids to be dropped unwiped.
  const bool on_other_rows = from.counted_ && from.counted_ != counted_ &&
                             same_owner(from.inputs_, from.counted_);
  take(counted_, from.counted_);
  if (!on_other_rows || !from.counted_) take(inputs_, from.inputs_);
  take(lines_, from.lines_);
  take(bills_, from.bills_);
}

void Kept::release_shared() {
  std::erase_if(records_, [](const auto& entry) { return entry.second.value.use_count() > 1; });
  let_go_if_shared(models_);
  let_go_if_shared(summaries_);
  let_go_if_shared(counted_);
  let_go_if_shared(inputs_);
  let_go_if_shared(lines_);
  let_go_if_shared(bills_);
}

const json::Value* Kept::answer(const std::string& key) const {
  auto it = answers_.find(key);
  return it == answers_.end() ? nullptr : &it->second;
}

void Kept::keep_answer(std::string key, json::Value value) {
  answers_.insert_or_assign(std::move(key), std::move(value));
}

}  // namespace vault_core::library
