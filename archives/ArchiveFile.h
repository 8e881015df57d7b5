// TArchiveFile: the one way the program reaches archives. Given a file name it
// picks the archive type (by extension, or for ".exe" by letting every library
// try the file), creates the matching driver, and passes unpack requests on
// to it. GetArchiverType is the type detection; ResFileList the process-wide
// one-entry list ("@" + response-file name) that stands for a member list
// written to a response file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "archives/Archiver.h"
#include "archives/ArchiverOptions.h"
#include "archives/ArchiverTypes.h"
#include "platform/vcl/Component.h"
#include "platform/vcl/Strings.h"
#include "platform/win/WinTypes.h"

class TArchiveFile : public vcl::TComponent {
 public:
  // Type atAutoDetect, no driver, file name UnsetStr, options at their reset
  // values, empty LastCmdLine and output buffer.
  explicit TArchiveFile(vcl::TComponent* Owner);
  ~TArchiveFile() override;

  // Writing a name first writes ArchiverType with the type its extension
  // gives, then stores the name; an unrecognised name keeps the old driver.
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& value);

  // The length of the output buffer. Writing a positive size resizes the
  // buffer (earlier bytes kept) and makes it an empty zero-terminated text;
  // 0 or less empties it.
  std::int32_t OutputSize() const { return static_cast<std::int32_t>(FOutput.size()); }
  void SetOutputSize(std::int32_t value);

  // The component always owns exactly one option set; writing Options copies
  // the given set into it.
  TArchiverOptions* Options() const { return FOptions.get(); }
  void SetOptions(const TArchiverOptions* value);

  // atLha to atRar create a new driver (its library is loaded; on failure
  // nothing changes); atNone changes nothing; atAutoDetect keeps the driver.
  // Any other value is stored only while the component is being read from
  // stored form data, and refused otherwise.
  TArchiverType ArchiverType() const { return FArchiverType; }
  void SetArchiverType(TArchiverType value);

  // The command line of the last Unpack.
  const std::string& LastCmdLine() const { return FLastCmdLine; }
  // The output text the library wrote in the last command.
  const std::string& Output() const { return FOutput; }
  // The current driver, or null.
  TArchiver* Archiver() const { return FArchiver.get(); }

  // Unpacks the archive (all members when FileList is null) into DestDir and
  // returns the library's result. Raises "書庫の形式を判別できません。" when
  // there is no driver.
  std::int32_t Unpack(win::HWND Handle, const std::string& DestDir, const vcl::TStrings* FileList);

 private:
  void CheckArchiver() const;
  // The list to hand to the driver: FileList itself, or ResFileList after the
  // members were written to the response file (one quoted name per CR LF line)
  // when the option set asks for one for this use.
  const vcl::TStrings* PrepareFileList(TResFileUse Use, const vcl::TStrings* FileList);

  TArchiverType FArchiverType = atAutoDetect;
  std::unique_ptr<TArchiver> FArchiver;
  std::unique_ptr<TArchiverOptions> FOptions;
  std::string FFileName;
  std::string FLastCmdLine;
  std::string FOutput;
};

// The archive type of a file. By extension (ASCII case ignored): ".lzh",
// ".zip", ".cab", ".arj", ".rar", ".tar", ".bz2", and ".z", ".gz", ".tgz",
// ".taz" for atTgz; ".exe" probes the file; anything else is atNone. Probing
// runs all six probes, each later yes winning: TAR family, RAR, ARJ, CAB, ZIP,
// LHA.
TArchiverType GetArchiverType(const std::string& FileName, bool ByExtension);

// The one-entry list of the latest response file; null before its first use.
extern vcl::TStringList* ResFileList;
