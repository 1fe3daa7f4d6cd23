#include "analysis/center_of_mass.hpp"

#include <vector>

namespace tort {

bool CenterOfMass(const F3DTModel<unsigned char>& I, double& x, double& y, double& z) {
    const std::int32_t W = I.GetW();
    const std::int32_t H = I.GetH();
    const std::int32_t Z = I.GetZ();
    x = 0.0;
    y = 0.0;
    z = 0.0;
    std::int32_t count = 0;
    const unsigned char* v = I.data();
    // The sums are of whole numbers far below 2^53, so each is exact whatever the order
    // of its terms: a row's terms are added as integers first, which is the same double.
    std::int64_t u = 0;
    for (std::int32_t k = 0; k < Z; ++k) {
        for (std::int32_t j = 0; j < H; ++j, u += W) {
            std::int64_t inRow = 0;
            std::int64_t sumI = 0;
            for (std::int32_t i = 0; i < W; ++i) {
                const std::int64_t in = v[u + i] != 0 ? 1 : 0;
                inRow += in;
                sumI += in * i;
            }
            if (inRow == 0) continue;
            x += static_cast<double>(sumI);
            y += static_cast<double>(inRow * j);
            z += static_cast<double>(inRow * k);
            count += static_cast<std::int32_t>(inRow);
        }
    }
    if (count > 0) {
        x /= count;
        y /= count;
        z /= count;
    }
    return true;
}

bool CenterOfMassCC(const F3DTModel<std::int32_t>& Label, const std::int32_t& nbLabel,
                    FDTModel<double>& x, FDTModel<double>& y, FDTModel<double>& z) {
    const std::int32_t N = nbLabel < 0 ? 0 : nbLabel;
    Resize(x, N);
    Resize(y, N);
    Resize(z, N);
    std::vector<std::int32_t> count(static_cast<std::size_t>(N), 0);
    for (std::int32_t k = 0; k < N; ++k)
        x[k] = y[k] = z[k] = 0.0;

    const std::int32_t W = Label.GetW();
    const std::int32_t H = Label.GetH();
    const std::int32_t Z = Label.GetZ();
    const std::int32_t* v = Label.data();
    std::int64_t u = 0;
    for (std::int32_t s = 0; s < Z; ++s) {
        for (std::int32_t j = 0; j < H; ++j) {
            for (std::int32_t i = 0; i < W; ++i, ++u) {
                const std::int32_t L = v[u];
                if (L < 1 || L > N) continue;
                x[L - 1] += i;
                y[L - 1] += j;
                z[L - 1] += s;
                ++count[L - 1];
            }
        }
    }
    for (std::int32_t k = 0; k < N; ++k) {
        if (count[k] > 0) {
            x[k] /= count[k];
            y[k] /= count[k];
            z[k] /= count[k];
        }
    }
    return true;
}

}  // namespace tort
