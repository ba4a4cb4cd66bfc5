// The component tree: every window object and the application object is a component with an
// owner; an owner destroys what it owns, newest first, and a component destroyed on its own
// (the busy banner, say) leaves its owner's list first, so nothing is freed twice.
#pragma once

#include <vector>

namespace autoreg {

class TComponent {
 public:
  explicit TComponent(TComponent* owner);
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  // Frees every owned component, newest first.
  void DestroyComponents();

 private:
  void Insert(TComponent* c) { components_.push_back(c); }
  void Remove(TComponent* c);

  TComponent* owner_;
  std::vector<TComponent*> components_;
};

}  // namespace autoreg
