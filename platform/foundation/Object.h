#pragma once
// Root of the model and view classes that go into values, archives and weak links.
#include <memory>
#include <string>

namespace ns {

class Object : public std::enable_shared_from_this<Object> {
 public:
  virtual ~Object() = default;
  virtual std::string className() const { return "Object"; }
  // The text "%@" prints for this object.
  virtual std::string description() const;
  // Identity unless a class says otherwise.
  virtual bool isEqual(const Object& other) const { return this == &other; }
  // A deep copy of the receiver, or null to share it in a deep-copied container.
  virtual std::shared_ptr<Object> deepCopy() const { return nullptr; }
};

using ObjectRef = std::shared_ptr<Object>;
using WeakObject = std::weak_ptr<Object>;

}  // namespace ns
