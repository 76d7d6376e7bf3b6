#pragma once
// NSDate: seconds since 1970 (UTC) as a double. now() reads the installed sys clock, so dates
// follow virtual time in tests.
#include <compare>

namespace ns {

class Date {
 public:
  constexpr Date() = default;
  constexpr explicit Date(double secondsSince1970) : t_(secondsSince1970) {}

  static Date now();
  static constexpr Date withTimeIntervalSince1970(double s) { return Date(s); }
  static constexpr Date distantFuture() { return Date(64092211200.0); }  // 4001-01-01
  static constexpr Date distantPast() { return Date(-62135769600.0); }   // 0001-01-01

  constexpr double timeIntervalSince1970() const { return t_; }
  constexpr double timeIntervalSince(Date other) const { return t_ - other.t_; }
  double timeIntervalSinceNow() const;

  constexpr Date operator+(double seconds) const { return Date(t_ + seconds); }
  constexpr Date operator-(double seconds) const { return Date(t_ - seconds); }
  constexpr auto operator<=>(const Date&) const = default;

 private:
  double t_ = 0;
};

}  // namespace ns
