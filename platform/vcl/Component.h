// TComponent: an object with an owner. An owner frees what it owns, tells its
// components of every component inserted or removed, and a component can ask
// another of any owner to tell it of that one's removal (FreeNotification).
//
// Component state follows the class library: csLoading from the start of
// loading until Loaded, csReading while stored properties are being set,
// csDesigning in a designer (no window is ever touched then), csDestroying
// from the start of destruction.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vcl/Persistent.h"

namespace vcl {

enum class TOperation { opInsert, opRemove };
using enum TOperation;

using TComponentState = std::uint32_t;
inline constexpr TComponentState csLoading = 1u << 0;
inline constexpr TComponentState csReading = 1u << 1;
inline constexpr TComponentState csDesigning = 1u << 2;
inline constexpr TComponentState csDestroying = 1u << 3;

class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }

  TComponentState ComponentState() const { return state_; }
  bool InState(TComponentState flags) const { return (state_ & flags) != 0; }

  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_.at(static_cast<std::size_t>(index)); }
  // The owned component with this name (compared without regard to ASCII
  // case), or nullptr.
  TComponent* FindComponent(const std::string& name) const;

  // Asks `component` to tell this one of its destruction, and the other way
  // round, whatever their owners.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);

  // The form loader's calls: loading starts with csLoading and csReading set;
  // reading ends before Loaded is called on each component in form order.
  void BeginLoading() { state_ |= csLoading | csReading; }
  void EndReading() { state_ &= ~csReading; }
  void SetDesigning(bool designing);

  // Called once the stored properties of every component of the form have
  // been set. The default leaves the loading state.
  virtual void Loaded();

  // A component was inserted into or removed from the owner (broadcast to all
  // its components), or a component this one asked about is being destroyed.
  virtual void Notification(TComponent* component, TOperation operation);

  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);

 protected:
  // Frees every owned component, the last first. A derived class whose
  // components use its own members calls this at the start of its destructor,
  // while those members are still alive; ~TComponent calls it too.
  void DestroyComponents();
  // Marks this component and the ones it owns as being destroyed.
  void Destroying();

 private:
  void Insert(TComponent* component);
  void Remove(TComponent* component);

  TComponent* owner_ = nullptr;
  std::string name_;
  TComponentState state_ = 0;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> freeNotifies_;
};

}  // namespace vcl
