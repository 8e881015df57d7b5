/*
 * Keeps the tree of owners and the mutual requests to be told of a component's end. Insertions and
 * removals are broadcast down the tree through Notification, while freeNotifies_ links components
 * across owners. Destruction marks the subtree, tells the linked components, frees the owned ones
 * and last leaves the owner.
 */
#include "platform/vcl/Component.h"

#include <algorithm>

namespace vcl {

namespace {
bool SameTextAscii(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only A to Z are folded, so "Button1" matches "BUTTON1" while bytes outside ASCII must be
    // equal.
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}
}  // namespace

TComponent::TComponent(TComponent* owner) {
  if (owner != nullptr) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  Destroying();
  // Tell every component that asked of this one's end; each forgets it.
  while (!freeNotifies_.empty()) {
    TComponent* other = freeNotifies_.back();
    freeNotifies_.pop_back();
    auto& theirs = other->freeNotifies_;
    // Both sides of the link are cut before the notice, so the receiver's RemoveFreeNotification
    // finds nothing left to undo.
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
    other->Notification(this, opRemove);
  }
  DestroyComponents();
  // owner_ is already null when the owner itself is freeing this component, so no removal is
  // broadcast then.
  if (owner_ != nullptr) owner_->RemoveComponent(this);
}

void TComponent::Destroying() {
  if (InState(csDestroying)) return;
  state_ |= csDestroying;
  for (TComponent* c : components_) c->Destroying();
}

void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    TComponent* instance = components_.back();
    // Unlinked before the delete, so the destructor does not call back into this list.
    Remove(instance);
    delete instance;
  }
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  // Otherwise an empty name would match the first unnamed component.
  if (name.empty()) return nullptr;
  for (TComponent* c : components_) {
    if (SameTextAscii(c->Name(), name)) return c;
  }
  return nullptr;
}

void TComponent::FreeNotification(TComponent* component) {
  if (component == nullptr || component == this) return;
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end()) {
    freeNotifies_.push_back(component);
    // The other side calls back here, finds itself listed and stops; the entry must therefore be
    // added before this call.
    component->FreeNotification(this);
  }
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  auto it = std::find(freeNotifies_.begin(), freeNotifies_.end(), component);
  if (it == freeNotifies_.end()) return;
  freeNotifies_.erase(it);
  component->RemoveFreeNotification(this);
}

void TComponent::SetDesigning(bool designing) {
  if (designing) {
    state_ |= csDesigning;
  } else {
    state_ &= ~csDesigning;
  }
  for (TComponent* c : components_) c->SetDesigning(designing);
}

void TComponent::Loaded() { state_ &= ~csLoading; }

void TComponent::Notification(TComponent* component, TOperation operation) {
  if (operation == opRemove && component != nullptr) RemoveFreeNotification(component);
  // Broadcast to the owned components, last first; a component may go away
  // while this runs, so the index is kept within the list.
  std::size_t i = components_.size();
  while (i > 0) {
    --i;
    if (i >= components_.size()) {
      if (components_.empty()) break;
      // With three components, if the call on index 2 leaves only one, the next index 1 is out of
      // range and becomes 0.
      i = components_.size() - 1;
    }
    components_[i]->Notification(component, operation);
  }
}

void TComponent::InsertComponent(TComponent* component) {
  // A component has one owner at a time, and the old owner's components hear of the removal first.
  if (component->owner_ != nullptr) component->owner_->RemoveComponent(component);
  Insert(component);
  Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  // Sent while the component is still listed, so it is told of its own removal too.
  Notification(component, opRemove);
  Remove(component);
}

void TComponent::Insert(TComponent* component) {
  components_.push_back(component);
  component->owner_ = this;
}

void TComponent::Remove(TComponent* component) {
  components_.erase(std::remove(components_.begin(), components_.end(), component), components_.end());
  component->owner_ = nullptr;
}

}  // namespace vcl
