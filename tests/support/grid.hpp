// A small volume of bytes for tests, x fastest, with boxes drawn into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tort::testing {

struct Grid {
    int W = 1, H = 1, Z = 1;
    std::vector<std::uint8_t> v;

    Grid(int w, int h, int z, std::uint8_t fill = 0)
        : W(w), H(h), Z(z), v(static_cast<std::size_t>(w) * h * z, fill) {}
    std::uint8_t& at(int x, int y, int z = 0) { return v[Index(x, y, z)]; }
    std::uint8_t at(int x, int y, int z = 0) const { return v[Index(x, y, z)]; }
    std::size_t Index(int x, int y, int z = 0) const {
        return (static_cast<std::size_t>(z) * H + y) * W + x;
    }
    std::size_t size() const { return v.size(); }
    // Fills the box [x0, x1] x [y0, y1] x [z0, z1] with value.
    void Box(int x0, int x1, int y0, int y1, int z0, int z1, std::uint8_t value) {
        for (int z = z0; z <= z1; ++z)
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                    at(x, y, z) = value;
    }
    // The part [x0, x0+w) x [y0, y0+h) x [z0, z0+d).
    Grid Crop(int x0, int y0, int z0, int w, int h, int d) const {
        Grid out(w, h, d);
        for (int z = 0; z < d; ++z)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    out.at(x, y, z) = at(x + x0, y + y0, z + z0);
        return out;
    }
};

}  // namespace tort::testing
