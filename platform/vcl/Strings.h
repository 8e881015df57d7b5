// TStrings, the class library's list of strings, and TStringList, the plain
// unsorted list. A control's items derive from TStrings so that every change
// reaches the control.
//
// CommaText follows the class library's rule. Reading (SetCommaText): blanks
// (bytes 1 to 32) and commas separate items, an empty field between two commas
// is an item, text in double quotes is one item with "" standing for one quote.
// Writing (CommaText): items joined by commas; an item holding a blank, a quote
// or a comma is quoted; a list of one empty item is "".
#pragma once

#include <string>
#include <vector>

#include "platform/vcl/Persistent.h"

namespace vcl {

class TStrings : public TPersistent {
 public:
  // The core that a concrete list provides.
  virtual int Count() const = 0;
  virtual std::string Get(int index) const = 0;
  virtual void Put(int index, const std::string& s) = 0;
  virtual void Insert(int index, const std::string& s) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;

  std::string operator[](int index) const { return Get(index); }
  std::string Strings(int index) const { return Get(index); }
  int Add(const std::string& s);
  void AddStrings(const TStrings& strings);
  int IndexOf(const std::string& s) const;

  std::string CommaText() const;
  void SetCommaText(const std::string& text);

  // The items joined with "\n" after each; SetText splits at LF, CR LF or CR.
  std::string Text() const;
  void SetText(const std::string& text);

  // Replaces the items with the lines of a file (its bytes unchanged). Raises
  // EFOpenError "ﾌｧｲﾙ %s は開けません" when the file cannot be opened.
  void LoadFromFile(const std::string& fileName);

  void Assign(const TPersistent* source) override;

 protected:
  void CheckIndex(int index, int limit) const;
};

class TStringList : public TStrings {
 public:
  TStringList() = default;
  explicit TStringList(std::vector<std::string> items) : items_(std::move(items)) {}

  int Count() const override { return static_cast<int>(items_.size()); }
  std::string Get(int index) const override;
  void Put(int index, const std::string& s) override;
  void Insert(int index, const std::string& s) override;
  void Delete(int index) override;
  void Clear() override { items_.clear(); }

  const std::vector<std::string>& Items() const { return items_; }

 private:
  std::vector<std::string> items_;
};

}  // namespace vcl
