// TArchiverOptions: every switch a caller may give to an archiver, named after
// the archivers' switch letters. Signed 8-bit switches use -1 for "not given",
// string switches UnsetStr; jx is a list of strings owned by the set. Each
// driver decides which of them it reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "archives/ArchiverTypes.h"
#include "platform/vcl/Persistent.h"
#include "platform/vcl/Strings.h"

// The switch properties in declaration order: INT for a signed 8-bit switch,
// STR for a string switch, LIST for the string list.
// clang-format off
#define ARCHIVER_SWITCHES(INT, STR, LIST)                                                              \
  INT(a) INT(c) INT(e) INT(f) INT(h) INT(i) INT(l) INT(m) INT(n) INT(o) INT(p) INT(r) INT(s) INT(t)  \
  INT(u) STR(w) INT(x) INT(y) INT(z) INT(jc) INT(jd) INT(je) INT(jf) INT(jh) INT(ji) INT(jm) INT(jn) \
  STR(jo) STR(job) INT(jp) INT(jr) INT(jss) INT(jw) LIST(jx) INT(jyc) INT(jyd) INT(jyk) INT(jyn)     \
  INT(jyo) STR(jz) INT(ga) INT(gd) INT(ge) INT(gf) INT(gj) INT(gm) INT(gn) INT(go) INT(gp) STR(gr)   \
  INT(gs) INT(gu) INT(gw)
// clang-format on

class TArchiverOptions : public vcl::TPersistent {
 public:
  TArchiverOptions();
  ~TArchiverOptions() override;
  TArchiverOptions(const TArchiverOptions&) = delete;
  TArchiverOptions& operator=(const TArchiverOptions&) = delete;

  // Gives every property its reset value: switches -1 or UnsetStr, jx empty,
  // UserOptions, UserFileList and ResFileName empty, PackFilter pfArchiver,
  // ResFileUsage all three uses.
  void SetDefaults();

  // Copies every property of another option set (jx by its items); any other
  // class is refused with the class library's assignment error.
  void Assign(const vcl::TPersistent* source) override;

#define ARCHIVER_INT_PROPERTY(Name)            \
  std::int8_t Name() const { return F##Name; } \
  void Set##Name(std::int8_t value) { F##Name = value; }
#define ARCHIVER_STR_PROPERTY(Name)                   \
  const std::string& Name() const { return F##Name; } \
  void Set##Name(const std::string& value) { F##Name = value; }
#define ARCHIVER_LIST_PROPERTY(Name)                       \
  vcl::TStringList* Name() const { return F##Name.get(); } \
  void Set##Name(const vcl::TStrings* value) { F##Name->Assign(value); }
  ARCHIVER_SWITCHES(ARCHIVER_INT_PROPERTY, ARCHIVER_STR_PROPERTY, ARCHIVER_LIST_PROPERTY)
#undef ARCHIVER_INT_PROPERTY
#undef ARCHIVER_STR_PROPERTY
#undef ARCHIVER_LIST_PROPERTY

  // Appended verbatim after a driver's switches, before the archive name.
  const std::string& UserOptions() const { return FUserOptions; }
  void SetUserOptions(const std::string& value) { FUserOptions = value; }
  // Appended verbatim as the last piece of every command.
  const std::string& UserFileList() const { return FUserFileList; }
  void SetUserFileList(const std::string& value) { FUserFileList = value; }
  TPackFilter PackFilter() const { return FPackFilter; }
  void SetPackFilter(TPackFilter value) { FPackFilter = value; }
  // The response file that the archive file component writes member lists to.
  const std::string& ResFileName() const { return FResFileName; }
  void SetResFileName(const std::string& value) { FResFileName = value; }
  TResFileUsage ResFileUsage() const { return FResFileUsage; }
  void SetResFileUsage(TResFileUsage value) { FResFileUsage = value; }

 private:
#define ARCHIVER_INT_FIELD(Name) std::int8_t F##Name = -1;
#define ARCHIVER_STR_FIELD(Name) std::string F##Name;
#define ARCHIVER_LIST_FIELD(Name) std::unique_ptr<vcl::TStringList> F##Name;
  ARCHIVER_SWITCHES(ARCHIVER_INT_FIELD, ARCHIVER_STR_FIELD, ARCHIVER_LIST_FIELD)
#undef ARCHIVER_INT_FIELD
#undef ARCHIVER_STR_FIELD
#undef ARCHIVER_LIST_FIELD
  std::string FUserOptions;
  std::string FUserFileList;
  TPackFilter FPackFilter = pfArchiver;
  std::string FResFileName;
  TResFileUsage FResFileUsage;
};
