#include "analysis/center_of_mass.hpp"

#include <vector>

namespace tort {

bool CentreOfMass(const Volume<unsigned char>& I, double& x, double& y, double& z) {
    CentreOfMassWhere(
        I.data(), I.GetW(), I.GetH(), I.GetZ(), [](unsigned char level) { return level != 0; }, x,
        y, z);
    return true;
}

bool ParticleCentres(const Volume<std::int32_t>& Label, const std::int32_t& nbLabel,
                     Array<double>& x, Array<double>& y, Array<double>& z) {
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
