// The transport between one slab of a map split into slabs of rows and the slabs next to
// it: what a slab's sweeps hand over (distance/slab_transform.hpp), carried by whatever
// joins the workers (threads of a test, processes under MPI).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tort {

// Messages between two slabs arrive in the order they were sent; Send does not wait for
// the other slab.
class SeamLink {
  public:
    enum class Side { Before, After };  // the slab of lower rows, of higher rows
    virtual ~SeamLink() = default;
    virtual void Send(Side to, std::vector<std::byte> message) = 0;
    virtual std::vector<std::byte> Receive(Side from) = 0;
    // The bitwise OR of the flags of every slab of the map; every slab calls it.
    virtual std::uint32_t AnyOf(std::uint32_t flags) = 0;
};

}  // namespace tort
