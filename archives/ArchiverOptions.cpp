/*
 * Resets and copies the option set by expanding the one switch table, ARCHIVER_SWITCHES, with
 * different macros. A switch added to that table is therefore handled in both functions without an
 * edit here, while a member outside the table needs its own line in each.
 */
#include "archives/ArchiverOptions.h"

// The list must exist before SetDefaults runs, because the reset clears it through the pointer.
TArchiverOptions::TArchiverOptions() : Fjx(std::make_unique<vcl::TStringList>()) { SetDefaults(); }

TArchiverOptions::~TArchiverOptions() = default;

void TArchiverOptions::SetDefaults() {
#define RESET_INT(Name) F##Name = -1;
#define RESET_STR(Name) F##Name = UnsetStr;
#define RESET_LIST(Name) F##Name->Clear();
  ARCHIVER_SWITCHES(RESET_INT, RESET_STR, RESET_LIST)
#undef RESET_INT
#undef RESET_STR
#undef RESET_LIST
  FUserOptions.clear();
  FUserFileList.clear();
  FPackFilter = pfArchiver;
  FResFileName.clear();
  FResFileUsage = TResFileUsage{ruOnPack, ruOnUnpack, ruOnRemoveItem};
}

void TArchiverOptions::Assign(const vcl::TPersistent* source) {
  const auto* other = dynamic_cast<const TArchiverOptions*>(source);
  // A null source also fails the cast and goes to the base class.
  if (other == nullptr) {
    vcl::TPersistent::Assign(source);
    return;
  }
  if (other == this) return;
#define COPY_VALUE(Name) F##Name = other->F##Name;
#define COPY_LIST(Name) F##Name->Assign(other->F##Name.get());
  // Lists are copied by content, so each set keeps owning its own list object.
  ARCHIVER_SWITCHES(COPY_VALUE, COPY_VALUE, COPY_LIST)
#undef COPY_VALUE
#undef COPY_LIST
  FUserOptions = other->FUserOptions;
  FUserFileList = other->FUserFileList;
  FPackFilter = other->FPackFilter;
  FResFileName = other->FResFileName;
  FResFileUsage = other->FResFileUsage;
}
