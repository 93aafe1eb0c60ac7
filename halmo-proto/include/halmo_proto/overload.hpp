// A visitor of a std::variant made of one lambda per alternative:
//   std::visit(Overload{[](const Text& t) { ... }, [](const Number& n) { ... }}, value);
#pragma once

namespace halmo_proto {

template <typename... F>
struct Overload : F... {
  using F::operator()...;
};
template <typename... F>
Overload(F...) -> Overload<F...>;

}  // namespace halmo_proto
