// The class library's exceptions. Every error of the program is a C++
// exception derived from vcl::Exception, which carries only its message text.
#pragma once

#include <exception>
#include <string>

namespace vcl {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const std::string& Message() const { return message_; }
  void SetMessage(std::string message) { message_ = std::move(message); }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// The kinds of error that the class library raises itself. (The arguments
// are a class name and a base class, which cannot stand in parentheses.)
// NOLINTBEGIN(bugprone-macro-parentheses)
#define VCL_EXCEPTION_KIND(Name, Base)                               \
  class Name : public Base {                                         \
   public:                                                           \
    explicit Name(std::string message) : Base(std::move(message)) {} \
  }
// NOLINTEND(bugprone-macro-parentheses)

VCL_EXCEPTION_KIND(EConvertError, Exception);     // assignment and conversion errors
VCL_EXCEPTION_KIND(EInvalidCast, Exception);      // a class cast that does not fit
VCL_EXCEPTION_KIND(EAbstractError, Exception);    // an abstract operation called
VCL_EXCEPTION_KIND(EListError, Exception);        // an index outside a list
VCL_EXCEPTION_KIND(EStreamError, Exception);      // base of the file stream errors
VCL_EXCEPTION_KIND(EFOpenError, EStreamError);    // a file that cannot be opened
VCL_EXCEPTION_KIND(EFCreateError, EStreamError);  // a file that cannot be created
VCL_EXCEPTION_KIND(EReadError, EStreamError);     // a read that failed
VCL_EXCEPTION_KIND(EWriteError, EStreamError);    // a write that failed
VCL_EXCEPTION_KIND(EOutOfResources, Exception);   // a control's capacity exceeded

#undef VCL_EXCEPTION_KIND

// The class library's message texts, Japanese as the program shows them.
namespace msg {
inline constexpr const char* FOpenError = "ﾌｧｲﾙ %s は開けません";
inline constexpr const char* FCreateError = "ﾌｧｲﾙ %s を作成できません";
inline constexpr const char* ReadError = "ストリームの読み込みエラー";
inline constexpr const char* WriteError = "ストリームの書き込みエラー";
inline constexpr const char* AssignError = "%s を %s に代入できません";
inline constexpr const char* InvalidCast = "無効なクラスのキャストです";
inline constexpr const char* AbstractError = "抽象エラー";
inline constexpr const char* ListIndexError = "リストのインデックスが範囲を超えています (%d)";
inline constexpr const char* IniWriteError = "%s に書き込めません";
// The new text is in the file, but the folder could not be flushed: whether
// it survives a crash cannot be told.
inline constexpr const char* IniNotFlushed = "%s に書き込みましたが、ディスクへの保存を確認できません";
// What the standard error report says of an error that is none of the
// program's own (the library's text follows on a second line).
inline constexpr const char* OutOfMemory = "ﾒﾓﾘが足りません";
inline constexpr const char* FileSystemError = "ﾌｧｲﾙを操作できません";
inline constexpr const char* UnknownError = "原因不明のｴﾗｰ";
inline constexpr const char* MemoTooLarge = "文字列の大きさが ﾒﾓ の制限を越えました";
}  // namespace msg

// Replaces the first "%s" of `pattern` with `arg` (and "%d" with a number).
std::string FormatMessage(const std::string& pattern, const std::string& arg);
std::string FormatMessage(const std::string& pattern, long long number);

}  // namespace vcl
