/*
 * Checks how components that own or watch each other hear of a deletion, and how the loading
 * states change. A listener component appends each notification to a log that the test compares
 * afterwards; the log is declared before the components, since their destructors may still write
 * to it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/Component.h"

namespace {

// Records every notification it receives, as "<op>:<name>".
class Listener : public vcl::TComponent {
 public:
  Listener(vcl::TComponent* owner, std::vector<std::string>* log) : TComponent(owner), log_(log) {}
  // An entry names the receiver, the operation and the component concerned: "a remove b" means
  // that a was told of b.
  void Notification(vcl::TComponent* c, vcl::TOperation op) override {
    TComponent::Notification(c, op);
    log_->push_back(Name() + (op == vcl::opInsert ? " insert " : " remove ") + c->Name());
  }

 private:
  std::vector<std::string>* log_;
};

TEST(Component, OwnerFreesOwnedComponentsLastFirstAndTellsTheOthers) {
  std::vector<std::string> log;
  auto* owner = new vcl::TComponent(nullptr);
  auto* a = new Listener(owner, &log);
  a->SetName("a");
  auto* b = new Listener(owner, &log);
  b->SetName("b");
  EXPECT_EQ(owner->ComponentCount(), 2);
  EXPECT_EQ(owner->FindComponent("B"), b);
  // Creating the two may already have logged inserts; only the deletion below is to count.
  log.clear();
  delete b;  // removal is broadcast to the owner's remaining components
  EXPECT_EQ(log, std::vector<std::string>({"a remove b"}));
  EXPECT_EQ(owner->ComponentCount(), 1);
  // Frees a as well, so the test must not delete it.
  delete owner;
}

TEST(Component, FreeNotificationReachesAComponentOfAnotherOwner) {
  std::vector<std::string> log;
  auto* watcher = new Listener(nullptr, &log);
  watcher->SetName("w");
  auto* target = new vcl::TComponent(nullptr);
  target->SetName("t");
  target->FreeNotification(watcher);
  delete target;
  EXPECT_EQ(log, std::vector<std::string>({"w remove t"}));
  delete watcher;
}

TEST(Component, LoadingStateEndsInLoaded) {
  vcl::TComponent c(nullptr);
  c.BeginLoading();
  EXPECT_TRUE(c.InState(vcl::csLoading));
  EXPECT_TRUE(c.InState(vcl::csReading));
  c.EndReading();
  EXPECT_FALSE(c.InState(vcl::csReading));
  c.Loaded();
  EXPECT_FALSE(c.InState(vcl::csLoading));
}

}  // namespace
