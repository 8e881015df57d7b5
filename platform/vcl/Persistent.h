// The roots of the class tree: TObject (every class of the library) and
// TPersistent (objects that can copy themselves onto one another).
#pragma once

#include <string>

namespace vcl {

class TObject {
 public:
  virtual ~TObject() = default;

  // The class's own name without namespace, as "TStringList".
  std::string ClassName() const;

  // True when the object is of class T or of a class derived from it.
  template <typename T>
  bool InheritsFrom() const {
    return dynamic_cast<const T*>(this) != nullptr;
  }
};

// Casts an object to T, raising EInvalidCast when it is not one ("as").
template <typename T>
T* As(TObject* object);

class TPersistent : public TObject {
 public:
  // Copies `source` onto this object. The default asks the source to assign
  // itself (AssignTo); when neither side knows the other, the assignment error
  // "<source class> を <this class> に代入できません" is raised.
  virtual void Assign(const TPersistent* source);

 protected:
  // Copies this object onto `dest`; the default refuses.
  virtual void AssignTo(TPersistent* dest) const;
  [[noreturn]] void AssignError(const TPersistent* source) const;
};

}  // namespace vcl

#include "platform/vcl/Exception.h"

template <typename T>
T* vcl::As(TObject* object) {
  if (object == nullptr) return nullptr;
  T* result = dynamic_cast<T*>(object);
  if (result == nullptr) throw EInvalidCast(msg::InvalidCast);
  return result;
}
