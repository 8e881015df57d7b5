// TFileStream: a file opened for reading or writing, as the class library's
// file stream. Failing to open raises EFOpenError "ﾌｧｲﾙ %s は開けません";
// failing to create raises EFCreateError "ﾌｧｲﾙ %s を作成できません"; a short
// read or write raises EReadError or EWriteError. The file is closed when the
// stream is destroyed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/vcl/Persistent.h"

namespace vcl {

// Open modes; a share mode may be or-ed in (on Linux it only documents the
// intent: other processes may read but should not write).
inline constexpr std::uint16_t fmOpenRead = 0x0000;
inline constexpr std::uint16_t fmOpenWrite = 0x0001;
inline constexpr std::uint16_t fmOpenReadWrite = 0x0002;
inline constexpr std::uint16_t fmShareDenyWrite = 0x0020;
inline constexpr std::uint16_t fmShareDenyNone = 0x0040;
inline constexpr std::uint16_t fmCreate = 0xFFFF;  // create or truncate, then write

class TFileStream : public TObject {
 public:
  TFileStream(const std::string& fileName, std::uint16_t mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  const std::string& FileName() const { return fileName_; }
  std::int64_t Size() const;
  std::int64_t Position() const;
  void SetPosition(std::int64_t position);

  // Reads up to `count` bytes; returns how many were read.
  std::int64_t Read(void* buffer, std::int64_t count);
  // Writes up to `count` bytes; returns how many were written.
  std::int64_t Write(const void* buffer, std::int64_t count);
  void ReadBuffer(void* buffer, std::int64_t count);
  void WriteBuffer(const void* buffer, std::int64_t count);
  // Copies `count` bytes from `source`'s position, or the whole of `source`
  // from its start when `count` is 0. Returns the bytes copied.
  std::int64_t CopyFrom(TFileStream& source, std::int64_t count);
  // The rest of the file from the current position.
  std::string ReadAll();

 private:
  std::string fileName_;
  int fd_ = -1;
};

}  // namespace vcl
