/*
 * Names an object's class at run time and routes a copy between objects: Assign hands the work to
 * the source's AssignTo, whose default turns back to the destination's AssignError, which throws
 * EConvertError with both class names.
 */
#include "platform/vcl/Persistent.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace vcl {

std::string TObject::ClassName() const {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status), std::free);
  std::string full = (status == 0 && name) ? name.get() : typeid(*this).name();
  // Cuts at the last "::", so "vcl::TMemo::Strings" gives "Strings".
  const auto colon = full.rfind("::");
  return colon == std::string::npos ? full : full.substr(colon + 2);
}

void TPersistent::Assign(const TPersistent* source) {
  if (source != nullptr) {
    source->AssignTo(this);
  } else {
    AssignError(nullptr);
  }
}

void TPersistent::AssignTo(TPersistent* dest) const { dest->AssignError(this); }

void TPersistent::AssignError(const TPersistent* source) const {
  const std::string sourceName = source != nullptr ? source->ClassName() : "nil";
  throw EConvertError(FormatMessage(FormatMessage(msg::AssignError, sourceName), ClassName()));
}

}  // namespace vcl
