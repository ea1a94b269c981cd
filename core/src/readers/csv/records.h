// The CSV record reader: splits text into records of fields.
//
// Quoting follows the common convention: a field that begins with '"' runs to the next lone
// '"', a doubled quote inside it stands for one quote, and delimiters and line ends inside it
// are part of the field. There is no escape character and there are no comment lines. CR, LF
// and CR LF each end a record; empty lines are no records. Records may have different numbers
// of fields, and nothing is trimmed.
//
// Malformed quoting is read leniently rather than refused: a quote inside an unquoted field is
// an ordinary character, text after a closing quote joins the field, and a quoted field left
// open at the end of the text ends there. So every text reads, in one pass over its bytes.
//
// A field is a view of the text it was read from wherever the text holds it as it is (every
// unquoted field, and every quoted one without doubled quotes or text after its closing
// quote); only the other fields are put together in a buffer of the Records. So a Record, and
// every field it gives, is valid while both its Records and the text read live.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vault_core::readers::csv {

class Records;

// One record: a view of its fields, valid while the Records it came from lives.
class Record {
 public:
  class iterator {
   public:
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(const Records* r, std::size_t field) : records_(r), field_(field) {}
    std::string_view operator*() const;
    iterator& operator++() {
      ++field_;
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++field_;
      return old;
    }
    bool operator==(const iterator& o) const { return field_ == o.field_; }

   private:
    const Records* records_ = nullptr;
    std::size_t field_ = 0;
  };

  Record(const Records& records, std::size_t first, std::size_t count)
      : records_(&records), first_(first), count_(count) {}
  std::size_t size() const { return count_; }
  std::string_view operator[](std::size_t i) const;
  iterator begin() const { return {records_, first_}; }
  iterator end() const { return {records_, first_ + count_}; }

 private:
  const Records* records_;
  std::size_t first_;
  std::size_t count_;
};

class Records {
 public:
  Records() = default;
  // Records from their field texts (tests, and anyone building records by hand); they keep
  // copies of the texts.
  Records(std::initializer_list<std::initializer_list<std::string_view>> records);
  Records(const Records&) = delete;
  Records& operator=(const Records&) = delete;
  Records(Records&&) = default;
  Records& operator=(Records&&) = default;

  std::size_t size() const { return record_first_.size(); }
  bool empty() const { return record_first_.empty(); }
  Record operator[](std::size_t i) const;

 private:
  friend class Record;
  friend Records read_records(std::string_view text, char delimiter);

  // Where a field's text lies: in the text read, or (own) in own_.
  struct Field {
    std::size_t begin;
    std::size_t size : 63;
    std::size_t own : 1;
  };

  std::string_view field(std::size_t index) const {
    const Field& f = fields_[index];
    return {(f.own ? std::string_view(own_) : text_).data() + f.begin, f.size};
  }
  void end_record() {
    record_first_.push_back(fields_done_);
    fields_done_ = fields_.size();
  }

  std::string_view text_;
  std::string own_;
  std::vector<Field> fields_;
  std::vector<std::size_t> record_first_;  // index of each record's first field
  std::size_t fields_done_ = 0;            // fields that belong to finished records
};

// The delimiter most of the first 4096 characters use: tab, comma or semicolon. Tab wins
// every tie (and a text with none of the three); a comma needs more votes than semicolons.
char vote_delimiter(std::string_view text);

Records read_records(std::string_view text, char delimiter);

}  // namespace vault_core::readers::csv
