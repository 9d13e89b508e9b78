// Each candidate is checked against the whole stretch since the last kept
// key, so dropped keys never add up to more than the tolerance.
#include "mesh/KeyReduction.h"

#include <cmath>

namespace {

// The value a viewer shows at `t` between keys `a` and `b`.
void blendAt(const std::vector<float>& times, const std::vector<float>& values, std::size_t n, KeyBlend blend,
             std::size_t a, std::size_t b, double t, double* out)
{
    const float* va = &values[a * n];
    const float* vb = &values[b * n];
    if (blend == KeyBlend::STEP) {
        for (std::size_t k = 0; k < n; ++k)
            out[k] = va[k];
        return;
    }
    const double u = (t - double(times[a])) / (double(times[b]) - double(times[a]));
    double wa = 1 - u, wb = u, sign = 1;
    if (blend == KeyBlend::SLERP) {   // the short way, as glTF asks
        double d = 0;
        for (std::size_t k = 0; k < n; ++k)
            d += double(va[k]) * double(vb[k]);
        sign = d < 0 ? -1 : 1;
        d = std::fabs(d);
        if (d < 1 - 1e-9) {
            const double angle = std::acos(d);
            wa = std::sin((1 - u) * angle) / std::sin(angle);
            wb = std::sin(u * angle) / std::sin(angle);
        }
    }
    double norm = 0;
    for (std::size_t k = 0; k < n; ++k) {
        out[k] = wa * va[k] + sign * wb * vb[k];
        norm += out[k] * out[k];
    }
    if (blend == KeyBlend::SLERP && norm > 0)
        for (std::size_t k = 0; k < n; ++k)
            out[k] /= std::sqrt(norm);
}

// Whether every key after `from` up to `upTo` is reproduced between `from` and `to`.
bool reproduced(const std::vector<float>& times, const std::vector<float>& values, std::size_t n, KeyBlend blend,
                std::size_t from, std::size_t upTo, std::size_t to, double tolerance)
{
    double value[4];
    for (std::size_t j = from + 1; j <= upTo; ++j) {
        blendAt(times, values, n, blend, from, to, double(times[j]), value);
        for (std::size_t k = 0; k < n; ++k)
            if (!(std::fabs(value[k] - double(values[j * n + k])) <= tolerance))
                return false;
    }
    return true;
}

}  // namespace

std::vector<std::size_t> keysToKeep(const std::vector<float>& times, const std::vector<float>& values,
                                    int components, KeyBlend blend, double tolerance)
{
    const std::size_t n = std::size_t(components), count = times.size();
    std::vector<std::size_t> kept;
    if (count == 0 || n == 0 || n > 4 || values.size() != count * n)
        return kept;
    kept.push_back(0);
    for (std::size_t i = 1; i + 1 < count; ++i)
        if (!reproduced(times, values, n, blend, kept.back(), i, i + 1, tolerance))
            kept.push_back(i);
    if (count > 1)
        kept.push_back(count - 1);
    return kept;
}
